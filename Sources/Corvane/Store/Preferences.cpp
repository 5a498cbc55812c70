/*
 * Holds the settings in memory over an INI file and writes each change through to it. The
 * constructor checks the file before QSettings reads it, then `load` fills the fields once, with a
 * default for each value that is absent or of the wrong kind. From then on setters go through
 * `assign`, which updates the field, has `save` write the key and emits `changed` if the value
 * differs. Launch at login is kept apart: the desktop's autostart entry is its only record, read
 * anew at each call. In a scripted run neither the settings nor that entry is written.
 */
#include "Corvane/Store/Preferences.h"

#include "CorvaneTheme/DesktopEntry.h"
#include "Corvane/Probe/DevProbe.h"
#include "CorvaneTheme/QtString.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/AppIdentity.h"

namespace corvane {

using ludrel::AgentID;

bool scriptedRun() { return DebugSnapshots::scripted(); }

namespace {

std::string s(const QString& q) { return q.toStdString(); }

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// A boolean read from an INI file comes back as text, while one set in this process is still a
// real boolean, so both are taken. The text must match exactly: "TRUE" or "1" gives none, and the
// caller's default applies.
std::optional<bool> readBool(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (isText(v)) {
        const QString t = v.toString();
        if (t == "true") return true;
        if (t == "false") return false;
    }
    return std::nullopt;
}

// As with booleans, a number from the INI file arrives as text, so " 80 " reads as 80. QString's
// parser also accepts "inf" and "nan", which the finite test turns away, since no comparison with
// a threshold would make sense with them.
std::optional<double> readDouble(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: return v.toDouble();
        case QMetaType::QString: {
            bool ok = false;
            const double d = v.toString().trimmed().toDouble(&ok);
            if (ok && std::isfinite(d)) return d;
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

std::optional<std::string> readText(const QVariant& v) {
    if (isText(v)) return s(v.toString());
    return std::nullopt;
}

// A list of texts; INI gives a one-element list back as a plain text.
std::optional<std::vector<std::string>> readTexts(const QVariant& v) {
    // An absent key gives none, which is not the same as a list that is there and empty.
    if (!v.isValid()) return std::nullopt;
    std::vector<std::string> out;
    if (v.typeId() == QMetaType::QStringList) {
        for (const auto& t : v.toStringList()) out.push_back(s(t));
        return out;
    }
    if (isText(v)) {
        out.push_back(s(v.toString()));
        return out;
    }
    // The form `setAccountFolders` stores. One element that is not text refuses the whole list, so
    // a half-read list is never taken for the user's choice.
    if (v.typeId() == QMetaType::QVariantList) {
        for (const auto& e : v.toList()) {
            if (!isText(e)) return std::nullopt;
            out.push_back(s(e.toString()));
        }
        return out;
    }
    return std::nullopt;
}

// All or nothing: a single value that is not text makes the whole map unreadable, and the caller
// falls back to an empty one.
std::optional<std::map<std::string, std::string>> readTextMap(const QVariant& v) {
    if (v.typeId() != QMetaType::QVariantMap) return std::nullopt;
    std::map<std::string, std::string> out;
    const QVariantMap m = v.toMap();
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (!isText(it.value())) return std::nullopt;
        out[s(it.key())] = s(it.value().toString());
    }
    return out;
}

QVariant textsVariant(const std::vector<std::string>& list) {
    QStringList l;
    for (const auto& t : list) l << q(t);
    return l;
}
// A std::set runs in sorted order, so the same members are written in the same order whatever
// order they were added in.
QVariant textsVariant(const std::set<std::string>& set) {
    return textsVariant(std::vector<std::string>(set.begin(), set.end()));
}
QVariant mapVariant(const std::map<std::string, std::string>& m) {
    QVariantMap out;
    for (const auto& [k, v] : m) out.insert(q(k), q(v));
    return out;
}
// Agents are stored by their raw names, not by enum position, so reordering the enum does not
// change what a saved file means. `load` turns the names back with `agentIDFromRaw`.
QVariant agentsVariant(const std::set<AgentID>& set) {
    std::vector<std::string> raws;
    for (AgentID a : set) raws.emplace_back(ludrel::rawValue(a));
    return textsVariant(raws);
}

}  // namespace

// Where QSettings keeps a user-scope INI file of that organisation and application, found without
// making one: a QSettings reads its files as it is made, and this path is checked before it is read.
QString Preferences::userFilePath() {
    const QString name = QString::fromLatin1(ludrel::AppIdentity::name.data());
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" + name + "/" + name + ".ini";
}

namespace {
// Why the settings file cannot be read as one, or empty when it can (or is absent: a new one is made).
// Nothing here blocks: a FIFO is told by its type, and the probe's open does not wait for a writer.
QString unfitReason(const QString& path) {
    if (path.isEmpty()) return {};
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Any failure of stat is treated like an absent file, and QSettings is then given the path as
    // it is.
    if (::stat(native.constData(), &st) != 0) return {};
    // stat follows symbolic links, so a link to a regular file passes. The type is tested before
    // the open below, so a directory or a device is not opened at all.
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    // Tested before QSettings is made, because that reads the file whole. A file of exactly
    // `maxFileBytes` still passes.
    if (st.st_size > Preferences::maxFileBytes) return "it is larger than 4 MB";
    // Opened only to learn whether this user may read it; nothing is read, and the descriptor is
    // closed at once.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return "it cannot be opened";
    ::close(fd);
    return {};
}

// The settings over `iniPath`, or over nothing when the file is unfit; `problem` then says what became of it.
std::unique_ptr<QSettings> openSettings(const QString& iniPath, bool scripted, std::optional<QString>& problem) {
    const QString why = unfitReason(iniPath);
    if (why.isEmpty()) return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    const QString shown = QDir::toNativeSeparators(iniPath);
    // A scripted run must leave the disk as it found it, so the unfit file stays where it is
    // instead of being moved aside.
    if (scripted) {
        problem = "The settings file " + shown + " was not read because " + why + "; the defaults are used.";
        return std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    }
    // The UTC time in the name, down to the second, lets files moved aside on different occasions
    // stand next to each other.
    const QString aside = iniPath + ".unusable-" + QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss");
    // A rename within one folder copies nothing and does not open the file, so it also works for a
    // FIFO or a file that cannot be read.
    if (::rename(QFile::encodeName(iniPath).constData(), QFile::encodeName(aside).constData()) != 0) {
        problem = "The settings file " + shown + " was not read because " + why +
                  ", and it could not be moved aside; the defaults are used and changes are not kept.";
        return std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    }
    // The path is free again from here on, so the settings made over it start empty and later
    // saves create a new file there.
    problem = "The settings file " + shown + " was not read because " + why + "; it was moved to " +
              QFileInfo(aside).fileName() + " and the defaults are used.";
    std::fprintf(stderr, "%s\n", problem->toLocal8Bit().constData());
    return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}
}  // namespace

Preferences::Preferences(const QString& iniPath, bool scripted, QObject* parent)
    : QObject(parent), scripted_(scripted) {
    // Comes before `load`, which reads through `settings_`. Any problem is kept in `fileProblem_`,
    // so the constructor succeeds even with an unusable file.
    settings_ = openSettings(iniPath, scripted, fileProblem_);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    autostartPath_ = config + "/autostart/tovarin.desktop";
    load();
}

Preferences::~Preferences() = default;

QString Preferences::fileName() const { return settings_->fileName(); }
QString Preferences::autostartPath() const { return autostartPath_; }
void Preferences::setAutostartPathForTesting(const QString& path) { autostartPath_ = path; }

void Preferences::load() {
    // Fields are set directly, not through the setters, so loading writes nothing back and emits
    // no `changed`.
    QSettings& d = *settings_;
    // These readers treat a value of the wrong kind like an absent one: "limitWarn" holding "abc"
    // loads as 80, just as if the key were missing. One bad entry so costs only its own setting.
    auto boolean = [&](const char* key, bool fallback) { return readBool(d.value(key)).value_or(fallback); };
    auto number = [&](const char* key, double fallback) { return readDouble(d.value(key)).value_or(fallback); };
    auto texts = [&](const char* key) { return readTexts(d.value(key)).value_or(Texts{}); };
    auto textSet = [&](const char* key) {
        auto l = texts(key);
        return TextSet(l.begin(), l.end());
    };
    auto textMap = [&](const char* key) { return readTextMap(d.value(key)).value_or(TextMap{}); };
    // Names that match no known agent are skipped and the rest of the list is kept.
    auto agents = [&](const char* key) {
        AgentSet out;
        for (const auto& t : texts(key))
            if (auto a = ludrel::agentIDFromRaw(t)) out.insert(*a);
        return out;
    };

    summaryCollapsed_ = boolean("summaryCollapsed", false);
    aiSummaryConfirmed_ = boolean("aiSummaryConfirmed", false);
    aiSummaryEngine_ = readText(d.value("aiSummaryEngine"));
    aiAutoSummarize_ = boolean("aiAutoSummarize", true);
    aiConfirmedEngines_ = textSet("aiConfirmedEngines");
    retentionNoteDismissed_ = boolean("retentionNoteDismissed", false);
    favorites_ = textSet("favorites");
    pendingRenames_ = textMap("pendingRenames");
    accountFolders_.clear();
    {
        // Read by hand because each value must itself be a list. A plain text is refused here
        // although `readTexts` would take it, since the setter stores even a single folder as a
        // list. The map is built aside and moved in only if every entry was readable; otherwise
        // the setting stays empty.
        const QVariant v = d.value("accountFolders");
        bool ok = v.typeId() == QMetaType::QVariantMap;
        FolderMap out;
        if (ok) {
            const QVariantMap m = v.toMap();
            for (auto it = m.begin(); ok && it != m.end(); ++it) {
                auto l = it.value().typeId() == QMetaType::QString ? std::nullopt : readTexts(it.value());
                if (!l) ok = false;
                else out[s(it.key())] = *l;
            }
        }
        if (ok) accountFolders_ = std::move(out);
    }
    untrackedFolders_ = textSet("untrackedFolders");
    accountNames_ = textMap("accountNames");
    accountColors_ = textMap("accountColors");
    accountOrder_ = texts("accountOrder");
    menuBarAccounts_ = textMap("menuBarAccounts");
    menuBarPair_ = texts("menuBarPair");
    remoteLimitsOffAccounts_ = textSet("remoteLimitsOffAccounts");
    // Each agent's consent has its own key, named by its traits, and is off unless stored as true.
    // An agent with an empty key is passed over, so it can never be in the set.
    limitsConsents_.clear();
    for (AgentID agent : ludrel::allAgentIDs())
        if (const std::string& key = ludrel::agentTraits(agent).consentKey; !key.empty() && boolean(key.c_str(), false))
            limitsConsents_.insert(agent);
    // Two fallbacks for two cases: a missing key reads as "System", and a text that names no mode
    // gives none and ends at `AppearanceMode::system`. The metric and the terminal below work the
    // same way.
    appearance_ = appearanceModeFromRaw(readText(d.value("appearance")).value_or("System")).value_or(AppearanceMode::system);
    liteCards_ = boolean("liteCards", false);
    convDeclutter_ = boolean("conv.declutter", false);
    convThinking_ = boolean("conv.thinking", true);
    convNewestFirst_ = boolean("conv.newestFirst", false);
    promptsNewestFirst_ = boolean("prompts.newestFirst", false);
    showMenuBarExtra_ = boolean("showMenuBarExtra", true);
    showDockIcon_ = boolean("showDockIcon", true);
    notifyFinished_ = boolean("notifyFinished", true);
    notifyLimits_ = boolean("notifyLimits", true);
    limitWarn_ = number("limitWarn", 80.0);
    showCost_ = boolean("showCost", true);
    menuBarMetric_ = menuBarMetricFromRaw(readText(d.value("menuBarMetric")).value_or("Tightest limit"))
                         .value_or(MenuBarMetric::tightestLimit);
    menuBarAgent_.reset();
    // There is no default agent: an absent key and an unknown name both leave this empty.
    if (auto t = readText(d.value("menuBarAgent"))) menuBarAgent_ = ludrel::agentIDFromRaw(*t);
    terminal_ = terminalAppFromRaw(readText(d.value("terminal")).value_or("Terminal")).value_or(TerminalApp::terminal);
    remoteLimits_ = boolean("remoteLimits", true);
    refreshMinutes_ = number("refreshMinutes", 5.0);
    onboarded_ = boolean("onboarded", false);
    autoCheckUpdates_ = boolean("autoCheckUpdates", true);
    disabledAgents_ = agents("disabledAgents");
    remoteLimitsDisabled_ = agents("remoteLimitsDisabled");
    vendorHosts_ = textMap("vendorHosts");
    priceTableAddress_ = readText(d.value("priceTableAddress"));
    pathOverrides_.clear();
    // The map is stored by raw agent name; entries for unknown agents are left out.
    for (const auto& [k, v] : textMap("pathOverrides"))
        if (auto a = ludrel::agentIDFromRaw(k)) pathOverrides_[*a] = v;
}

void Preferences::save(const char* key, const std::optional<QVariant>& value) {
    // The one gate for writes to the settings file. The field has already changed by then, so a
    // scripted run still sees its own settings in memory.
    if (scripted_) return;
    // No value means the key is removed, so the next `load` finds it absent and takes the default.
    if (value) settings_->setValue(key, *value);
    else settings_->remove(key);
    // A killed process would otherwise lose the change.
    settings_->sync();
}

// The comparison has to come before the assignment, or nothing would ever differ. The signal comes
// last, so a slot that calls the getter sees the new value, already saved. Setting `limitWarn`
// from 80 to 80 writes the file but emits nothing; from 80 to 90 it also emits
// `changed("limitWarn")`.
template <class T>
void Preferences::assign(T& field, const T& value, const char* key, const std::optional<QVariant>& stored) {
    const bool differs = !(field == value);
    field = value;
    save(key, stored);
    if (differs) Q_EMIT changed(QString::fromLatin1(key));
}

// One name yields both the field (`name_`) and the stored key ("name"), and `load` spells that key
// out again. Renaming a setting here without the other place would lose users' saved values.
// `encode` is pasted into the body, where it can use `v`; the void cast quiets the warning for an
// encoder that does not.
#define CORVANE_SETTER(Type, name, Setter, encode)            \
    void Preferences::Setter(const Type& value) {             \
        const auto& v = value;                                \
        (void)v;                                              \
        assign(name##_, value, #name, encode);                \
    }

CORVANE_SETTER(bool, summaryCollapsed, setSummaryCollapsed, QVariant(v))
CORVANE_SETTER(bool, aiSummaryConfirmed, setAiSummaryConfirmed, QVariant(v))
CORVANE_SETTER(std::optional<std::string>, aiSummaryEngine, setAiSummaryEngine,
               v ? std::optional<QVariant>(QVariant(q(*v))) : std::nullopt)
CORVANE_SETTER(bool, aiAutoSummarize, setAiAutoSummarize, QVariant(v))
CORVANE_SETTER(Preferences::TextSet, aiConfirmedEngines, setAiConfirmedEngines, textsVariant(v))
CORVANE_SETTER(bool, retentionNoteDismissed, setRetentionNoteDismissed, QVariant(v))
CORVANE_SETTER(Preferences::TextSet, favorites, setFavorites, textsVariant(v))
CORVANE_SETTER(Preferences::TextMap, pendingRenames, setPendingRenames, mapVariant(v))
CORVANE_SETTER(Preferences::FolderMap, accountFolders, setAccountFolders, ([&] {
                   // The lambda stands in its own parentheses because the comma in its structured
                   // binding would otherwise split the macro's arguments.
                   QVariantMap m;
                   for (const auto& [k, l] : v) {
                       // A list of one would come back from INI as a plain text; keep it a list.
                       QVariantList items;
                       for (const auto& t : l) items << QVariant(q(t));
                       m.insert(q(k), QVariant(items));
                   }
                   return QVariant(m);
               }()))
CORVANE_SETTER(Preferences::TextSet, untrackedFolders, setUntrackedFolders, textsVariant(v))
CORVANE_SETTER(Preferences::TextMap, accountNames, setAccountNames, mapVariant(v))
CORVANE_SETTER(Preferences::TextMap, vendorHosts, setVendorHosts, mapVariant(v))
CORVANE_SETTER(std::optional<std::string>, priceTableAddress, setPriceTableAddress,
               v ? std::optional<QVariant>(QVariant(q(*v))) : std::nullopt)
CORVANE_SETTER(Preferences::TextMap, accountColors, setAccountColors, mapVariant(v))
CORVANE_SETTER(Preferences::Texts, accountOrder, setAccountOrder, textsVariant(v))
CORVANE_SETTER(Preferences::TextMap, menuBarAccounts, setMenuBarAccounts, mapVariant(v))
CORVANE_SETTER(Preferences::Texts, menuBarPair, setMenuBarPair, textsVariant(v))
CORVANE_SETTER(Preferences::TextSet, remoteLimitsOffAccounts, setRemoteLimitsOffAccounts, textsVariant(v))
CORVANE_SETTER(bool, liteCards, setLiteCards, QVariant(v))
void Preferences::setLimitsConsent(AgentID agent, bool on) {
    // An agent without a key has no consent to store, so the call leaves the set, the file and the
    // listeners alone.
    const std::string& key = ludrel::agentTraits(agent).consentKey;
    if (key.empty()) return;
    // Edits a copy: changing the field in place would leave `assign` nothing to compare, and
    // `changed` would not go out. Only this agent's key is written, as true or false, and the
    // signal carries that key.
    AgentSet next = limitsConsents_;
    if (on) next.insert(agent);
    else next.erase(agent);
    assign(limitsConsents_, next, key.c_str(), QVariant(on));
}
// Written out by hand because these keys contain a dot, which the macro cannot make from a field's
// name.
void Preferences::setConvDeclutter(bool value) { assign(convDeclutter_, value, "conv.declutter", QVariant(value)); }
void Preferences::setConvThinking(bool value) { assign(convThinking_, value, "conv.thinking", QVariant(value)); }
void Preferences::setConvNewestFirst(bool value) { assign(convNewestFirst_, value, "conv.newestFirst", QVariant(value)); }
void Preferences::setPromptsNewestFirst(bool value) {
    assign(promptsNewestFirst_, value, "prompts.newestFirst", QVariant(value));
}
// The enum settings in this group are stored by raw name, and an empty `menuBarAgent` removes its
// key, matching how `load` reads them.
CORVANE_SETTER(bool, showMenuBarExtra, setShowMenuBarExtra, QVariant(v))
CORVANE_SETTER(bool, notifyFinished, setNotifyFinished, QVariant(v))
CORVANE_SETTER(bool, notifyLimits, setNotifyLimits, QVariant(v))
CORVANE_SETTER(double, limitWarn, setLimitWarn, QVariant(v))
CORVANE_SETTER(bool, showCost, setShowCost, QVariant(v))
CORVANE_SETTER(MenuBarMetric, menuBarMetric, setMenuBarMetric, QVariant(q(std::string(rawValue(v)))))
CORVANE_SETTER(std::optional<AgentID>, menuBarAgent, setMenuBarAgent,
               v ? std::optional<QVariant>(QVariant(q(std::string(ludrel::rawValue(*v))))) : std::nullopt)
CORVANE_SETTER(TerminalApp, terminal, setTerminal, QVariant(q(std::string(rawValue(v)))))
CORVANE_SETTER(bool, remoteLimits, setRemoteLimits, QVariant(v))
CORVANE_SETTER(double, refreshMinutes, setRefreshMinutes, QVariant(v))
CORVANE_SETTER(bool, onboarded, setOnboarded, QVariant(v))
CORVANE_SETTER(bool, autoCheckUpdates, setAutoCheckUpdates, QVariant(v))
CORVANE_SETTER(Preferences::AgentSet, disabledAgents, setDisabledAgents, agentsVariant(v))
CORVANE_SETTER(Preferences::AgentSet, remoteLimitsDisabled, setRemoteLimitsDisabled, agentsVariant(v))
CORVANE_SETTER(Preferences::OverrideMap, pathOverrides, setPathOverrides, ([&] {
                   // Changes the agent keys to their raw names, the reverse of the last loop in
                   // `load`.
                   TextMap m;
                   for (const auto& [a, p] : v) m[std::string(ludrel::rawValue(a))] = p;
                   return mapVariant(m);
               }()))
#undef CORVANE_SETTER

void Preferences::setAppearance(const AppearanceMode& value) {
    // Unlike the plain setters this one has an effect beyond the file. It is applied even when the
    // value is the same and in a scripted run, where only the write is skipped.
    assign(appearance_, value, "appearance", QVariant(q(std::string(rawValue(value)))));
    // Assigning the current value applies it again.
    applyAppearance(value);
}

void Preferences::setShowDockIcon(const bool& value) {
    // Linux desktops have no Dock: the setting is kept for the settings screen and has no effect.
    assign(showDockIcon_, value, "showDockIcon", QVariant(value));
}

// On when the entry exists and neither hides itself nor is turned off by the desktop's own settings
// ("X-GNOME-Autostart-enabled=false").
bool Preferences::launchAtLogin() const {
    QFile f(autostartPath_);
    // An entry that is missing, is no regular file or cannot be opened counts as off.
    if (!QFileInfo(autostartPath_).isFile() || !f.open(QIODevice::ReadOnly)) return false;
    // An entry is a few lines; a larger file is not ours to read whole.
    const QString text = QString::fromUtf8(f.read(64 * 1024));
    // Trimming also removes the carriage return of a file with Windows line ends. A single line
    // that turns the entry off decides at once; an entry without one is on.
    for (const QString& raw : text.split('\n')) {
        const QString line = raw.trimmed();
        if (line.compare("Hidden=true", Qt::CaseInsensitive) == 0) return false;
        if (line.compare("X-GNOME-Autostart-enabled=false", Qt::CaseInsensitive) == 0) return false;
    }
    return true;
}

void Preferences::setLaunchAtLogin(bool on) {
    if (scripted_) return;
    if (!on) {
        // An entry already absent is what was asked for, so only a failed removal is reported. The
        // method returns nothing, so a caller learns the outcome by reading `launchAtLogin()`
        // afterwards.
        if (QFileInfo::exists(autostartPath_) && !QFile::remove(autostartPath_))
            std::fprintf(stderr, "Launch at login change failed: %s\n", "couldn't remove the autostart entry");
        return;
    }
    // The entry starts this very program, quoted for the Exec key, rather than whatever "tovarin" PATH
    // finds at login.
    const std::optional<QString> exec = desktopExecArgument(QCoreApplication::applicationFilePath());
    // A desktop entry holds one key per line, so a path with a line break would cut Exec short.
    // Nothing is written then, and an existing entry stays as it was.
    if (!exec) {
        std::fprintf(stderr, "Launch at login change failed: %s\n", "the program's path holds a line break");
        return;
    }
    // The autostart folder may not exist yet on a new account, and QSaveFile does not create
    // folders.
    QDir().mkpath(QFileInfo(autostartPath_).absolutePath());
    QSaveFile f(autostartPath_);
    // The whole entry is written anew, so one the desktop had switched off is on again and
    // `launchAtLogin` then reads it as such.
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Tovarin\nExec=" + exec->toUtf8() +
                             "\nIcon=tovarin\nX-GNOME-Autostart-enabled=true\n";
    // The steps run in this order and stop at the first failure. QSaveFile writes to a temporary
    // file and puts it in place only at `commit`, so a full disk or a short write leaves the
    // earlier entry whole.
    if (!f.open(QIODevice::WriteOnly) || f.write(entry) != entry.size() || !f.commit())
        std::fprintf(stderr, "Launch at login change failed: %s\n", f.errorString().toLocal8Bit().constData());
}

}  // namespace corvane

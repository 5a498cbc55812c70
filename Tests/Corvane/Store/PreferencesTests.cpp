// The settings store: defaults, typed fallbacks, write-through and the autostart entry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>

#include "CorvaneTheme/DesktopEntry.h"
#include "Corvane/Store/Navigation.h"
#include "Corvane/Store/Preferences.h"

namespace preferences_tests {

using namespace corvane;
using ludrel::AgentID;

// Pins what a user sees before changing any setting. Settings whose stored value can't be used
// fall back to these same values, as the next test shows.
TEST(Preferences, DefaultsOfAnEmptyStore) {
    QTemporaryDir dir;
    // The second argument is the scripted flag. With false, the store writes to the file, here one
    // inside a folder that is removed with the test.
    Preferences p(dir.filePath("s.ini"), false);
    EXPECT_TRUE(p.showMenuBarExtra());
    EXPECT_TRUE(p.showDockIcon());
    EXPECT_TRUE(p.notifyFinished());
    EXPECT_TRUE(p.notifyLimits());
    EXPECT_EQ(p.limitWarn(), 80.0);
    EXPECT_TRUE(p.showCost());
    EXPECT_EQ(p.menuBarMetric(), MenuBarMetric::tightestLimit);
    EXPECT_EQ(p.appearance(), AppearanceMode::system);
    EXPECT_EQ(p.terminal(), TerminalApp::terminal);
    EXPECT_TRUE(p.remoteLimits());
    EXPECT_EQ(p.refreshMinutes(), 5.0);
    EXPECT_TRUE(p.aiAutoSummarize());
    EXPECT_FALSE(p.onboarded());
    EXPECT_FALSE(p.menuBarAgent());
    EXPECT_TRUE(p.favorites().empty());
    EXPECT_TRUE(p.pendingRenames().empty());
}

TEST(Preferences, StoredValuesOfTheWrongKindFallBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    {
        // The writer lives in its own block because its destructor brings the values to disk, and
        // the Preferences below must find them there.
        QSettings s(path, QSettings::IniFormat);
        // Raw values are compared exactly: the stored form is "Dark", so the lower-case one counts
        // as unknown and the mode falls back to system.
        s.setValue("appearance", "dark");
        s.setValue("terminal", "Konsole");
        s.setValue("menuBarMetric", "Today\u2019s cost");
        // Lists of agents are filtered entry by entry. The unknown "nobody" is dropped and the two
        // known ids are kept, "continue" being the stored id of continueDev.
        s.setValue("disabledAgents", QStringList{"claude", "continue", "nobody"});
        QVariantMap overrides{{"codex", "/data/codex"}, {"nobody", "/x"}};
        // Overrides are filtered the same way: the entry for codex stays and the one for an
        // unknown agent goes, leaving a size of 1.
        s.setValue("pathOverrides", overrides);
        // Here one value that is not text spoils the whole map. The result is empty even though
        // "id:1" on its own would be fine, unlike the two settings above.
        s.setValue("accountNames", QVariantMap{{"id:1", "Work"}, {"id:2", 3}});
        // A map where a list is expected yields no favorites at all, not its keys or values.
        s.setValue("favorites", QVariantMap{{"a", "b"}});
        s.setValue("aiAutoSummarize", "maybe");
        // Text that does not parse as a number gives the default of 80, not the 0 that a plain
        // conversion would return.
        s.setValue("limitWarn", "not a number");
        s.setValue("menuBarAgent", "nobody");
        // This value and the renames below are well formed. They must come through intact, so bad
        // neighbours do not reset the whole store.
        s.setValue("notifyFinished", false);
        s.setValue("pendingRenames", QVariantMap{{"claude:x", "Title"}});
    }
    Preferences p(path, false);
    EXPECT_EQ(p.appearance(), AppearanceMode::system);
    EXPECT_EQ(p.terminal(), TerminalApp::terminal);
    EXPECT_EQ(p.menuBarMetric(), MenuBarMetric::tightestLimit);
    EXPECT_EQ(p.disabledAgents(), (std::set<AgentID>{AgentID::claude, AgentID::continueDev}));
    ASSERT_EQ(p.pathOverrides().size(), 1u);
    EXPECT_EQ(p.pathOverrides().at(AgentID::codex), "/data/codex");
    EXPECT_TRUE(p.accountNames().empty());
    EXPECT_TRUE(p.favorites().empty());
    EXPECT_TRUE(p.aiAutoSummarize());
    EXPECT_EQ(p.limitWarn(), 80.0);
    EXPECT_FALSE(p.menuBarAgent());
    EXPECT_FALSE(p.notifyFinished());
    EXPECT_EQ(p.pendingRenames().at("claude:x"), "Title");
}

// One instance writes, and a second one on the same path stands for the next start of the program.
TEST(Preferences, WritesGoThroughAndSurviveARestart) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    {
        Preferences p(path, false);
        // Favorites are a set, so the order given here carries no meaning and is not compared
        // later.
        p.setFavorites({"claude:b", "claude:a"});
        // Lists with a single element are the delicate case in an INI file, which gives them back
        // as a plain string. The pair, the folders and the disabled agents all have to read back
        // as lists of one.
        p.setMenuBarPair({"codex"});
        p.setAccountFolders({{"claude", {"/h/.claude-work"}}});
        p.setDisabledAgents({AgentID::continueDev});
        p.setAppearance(AppearanceMode::dark);
        p.setLimitWarn(92.5);
        p.setMenuBarAgent(AgentID::codex);
        p.setAiSummaryEngine(std::string("claude"));
        p.setAiAutoSummarize(false);
        p.setMenuBarAgent(std::nullopt);  // none removes the key
    }
    QSettings raw(path, QSettings::IniFormat);
    // Read with a bare QSettings to see the file's own keys. Through Preferences, a missing key
    // and an unknown agent would both read as no agent.
    EXPECT_FALSE(raw.contains("menuBarAgent"));
    EXPECT_EQ(raw.value("disabledAgents").toString(), "continue");
    Preferences p(path, false);
    EXPECT_EQ(p.favorites(), (std::set<std::string>{"claude:a", "claude:b"}));
    EXPECT_EQ(p.menuBarPair(), std::vector<std::string>{"codex"});
    EXPECT_EQ(p.accountFolders().at("claude"), std::vector<std::string>{"/h/.claude-work"});
    EXPECT_EQ(p.disabledAgents(), std::set<AgentID>{AgentID::continueDev});
    EXPECT_EQ(p.appearance(), AppearanceMode::dark);
    EXPECT_EQ(p.limitWarn(), 92.5);
    EXPECT_FALSE(p.menuBarAgent());
    EXPECT_EQ(p.aiSummaryEngine(), std::optional<std::string>("claude"));
    EXPECT_FALSE(p.aiAutoSummarize());
}

// The leave to read an agent's login is kept under its row's key, so the leave users gave under
// "claudeKeychainConsent" holds, and an agent whose limits need none has none to keep.
TEST(Preferences, LimitsConsentIsKeptUnderTheAgentsOwnKey) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue("claudeKeychainConsent", "true");  // as an INI file gives a boolean back
    }
    {
        Preferences p(path, false);
        EXPECT_TRUE(p.limitsConsent(AgentID::claude));
        // Codex needs no consent for its limits, so the answer is false, and it remains false
        // after the attempt below to grant it.
        EXPECT_FALSE(p.limitsConsent(AgentID::codex));
        QStringList keys;
        // Records the key of each change, so the test sees which setting was reported and not only
        // that something was.
        QObject::connect(&p, &Preferences::changed, [&](const QString& key) { keys << key; });
        // A request for an agent without a consent key is ignored: no signal, no value and, as the
        // raw file shows further down, no new key.
        p.setLimitsConsent(AgentID::codex, true);
        EXPECT_FALSE(p.limitsConsent(AgentID::codex));
        p.setLimitsConsent(AgentID::claude, false);
        EXPECT_EQ(keys, QStringList{"claudeKeychainConsent"});
    }
    QSettings raw(path, QSettings::IniFormat);
    // Withdrawn consent is stored as an explicit false under the same key rather than by removing
    // the key.
    EXPECT_EQ(raw.allKeys(), QStringList{"claudeKeychainConsent"});
    EXPECT_EQ(raw.value("claudeKeychainConsent").toString(), "false");
    EXPECT_FALSE(Preferences(path, false).limitsConsent(AgentID::claude));
}

TEST(Preferences, NotifiesOnlyOnChangeAndAScriptedRunWritesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    Preferences p(path, /*scripted*/ true);
    int changes = 0;
    QObject::connect(&p, &Preferences::changed, [&](const QString&) { ++changes; });
    // The cost is already shown by default, so this sets the value it has and sends no signal.
    // Only the next call counts.
    p.setShowCost(true);
    p.setShowCost(false);
    EXPECT_EQ(changes, 1);
    // A scripted run still changes the value in memory. What it leaves out is the file, which does
    // not exist even after a change.
    EXPECT_FALSE(p.showCost());
    EXPECT_FALSE(QFile::exists(path));
    // The entry is redirected into the temporary folder first, so that the test can't reach the
    // autostart folder of the user who runs it.
    p.setAutostartPathForTesting(dir.filePath("autostart/tovarin.desktop"));
    p.setLaunchAtLogin(true);
    EXPECT_FALSE(p.launchAtLogin());
}

TEST(Preferences, LaunchAtLoginIsTheAutostartEntry) {
    QTemporaryDir dir;
    Preferences p(dir.filePath("s.ini"), false);
    const QString entry = dir.filePath("autostart/tovarin.desktop");
    p.setAutostartPathForTesting(entry);
    // The state is read from the entry on disk, so with no file it is off.
    EXPECT_FALSE(p.launchAtLogin());
    p.setLaunchAtLogin(true);
    EXPECT_TRUE(p.launchAtLogin());
    // Reads the file anew at each call. If it can't be opened the text is empty, and the check
    // below fails with that empty text in its message.
    auto text = [&] {
        QFile f(entry);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // The line breaks on both sides make this match a complete line, so an Exec with extra
    // arguments would not pass. The path goes through desktopExecArgument because an Exec value
    // has quoting rules of its own.
    EXPECT_TRUE(text().contains("\nExec=" + *desktopExecArgument(QCoreApplication::applicationFilePath()) + "\n"))
        << "the running program, not a PATH look-up: " << text().toStdString();

    // The entry turned off by the desktop's own settings counts as off, as does a hidden one.
    for (const char* off : {"X-GNOME-Autostart-enabled=false\n", "Hidden=true\n"}) {
        p.setLaunchAtLogin(true);
        QFile f(entry);
        // Appending leaves the entry's own lines in place and adds just the one that turns it off.
        // The close afterwards matters, since buffered text would not yet be visible to
        // launchAtLogin.
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(off);
        f.close();
        EXPECT_FALSE(p.launchAtLogin()) << off;
    }
    // Turning it off deletes the file, even one that already counted as off because of an added
    // line.
    p.setLaunchAtLogin(false);
    EXPECT_FALSE(QFile::exists(entry));
}

// Raw values are what the settings file holds, so changing one would make stored choices fall back
// to their defaults.
TEST(SettingsChoices, RawValuesAreExact) {
    EXPECT_EQ(appearanceModeFromRaw("Dark"), AppearanceMode::dark);
    EXPECT_FALSE(appearanceModeFromRaw("dark"));
    EXPECT_EQ(menuBarMetricFromRaw("Every account's limit"), MenuBarMetric::everyAccount);
    // The choice keeps its raw value although this terminal is reported as not installed. Knowing
    // a value and being able to offer it are separate questions.
    EXPECT_EQ(rawValue(TerminalApp::iterm), "iTerm");
    EXPECT_FALSE(Terminals::isInstalled(TerminalApp::iterm));
    EXPECT_EQ(settingsTabFromRaw(4), SettingsTab::about);
    // Tabs are numbered from 0 and about is the last one at 4, so 5 gives no tab instead of the
    // nearest one.
    EXPECT_FALSE(settingsTabFromRaw(5));
}

// A settings file that cannot be read as one (a FIFO would hold the start for good; a huge sparse file
// costs seconds and gigabytes) is moved aside with a sentence and the defaults are used; a scripted
// run leaves it where it is.
TEST(Preferences, AnUnfitSettingsFileIsSetAsideAndTheDefaultsAreUsed) {
    // One kind of unfit file: how to put it at the given path, and a phrase that the reported
    // problem must contain.
    struct Case {
        const char* name;
        // Returns nothing because the ASSERT macros need a void function. A failed one leaves only
        // the lambda, and the test itself goes on.
        std::function<void(const QString&)> make;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"fifo", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }, "not a regular file"},
        {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, "not a regular file"},
        {"huge", [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // The oversized file does hold a true "onboarded". Since the test expects false
             // later, this shows that its contents were not used.
             f.write("[General]\nonboarded=true\n");
             // One byte over the limit is enough to be refused.
             ASSERT_TRUE(f.resize(Preferences::maxFileBytes + 1));  // sparse: no disk is spent
         }, "larger than 4 MB"},
    };
    for (const Case& c : cases) {
        // Each kind is tried with both flags in a fresh folder, so a file moved aside in one round
        // can't be counted in the next.
        for (const bool scripted : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (scripted ? " scripted" : ""));
            QTemporaryDir dir;
            const QString path = dir.filePath("Tovarin.ini");
            c.make(path);
            Preferences p(path, scripted);
            ASSERT_TRUE(p.fileProblem());
            EXPECT_TRUE(p.fileProblem()->contains(c.reason)) << p.fileProblem()->toStdString();
            EXPECT_FALSE(p.onboarded());
            // QDir::System is needed to list the FIFO, which is neither an ordinary file nor a
            // folder. The star covers the part of the name that varies.
            const QStringList aside = QDir(dir.path()).entryList({"Tovarin.ini.unusable-*"}, QDir::AllEntries | QDir::System);
            if (scripted) {
                EXPECT_TRUE(aside.isEmpty());
                // In a scripted run the problem is still reported and the defaults are used, but
                // the unfit file stays under its own name.
                EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
                continue;
            }
            ASSERT_EQ(aside.size(), 1);
            // The sentence names the file's new place, so the user can find what was moved.
            EXPECT_TRUE(p.fileProblem()->contains(aside.front())) << p.fileProblem()->toStdString();
            // The new file is an ordinary one again: a change is kept and read back.
            p.setOnboarded(true);
            EXPECT_TRUE(Preferences(path, false).onboarded());
        }
    }
    QTemporaryDir dir;
    QFile good(dir.filePath("s.ini"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    // The same text as in the oversized file, now at its natural size: it is read normally, and no
    // problem is reported.
    good.write("[General]\nonboarded=true\n");
    good.close();
    Preferences p(good.fileName(), false);
    EXPECT_FALSE(p.fileProblem());
    EXPECT_TRUE(p.onboarded());
}

}  // namespace preferences_tests

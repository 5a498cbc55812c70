#include "Corvane/Store/SessionActions.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Ludrel/Util/AppIdentity.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/Preferences.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/QtString.h"
#include "Ludrel/Util/FS.h"

namespace corvane::SessionActions {

using ludrel::SessionSummary;
using ludrel::TranscriptItem;

namespace {

QString loginShell() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell) {
        const QString shell = QString::fromLocal8Bit(pw->pw_shell);
        if (QFileInfo(shell).isExecutable()) return shell;
    }
    return QStringLiteral("/bin/bash");
}

void fallback(const std::string& command) {
    Desktop& d = desktop();
    if (d.setClipboard) d.setClipboard(q(command));
    if (d.toast) d.toast("Couldn't open the terminal — command copied", ToastKind::warning);
}

std::optional<std::string> resumeCommandOf(const SessionSummary& session, const SessionFeed& feed) {
    const ludrel::AgentProvider* reader = feed.provider(session.agent());
    if (!reader) return std::nullopt;
    return reader->resumeCommand(session);
}
}  // namespace

bool revealInFileManager(const QString& path, const QDBusConnection& bus, const std::function<void(const QString&)>& openFolder) {
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage) return true;
    }
    if (openFolder) openFolder(QFileInfo(path).absolutePath());
    return false;
}

const std::vector<Editor>& editors() {
    static const std::vector<Editor> list{
        {"Visual Studio Code", "code", {"code"}},
        {"Cursor", "cursor", {"cursor"}},
        {"Zed", "dev.zed.Zed", {"zed", "zeditor"}},
        {"Windsurf", "windsurf", {"windsurf"}},
        {"IntelliJ IDEA", "jetbrains-idea", {"idea", "idea.sh", "intellij-idea-ultimate", "intellij-idea-community"}},
        {"Sublime Text", "sublime_text", {"subl", "sublime_text"}},
    };
    return list;
}

static std::optional<QString> editorExecutable(const Editor& editor) {
    for (const auto& name : editor.executables) {
        const QString path = QStandardPaths::findExecutable(q(name));
        if (!path.isEmpty()) return path;
    }
    return std::nullopt;
}

const std::vector<Editor>& installedEditors() {
    static const std::vector<Editor> found = [] {
        std::vector<Editor> out;
        for (const auto& e : editors())
            if (editorExecutable(e)) out.push_back(e);
        return out;
    }();
    return found;
}

Desktop& desktop() {
    static Desktop d = [] {
        Desktop x;
        x.startDetached = [](const QString& program, const QStringList& args) {
            return QProcess::startDetached(program, args);
        };
        x.setClipboard = [](const QString& text) {
            if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text);
        };
        x.clipboardText = [] {
            QClipboard* c = QGuiApplication::clipboard();
            return c ? c->text() : QString();
        };
        x.reveal = [](const QString& path) {
            revealInFileManager(path, QDBusConnection::sessionBus(),
                                [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
        };
        x.openPath = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
        x.after = [](double seconds, std::function<void()> fn) {
            if (QCoreApplication::instance())
                QTimer::singleShot(int(seconds * 1000), QCoreApplication::instance(), std::move(fn));
        };
        x.terminal = [] { return TerminalApp{}; };
        x.locateTerminal = [](TerminalApp app) { return Terminals::locate(app); };
        const std::string runtime = ludrel::AppIdentity::runtimeDirectory();
        x.scriptFolder = !runtime.empty() ? q(runtime) + "/tovarin-resume" : q(ludrel::AppIdentity::supportDirectory()) + "/resume";
        // xdg-user-dirs' download folder (XDG_DOWNLOAD_DIR), ~/Downloads when none is set.
        x.downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        x.home = QDir::homePath();
        x.shell = loginShell();
        return x;
    }();
    return d;
}

QString scriptText(const QString& shell, const std::string& command) {
    return "#!" + shell + " -l\nclear\n" + q(command) + "\nexec " + shell + " -l\n";
}

std::optional<QString> writeScript(const QString& folder, const QString& text) {
    const QByteArray dir = QFile::encodeName(folder);
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0) return std::nullopt;
    // Never a link, never someone else's folder, never one that others can enter.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return std::nullopt;
    const QString name = "resume-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) + ".command";
    const QString path = folder + "/" + name;
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
    }
    const bool ok = written == bytes.size() && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(file.constData());
        return std::nullopt;
    }
    return path;
}

std::pair<QString, QStringList> terminalCommand(const QString& terminalPath, const QString& script) {
    QStringList args;
    auto candidate = Terminals::candidate(QFileInfo(terminalPath).fileName());
    if (candidate) {
        for (const char* a : candidate->before)
            if (a) args << QString::fromLatin1(a);
    } else {
        args << "-e";
    }
    args << script;
    return {terminalPath, args};
}

void resumeInTerminal(const SessionSummary& session, const SessionFeed& feed) {
    auto command = resumeCommandOf(session, feed);
    if (!command) return;
    Desktop& d = desktop();
    const TerminalApp chosen = d.terminal();
    if (chosen == TerminalApp::ghostty) {
        auto ghostty = d.locateTerminal(TerminalApp::ghostty);
        if (!ghostty) return fallback(*command);
        const QStringList args{"-e", d.shell, "-lc", q(*command) + "; exec " + d.shell + " -l"};
        if (!d.startDetached(*ghostty, args)) fallback(*command);
        return;
    }
    auto script = writeScript(d.scriptFolder, scriptText(d.shell, *command));
    if (!script) return fallback(*command);
    auto terminal = d.locateTerminal(chosen);
    if (!terminal) terminal = d.locateTerminal(TerminalApp::terminal);
    if (!terminal) return fallback(*command);
    auto [program, args] = terminalCommand(*terminal, *script);
    if (!d.startDetached(program, args)) {
        QFile::remove(*script);
        return fallback(*command);
    }
    const QString path = *script;
    if (d.after) d.after(30, [path] { QFile::remove(path); });
}

void copyResume(const SessionSummary& session, const SessionFeed& feed) {
    auto command = resumeCommandOf(session, feed);
    if (!command) return;
    Desktop& d = desktop();
    if (d.setClipboard) d.setClipboard(q(*command));
    if (d.toast) d.toast("Resume command copied", ToastKind::success);
}

void revealProject(const SessionSummary& session) {
    Desktop& d = desktop();
    if (session.cwd && !session.cwd->empty() && ludrel::FS::isDir(*session.cwd)) {
        if (d.reveal) d.reveal(q(*session.cwd));
        return;
    }
    if (d.toast) d.toast("Project folder no longer exists", ToastKind::warning);
}

void open(const SessionSummary& session, const Editor& editor) {
    if (!session.cwd || session.cwd->empty() || !ludrel::FS::isDir(*session.cwd)) return;
    auto exe = editorExecutable(editor);
    if (!exe) return;
    desktop().startDetached(*exe, {q(*session.cwd)});
}

void revealTranscript(const SessionSummary& session) {
    Desktop& d = desktop();
    if (session.storage.path.empty() || !ludrel::FS::exists(session.storage.path)) {
        if (d.toast) d.toast("Transcript file no longer exists", ToastKind::warning);
        return;
    }
    if (d.reveal) d.reveal(q(session.storage.path));
}

bool copy(const QString& text) {
    Desktop& d = desktop();
    if (!d.setClipboard) return false;
    d.setClipboard(text);
    // A clipboard without an owner (no display, a manager that refused) keeps nothing.
    return !d.clipboardText || d.clipboardText() == text;
}

void openFile(const std::string& path) {
    Desktop& d = desktop();
    if (!ludrel::FS::exists(path)) {
        if (d.toast) d.toast("File no longer exists", ToastKind::warning);
        return;
    }
    // An agent's log can name any path; only plain, non-executable files are handed to their
    // default application, everything else is shown in the file manager.
    const QFileInfo info(q(path));
    const bool plain = info.isFile() && !info.isExecutable() && !info.isSymLink() &&
                       !info.fileName().endsWith(".desktop", Qt::CaseInsensitive);
    if (plain) {
        if (d.openPath) d.openPath(q(path));
    } else if (d.reveal) {
        d.reveal(q(path));
    }
}

QString exportPath(const QString& folder, const std::string& title) {
    QString name = q(ludrel::TextClean::oneLine(title, 60));
    QString cleaned;
    for (QChar c : name) {
        static const QString replaced = QStringLiteral("/\\?%*|\"<>:");
        if (replaced.contains(c) || c.category() == QChar::Other_Control) cleaned += '-';
        else cleaned += c;
    }
    // A leading "." would hide the file, a leading "-" reads as an option in a shell.
    while (!cleaned.isEmpty() && (cleaned.front() == '.' || cleaned.front() == '-')) cleaned.remove(0, 1);
    if (cleaned.trimmed().isEmpty()) cleaned = "Session";
    QString path = folder + "/" + cleaned + ".md";
    for (int n = 2; QFileInfo::exists(path); ++n) path = folder + "/" + cleaned + " " + QString::number(n) + ".md";
    return path;
}

QString markdown(const SessionSummary& s, const ludrel::Transcript& transcript, const std::string& agentName) {
    const QString agent = q(agentName);
    QString out = "# " + q(s.title) + "\n\n";
    out += "- **Agent:** " + agent;
    if (s.source) out += " (" + q(*s.source) + ")";
    out += "\n";
    if (s.cwd) {
        out += "- **Project:** `" + q(ludrel::PathDisplay::abbreviate(*s.cwd)) + "`";
        if (s.gitBranch) out += " on `" + q(*s.gitBranch) + "`";
        out += "\n";
    }
    out += "- **When:** " + Fmt::full(s.createdAt) + " → " + Fmt::full(s.updatedAt) + "\n";
    if (!s.models.empty()) {
        QStringList models;
        for (const auto& [model, count] : s.models) models << Fmt::model(q(model));
        out += "- **Models:** " + models.join(", ") + "\n";
    }
    out += "- **Tokens:** " + Fmt::tokens(s.tokens.total()) + "\n\n---\n\n";
    for (const TranscriptItem& item : transcript.items) {
        switch (item.kind) {
            case TranscriptItem::Kind::user: out += "### 🧑 You\n\n" + q(item.text) + "\n\n"; break;
            case TranscriptItem::Kind::assistant:
                out += "### 🤖 " + agent;
                if (item.model) out += " · " + Fmt::model(q(*item.model));
                out += "\n\n" + q(item.text) + "\n\n";
                break;
            case TranscriptItem::Kind::toolCall:
                out += "> 🔧 **" + q(item.toolName.value_or("tool")) + "** — " + q(item.toolSummary.value_or("")) + "\n\n";
                break;
            case TranscriptItem::Kind::toolResult:
                if (item.isError) out += "> ⚠️ Tool error: " + q(ludrel::TextClean::oneLine(item.text, 300)) + "\n\n";
                break;
            case TranscriptItem::Kind::system:
                out += "> ℹ️ " + q(ludrel::TextClean::oneLine(item.text, 300)) + "\n\n";
                break;
            case TranscriptItem::Kind::thinking:
            case TranscriptItem::Kind::subagent: break;
        }
    }
    return out;
}

void exportMarkdown(const SessionSummary& session, const SessionFeed& feed, Scheduler& scheduler) {
    const ludrel::AgentProvider* reader = feed.provider(session.agent());
    if (!reader) return;
    const ludrel::ProviderContext ctx = feed.providerContext();
    const std::string agentName = reader->descriptor().name;
    scheduler.background([reader, ctx, session, agentName, &scheduler] {
        std::optional<ludrel::Transcript> transcript;
        std::string error;
        try {
            transcript = reader->transcript(session, ctx);
        } catch (const std::exception& e) {
            error = e.what();
        }
        scheduler.post([session, agentName, transcript = std::move(transcript), error] {
            Desktop& d = desktop();
            // A failed load is told, not swallowed: the user clicked Export and waits for a file.
            if (!transcript) {
                if (d.toast) d.toast("Couldn't export the transcript: " + q(error), ToastKind::error);
                return;
            }
            const QString text = markdown(session, *transcript, agentName);
            // The download folder is made when missing; the toast names the folder written to.
            const QString folder = !d.downloads.isEmpty() && QDir().mkpath(d.downloads) ? d.downloads : d.home;
            const QString path = exportPath(folder, session.title);
            QSaveFile file(path);
            const QByteArray bytes = text.toUtf8();
            if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
                const QString message = "Saved " + QFileInfo(path).fileName() + " to " +
                                        q(ludrel::PathDisplay::abbreviate(folder.toStdString(), d.home.toStdString()));
                if (d.toastWithAction)
                    d.toastWithAction(message, ToastKind::success, "Show in Files", [path] {
                        if (desktop().reveal) desktop().reveal(path);
                    });
                else if (d.toast)
                    d.toast(message, ToastKind::success);
            } else if (d.toast) {
                d.toast("Couldn't save the export: " + file.errorString(), ToastKind::error);
            }
        });
    });
}

}  // namespace corvane::SessionActions

#pragma once
// What the user does with one session from its card, header and tabs: resume it in a terminal, copy
// its resume command, reveal its project folder, open the project in an editor, open a file the
// session wrote, export the transcript as Markdown. Nothing throws; problems end in a toast.
//
// Safety: resume scripts are written only into a private per-user folder (0700, owned by the user,
// created afresh with O_EXCL and never through a link); paths named by an agent's files are shown in
// the file manager, never executed, and only plain files that are not executable are opened with
// their default application.

#include <QString>
#include <functional>

class QDBusConnection;
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/CoreModel.h"
#include "Corvane/Store/SettingsChoices.h"

namespace corvane {

class Scheduler;
class SessionFeed;
enum class ToastKind;

namespace SessionActions {

struct Editor {
    std::string name;
    // The desktop id of the editor's entry (without ".desktop"), and the executables tried in order.
    std::string desktopID;
    std::vector<std::string> executables;
    bool operator==(const Editor&) const = default;
};

// The known editors that can exist on Linux, in menu order.
const std::vector<Editor>& editors();
// Those of them found on this machine, looked up once per process.
const std::vector<Editor>& installedEditors();

// Shows `path` selected in the file manager that answers org.freedesktop.FileManager1.ShowItems on
// `bus`; when none answers (no bus, no such service, an error or 2 s of silence), opens the folder
// holding it with `openFolder`. True when the file manager took it.
bool revealInFileManager(const QString& path, const QDBusConnection& bus, const std::function<void(const QString& folder)>& openFolder);

// What the actions need of the desktop; tests replace it.
struct Desktop {
    // Starts a program detached; false when it could not be started.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    std::function<void(const QString& text)> setClipboard;
    std::function<QString()> clipboardText;
    // Shows a file or folder selected in the file manager.
    std::function<void(const QString& path)> reveal;
    // Opens a file or folder with its default application.
    std::function<void(const QString& path)> openPath;
    std::function<void(const QString& message, ToastKind kind)> toast;
    // A toast with a button: its title and what it does.
    std::function<void(const QString& message, ToastKind kind, const QString& actionTitle,
                       std::function<void()> action)>
        toastWithAction;
    // Runs work on the main thread after a delay (the script's removal).
    std::function<void(double seconds, std::function<void()>)> after;
    // The terminal chosen, and where its program is (none when not installed).
    std::function<TerminalApp()> terminal;
    std::function<std::optional<QString>(TerminalApp)> locateTerminal;
    // The folder for resume scripts ($XDG_RUNTIME_DIR/tovarin-resume by default).
    QString scriptFolder;
    // The download folder for exports, made when missing, and the home folder, where they go when it
    // cannot be made.
    QString downloads;
    QString home;
    // The user's login shell.
    QString shell;
};

// The desktop of the running application.
Desktop& desktop();

// The resume command comes from the session's reader in `feed`.
void resumeInTerminal(const ludrel::SessionSummary& session, const SessionFeed& feed);
void copyResume(const ludrel::SessionSummary& session, const SessionFeed& feed);
void revealProject(const ludrel::SessionSummary& session);
// Shows the session's transcript file in the file manager, or says that it is gone.
void revealTranscript(const ludrel::SessionSummary& session);
// Puts text on the clipboard; true when the clipboard holds it afterwards.
bool copy(const QString& text);
void open(const ludrel::SessionSummary& session, const Editor& editor);
void openFile(const std::string& path);
// Loads the transcript with the session's reader in `feed` on a worker of `scheduler` and writes the
// export; the outcome arrives as a toast.
void exportMarkdown(const ludrel::SessionSummary& session, const SessionFeed& feed, Scheduler& scheduler);

// ---- the parts, for tests ----

QString markdown(const ludrel::SessionSummary& session, const ludrel::Transcript& transcript,
                 const std::string& agentName);
// The export's file name in the folder: the title on one line (60 characters), with the ten
// characters that file systems or shells mind and control characters replaced, and " 2", " 3", ...
// before ".md" until the name is free.
QString exportPath(const QString& folder, const std::string& title);
// The resume script's text for a command.
QString scriptText(const QString& shell, const std::string& command);
// Makes (or checks) the private script folder; none when it is not a folder of this user with
// mode 0700. Writes a new script there and returns its path; none on any failure.
std::optional<QString> writeScript(const QString& folder, const QString& text);
// The program and arguments that run `script` in a terminal program.
std::pair<QString, QStringList> terminalCommand(const QString& terminalPath, const QString& script);

}  // namespace SessionActions

}  // namespace corvane

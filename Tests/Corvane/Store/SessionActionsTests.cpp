// Session actions in a temporary folder: Markdown export, file names, resume scripts, fallbacks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "Corvane/Store/SessionActions.h"
#include "Support/AppFakes.h"
#include "CorvaneTheme/Fmt.h"

namespace session_actions_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::TranscriptItem;

namespace {
// Most tests swap the shared SessionActions::desktop() hooks for recorders, run one action, then
// check what was recorded and what lies on disk. A resume looks up a terminal and starts it with a
// script or a shell command, or falls back to the clipboard. An export loads the transcript
// through the model's feed, so its result is checked only after the fake clock is drained. The
// DesktopRig must outlive the actions, because its hooks write into its own fields.
TranscriptItem item(TranscriptItem::Kind kind, std::string text) {
    TranscriptItem i;
    i.kind = kind;
    i.text = std::move(text);
    return i;
}

// Replaces the desktop for one test and puts it back afterwards.
struct DesktopRig {
    QTemporaryDir dir;
    // Copied while the members are initialised, before the constructor body overwrites the shared
    // hooks. The destructor puts the copy back while the other fields still exist, so no hook is
    // left pointing into a dead rig.
    SessionActions::Desktop saved = SessionActions::desktop();
    std::vector<std::pair<QString, QStringList>> started;
    std::vector<QString> clipboard, revealed, opened;
    std::vector<std::pair<QString, ToastKind>> toasts;
    // Delayed work is only stored with its delay in seconds; it runs when a test calls it.
    std::vector<std::pair<double, std::function<void()>>> later;
    bool startWorks = true;
    std::map<TerminalApp, QString> terminals;

    DesktopRig() {
        auto& d = SessionActions::desktop();
        d.startDetached = [this](const QString& p, const QStringList& a) {
            started.emplace_back(p, a);
            return startWorks;
        };
        d.setClipboard = [this](const QString& t) { clipboard.push_back(t); };
        d.reveal = [this](const QString& p) { revealed.push_back(p); };
        d.openPath = [this](const QString& p) { opened.push_back(p); };
        d.toast = [this](const QString& m, ToastKind k) { toasts.emplace_back(m, k); };
        // Goes into the same list as plain toasts. The action's label and callback are dropped, so
        // tests see only the message and its kind.
        d.toastWithAction = [this](const QString& m, ToastKind k, const QString&, std::function<void()>) {
            toasts.emplace_back(m, k);
        };
        d.after = [this](double s, std::function<void()> f) { later.emplace_back(s, std::move(f)); };
        // The preferred terminal has no path in the map at first, so a test gets the fallback
        // unless it registers one or changes the preference.
        d.terminal = [] { return TerminalApp::warp; };
        d.locateTerminal = [this](TerminalApp a) -> std::optional<QString> {
            auto it = terminals.find(a);
            if (it == terminals.end()) return std::nullopt;
            return it->second;
        };
        d.scriptFolder = dir.filePath("runtime/tovarin-resume");
        // Only the parent is made. The script folder itself is left to the code under test, whose
        // choice of mode is checked later.
        QDir().mkpath(dir.filePath("runtime"));
        d.downloads = dir.filePath("Downloads");  // made by the first export
        d.home = dir.filePath("home");
        QDir().mkpath(d.home);
        d.shell = "/bin/bash";
    }
    ~DesktopRig() { SessionActions::desktop() = saved; }
};
}  // namespace

TEST(SessionActions, MarkdownExport) {
    auto s = makeSession(AgentID::codex, "abc", 1'750'000'000);
    s.title = "Fix the login";
    s.source = "cli";
    s.cwd = "/srv/app";
    s.gitBranch = "main";
    s.models = {{"gpt-5-codex", 3}};
    // The export shows 1250, which is 1000 + 200 + 50 + 0: the last field, 999, stays out of the
    // total.
    s.tokens = {1000, 200, 50, 0, 999};
    ludrel::Transcript t;
    // Seven items give five blocks: the thinking and the successful tool result are left out. The
    // failed result's line break becomes a space, which keeps the message inside its one-line
    // quote.
    t.items = {item(TranscriptItem::Kind::user, "Please fix it"), item(TranscriptItem::Kind::assistant, "Done."),
               item(TranscriptItem::Kind::thinking, "hidden"), item(TranscriptItem::Kind::toolCall, ""),
               item(TranscriptItem::Kind::toolResult, "ok"), item(TranscriptItem::Kind::toolResult, "bad\nthing"),
               item(TranscriptItem::Kind::system, "Context compacted")};
    t.items[1].model = "gpt-5-codex";
    t.items[3].toolName = "shell";
    t.items[3].toolSummary = "ls -la";
    t.items[5].isError = true;
    const QString md = SessionActions::markdown(s, t, "Codex");
    const QString expected = "# Fix the login\n\n- **Agent:** Codex (cli)\n- **Project:** `/srv/app` on `main`\n"
                             "- **When:** " + Fmt::full(s.createdAt) + " → " + Fmt::full(s.updatedAt) + "\n"
                             "- **Models:** " + Fmt::model("gpt-5-codex") + "\n"
                             "- **Tokens:** " + Fmt::tokens(1250) + "\n\n---\n\n"
                             "### 🧑 You\n\nPlease fix it\n\n"
                             "### 🤖 Codex · " + Fmt::model("gpt-5-codex") + "\n\nDone.\n\n"
                             "> 🔧 **shell** — ls -la\n\n"
                             "> ⚠️ Tool error: bad thing\n\n"
                             "> ℹ️ Context compacted\n\n";
    EXPECT_EQ(md, expected);

    // With no project and no models those lines are dropped rather than printed empty, and an
    // empty transcript ends the text right after the rule.
    auto bare = makeSession(AgentID::codex, "b", std::nullopt);
    bare.title = "T";
    const QString empty = SessionActions::markdown(bare, {}, "Codex");
    EXPECT_FALSE(empty.contains("Project:"));
    EXPECT_FALSE(empty.contains("Models:"));
    EXPECT_TRUE(empty.endsWith("\n\n---\n\n"));
}

TEST(SessionActions, ExportFileNamesAreCleanedAndNeverOverwrite) {
    QTemporaryDir dir;
    // The slash, colon, question mark, asterisk and control character each become one hyphen,
    // while the space stays. Once that name exists on disk, the next call adds " 2" before the
    // extension.
    const QString first = SessionActions::exportPath(dir.path(), "a/b:c? *d\x01");
    EXPECT_EQ(QFileInfo(first).fileName(), "a-b-c- -d-.md");
    QFile(first).open(QIODevice::WriteOnly);
    EXPECT_EQ(QFileInfo(SessionActions::exportPath(dir.path(), "a/b:c? *d\x01")).fileName(), "a-b-c- -d- 2.md");
    // Leading dots are stripped, so the export is not a hidden file, and an empty title falls back
    // to a fixed name.
    EXPECT_EQ(QFileInfo(SessionActions::exportPath(dir.path(), "..hidden")).fileName(), "hidden.md");
    EXPECT_EQ(QFileInfo(SessionActions::exportPath(dir.path(), "")).fileName(), "Session.md");
}

TEST(SessionActions, ResumeScriptGoesToAPrivateFolderAndIsRemovedLater) {
    DesktopRig rig;
    ModelRig model;
    model.addReader(AgentID::codex);
    AppModel& m = model.make();
    rig.terminals[TerminalApp::terminal] = "/usr/bin/gnome-terminal";  // Warp is not installed
    SessionActions::resumeInTerminal(makeSession(AgentID::codex, "it's", 1), m.feed());
    ASSERT_EQ(rig.started.size(), 1u);
    EXPECT_EQ(rig.started[0].first, "/usr/bin/gnome-terminal");
    ASSERT_EQ(rig.started[0].second.size(), 2);
    EXPECT_EQ(rig.started[0].second[0], "--");
    const QString script = rig.started[0].second[1];
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The last line replaces the script with a login shell, so the window stays usable after the
    // agent exits.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "#!/bin/bash -l\nclear\nagent resume it's\nexec /bin/bash -l\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(script).constData(), &st), 0);
    // The mask drops the file type bits that stat also returns. The script is readable by
    // everyone, so it is the folder's 0700 that keeps other users out.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat(QFile::encodeName(SessionActions::desktop().scriptFolder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo(script).fileName().startsWith("resume-"));
    // Removal has to wait, because a detached start returns before the terminal has read the
    // script. The test runs the stored callback by hand instead of waiting 30 seconds.
    ASSERT_EQ(rig.later.size(), 1u);
    EXPECT_EQ(rig.later[0].first, 30);
    rig.later[0].second();
    EXPECT_FALSE(QFile::exists(script));
}

TEST(SessionActions, AFolderOthersCanEnterIsRefused) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("shared");
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    EXPECT_FALSE(SessionActions::writeScript(folder, "x"));
    // The link's target is a temporary folder that Qt creates for the owner alone, so its mode
    // would pass: here it is the link itself that is refused.
    QFile::link(dir.path(), dir.filePath("link"));
    EXPECT_FALSE(SessionActions::writeScript(dir.filePath("link"), "x"));
}

TEST(SessionActions, NoTerminalCopiesTheCommand) {
    DesktopRig rig;
    ModelRig model;
    model.addReader(AgentID::codex);
    AppModel& m = model.make();
    // No terminal is registered, so nothing starts, and the clipboard gets the bare command
    // without the script's shell lines.
    SessionActions::resumeInTerminal(makeSession(AgentID::codex, "x", 1), m.feed());
    EXPECT_TRUE(rig.started.empty());
    EXPECT_EQ(rig.clipboard, std::vector<QString>{"agent resume x"});
    ASSERT_EQ(rig.toasts.size(), 1u);
    EXPECT_EQ(rig.toasts[0].first, "Couldn't open the terminal — command copied");
    EXPECT_EQ(rig.toasts[0].second, ToastKind::warning);

    // Ghostty runs the command through the login shell.
    SessionActions::desktop().terminal = [] { return TerminalApp::ghostty; };
    rig.terminals[TerminalApp::ghostty] = "/usr/bin/ghostty";
    SessionActions::resumeInTerminal(makeSession(AgentID::codex, "y", 1), m.feed());
    ASSERT_EQ(rig.started.size(), 1u);
    // The command is passed inline here, with no script path among the arguments; the exec after
    // it keeps a shell open once the agent ends.
    EXPECT_EQ(rig.started[0].second, (QStringList{"-e", "/bin/bash", "-lc", "agent resume y; exec /bin/bash -l"}));
}

TEST(SessionActions, FilesFromAgentLogsAreOpenedOnlyWhenHarmless) {
    DesktopRig rig;
    const QString text = rig.dir.filePath("notes.txt");
    const QString tool = rig.dir.filePath("run.sh");
    const QString entry = rig.dir.filePath("evil.desktop");
    for (const QString& p : {text, tool, entry}) QFile(p).open(QIODevice::WriteOnly);
    // Only this file gets the execute bit. The desktop entry has none and is still revealed
    // instead of opened, so the permission alone does not decide.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SessionActions::openFile(text.toStdString());
    SessionActions::openFile(tool.toStdString());
    SessionActions::openFile(entry.toStdString());
    SessionActions::openFile(rig.dir.filePath("gone").toStdString());
    EXPECT_EQ(rig.opened, std::vector<QString>{text});
    EXPECT_EQ(rig.revealed, (std::vector<QString>{tool, entry}));
    EXPECT_EQ(rig.toasts.back().first, "File no longer exists");

    auto s = makeSession(AgentID::codex, "x", 1);
    SessionActions::revealProject(s);
    EXPECT_EQ(rig.toasts.back().first, "Project folder no longer exists");
}

TEST(SessionActions, ExportWritesIntoDownloadsAndReportsAFailedLoad) {
    DesktopRig rig;
    ModelRig model;
    auto& codex = model.addReader(AgentID::codex);
    AppModel& m = model.make();
    auto s = makeSession(AgentID::codex, "x", 1);
    s.title = "Title";
    SessionActions::exportMarkdown(s, m.feed(), m.scheduler());
    model.clock.drain();
    EXPECT_TRUE(QFile::exists(rig.dir.filePath("Downloads/Title.md")));
    EXPECT_EQ(rig.toasts.back().first, "Saved Title.md to " + rig.dir.filePath("Downloads"));
    // A download folder that cannot be made (a file stands in its way): the home folder, named so.
    QFile::remove(rig.dir.filePath("Downloads/Title.md"));
    // rmdir removes only an empty folder, so the first export had to go before a plain file can
    // take the folder's name.
    QDir(rig.dir.path()).rmdir("Downloads");
    QFile blocker(rig.dir.filePath("Downloads"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SessionActions::exportMarkdown(s, m.feed(), m.scheduler());
    model.clock.drain();
    EXPECT_TRUE(QFile::exists(rig.dir.filePath("home/Title.md")));
    EXPECT_EQ(rig.toasts.back().first, "Saved Title.md to ~");
    // Title.md from the previous step is still in the home folder, so another export would be
    // named "Title 2.md". Its absence shows that a failed load writes nothing.
    codex.transcriptError = "The log is gone.";
    SessionActions::exportMarkdown(s, m.feed(), m.scheduler());
    model.clock.drain();
    EXPECT_EQ(rig.toasts.back().second, ToastKind::error);
    EXPECT_FALSE(QFile::exists(rig.dir.filePath("home/Title 2.md")));
}

}  // namespace session_actions_tests

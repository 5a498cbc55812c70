/*
 * Checks how SessionGit finds the commits and pushes that belong to a session. Evidence is first
 * gathered from the shell commands in the transcript; only if there is some does digest ask git
 * for the top folder and then for the log of the session's time span, and keep the commits that
 * match. Most tests replace git with canned output or a recording runner. The last one runs the
 * real program in a scratch repository.
 */
#include "Ludrel/Summary/SessionGit.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Ludrel/Summary/SummaryFixtures.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/ChildProcess.h"

using namespace ludrel;
using ludrel::testing::Script;
using ludrel::testing::TempDir;

namespace {

// Times are seconds since 1970 in UTC. Without an updated time, the end of the window comes from
// the "now" passed to digest.
SessionSummary at(const std::string& cwd, double created, std::optional<double> updated) {
    SessionSummary s;
    s.cwd = cwd;
    s.createdAt = created;
    s.updatedAt = updated;
    s.gitBranch = "main";
    return s;
}

// One request to the runner, kept so that tests can check the order, the arguments and the folder.
struct Call {
    std::vector<std::string> arguments;
    std::string folder;
};

}  // namespace

TEST(SessionGit, ParseLog) {
    const std::string h1(40, 'a'), h2(40, 'b'), h3(40, 'c');
    // A record is hash, short hash, subject and date, split by \x1f and opened by \x1e, with the
    // shortstat line after it. Some literals are broken in two because a hex escape takes in every
    // hex digit that follows: "\x1fFix" would read the F as part of the escape.
    const std::string log = "\x1e" + h1 + "\x1f" + "aaaaaaa\x1f" "Fix a | b, c\x1f" + "2024-05-01T10:00:00+02:00\n\n" +
                            " 3 files changed, 10 insertions(+), 2 deletions(-)\n" +
                            "\x1e" + h2 + "\x1f" + "bbbbbbb\x1f" "Empty commit\x1fnot a date\n" +
                            "\x1e" + h3 + "\x1f" + "ccccccc\x1fOdd \x1e subject\x1f with \x1f separators\x1f" +
                            "2024-05-01T08:00:00Z\n\n 1 file changed, 4 insertions(+)\n" + "\x1eshort\x1frecord\n";
    const auto commits = SessionGit::parseLog(log);
    // The fourth record has only two fields, with "short" where the hash belongs, and is dropped.
    ASSERT_EQ(commits.size(), 3u);
    EXPECT_EQ(commits[0].subject, "Fix a | b, c");
    EXPECT_EQ(commits[0].shortHash, "aaaaaaa");
    // 10:00 at +02:00 is 08:00 UTC, so the offset is applied.
    EXPECT_EQ(commits[0].date, 1714550400.0);
    EXPECT_EQ((std::array<int64_t, 3>{commits[0].files, commits[0].added, commits[0].removed}), (std::array<int64_t, 3>{3, 10, 2}));
    EXPECT_EQ(commits[1].subject, "Empty commit");
    // An unreadable date costs only the date, not the commit. A missing shortstat line leaves the
    // three counts at zero.
    EXPECT_FALSE(commits[1].date);
    EXPECT_EQ((std::array<int64_t, 3>{commits[1].files, commits[1].added, commits[1].removed}), (std::array<int64_t, 3>{0, 0, 0}));
    // Separators inside a subject stay in it.
    EXPECT_EQ(commits[2].hash, h3);
    // The date is split off at the last separator, so those before it stay in the subject. A \x1e
    // opens a new record only where a hash follows.
    EXPECT_EQ(commits[2].subject, "Odd \x1e subject\x1f with \x1f separators");
    EXPECT_EQ(commits[2].added, 4);
    // The shortstat names no deletions, which reads as zero.
    EXPECT_EQ(commits[2].removed, 0);
    EXPECT_TRUE(SessionGit::parseLog("").empty());
}

TEST(SessionGit, Evidence) {
    Script s;
    s.shell("git -C repo push origin main", "p1").result("p1", "Everything up-to-date");
    s.shell("echo git push", "p2").result("p2", "To github.com:x/y.git");
    s.shell("git commit -m 'Fix login redirect loop'", "c1").result("c1", "[main 1a2b3c4] Fix login redirect loop\n 1 file changed");
    s.shell("git  commit -am \"Broken   one\"", "c2").result("c2", "[main 9f9f9f9] x", true);
    s.shell("ls", "l").result("l", "deadbeefcafe");
    auto e = SessionGit::evidence(s.build().items);
    // The push counts although -C stands between git and push, and "Everything up-to-date" is
    // accepted as proof.
    EXPECT_TRUE(e.pushed);
    // A failed commit keeps its command, with runs of blanks reduced to one, because its message
    // may still match a commit in the log.
    EXPECT_EQ(e.commitCommands, (std::vector<std::string>{"git commit -m 'Fix login redirect loop'",
                                                           "git commit -am \"Broken one\""}));
    // Hashes are taken only from the output of commits that succeeded: 9f9f9f9 came with an error
    // and deadbeefcafe from ls.
    EXPECT_EQ(e.hashPrefixes, (std::set<std::string>{"1a2b3c4"}));

    // A push that failed, one whose output shows nothing pushed, and one that only echoes.
    for (auto [command, output, isError] : {std::tuple{"git push", "To github.com:x/y.git", true},
                                            std::tuple{"git push", "fatal: no remote", false},
                                            std::tuple{"echo git push", "Everything up-to-date", false}}) {
        Script p;
        p.shell(command, "p").result("p", output, isError);
        EXPECT_FALSE(SessionGit::evidence(p.build().items).pushed) << command << " / " << output;
    }
    // A JSON input is read for its command.
    Script j;
    j.shell("git push", "j", std::nullopt, "{\n  \"command\": \"git push origin main\"\n}")
        .result("j", "To example.org:r.git\n   1a2b3c4..5d6e7f8  main -> main");
    // Here the proof is the "To" line with the moved branch under it.
    EXPECT_TRUE(SessionGit::evidence(j.build().items).pushed);
}

TEST(SessionGit, DigestAsksGitOnlyWithEvidenceAndMatchesCommits) {
    std::vector<Call> calls;
    std::optional<std::string> top = "/repo\n";
    std::optional<std::string> log;
    // Captures top and log by reference, so changing either one below changes what "git" answers
    // next.
    SessionGit::Runner run = [&](const std::vector<std::string>& a, const std::string& f) -> std::optional<std::string> {
        calls.push_back({a, f});
        return a.front() == "rev-parse" ? top : log;
    };
    const auto s = at("/repo/sub", 1714557600, std::nullopt);  // 2024-05-01T10:00:00Z

    Script none;
    none.user("hi").shell("ls", "l").result("l", "x");
    EXPECT_FALSE(SessionGit::digest(s, none.build(), run, 1714560000));
    // Without a commit or push in the transcript, not even the top folder is asked for.
    EXPECT_TRUE(calls.empty());

    Script work;
    work.shell("git commit -m 'Fix login redirect loop'", "c1").result("c1", "[main 1a2b3c4] Fix login redirect loop");
    work.shell("git commit -m 'Tidy   the parser module'", "c2").result("c2", "error", true);
    // The hashes are 40 characters long, as parseLog expects of a record; mine is completed from
    // the seven that the commit output shows.
    const std::string mine(40, '1'), tidy(40, '3'), colleague(40, '2'), shortOne(40, '4');
    // Four candidates inside the window. The first matches by its hash prefix and the third by the
    // message of the failed command, once its blanks are reduced. The second differs in case from
    // the session's own message and is left out. So is the subject "commit", although that word
    // stands in both commands.
    log = "\x1e" "1a2b3c4" + mine.substr(7) + "\x1f" "1a2b3c4\x1f" "Fix login redirect loop\x1f" "2024-05-01T10:05:00Z\n" +
          "\x1e" + colleague + "\x1f" "2222222\x1f" "Fix Login Redirect Loop\x1f" "2024-05-01T10:06:00Z\n" +
          "\x1e" + tidy + "\x1f" "3333333\x1fTidy the parser module\x1f" "2024-05-01T10:07:00Z\n\n 1 file changed, 2 deletions(-)\n" +
          "\x1e" + shortOne + "\x1f" "4444444\x1f" "commit\x1f" "2024-05-01T10:08:00Z\n";
    const auto d = SessionGit::digest(s, work.build(), run, 1714560000);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->commits.size(), 2u);
    EXPECT_EQ(d->commits[0].shortHash, "1a2b3c4");
    EXPECT_EQ(d->commits[1].subject, "Tidy the parser module");
    // Only the third record has a shortstat line, so the total is its two deletions.
    EXPECT_EQ(d->removed(), 2);
    EXPECT_EQ(d->branch, "main");
    EXPECT_FALSE(d->pushed);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"rev-parse", "--show-toplevel"}));
    // The first call runs in the session's folder, the second in the top folder it returned, with
    // the line break trimmed.
    EXPECT_EQ(calls[0].folder, "/repo/sub");
    // The window: a minute before the start to five minutes after "now" (no updated time).
    EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"log", "--all", "--no-merges", "--max-count=500",
                                                             "--since=2024-05-01T09:59:00Z", "--until=2024-05-01T10:45:00Z",
                                                             "--format=%x1e%H%x1f%h%x1f%s%x1f%cI", "--shortstat"}));
    EXPECT_EQ(calls[1].folder, "/repo");

    // git failing (no log) and no repository give none; an empty log with a push gives a digest.
    log.reset();
    // An unset log means that git failed; that differs from the empty log below, which is a valid
    // answer without commits.
    EXPECT_FALSE(SessionGit::digest(s, work.build(), run, 1714560000));
    top = "  \n";
    EXPECT_FALSE(SessionGit::digest(s, work.build(), run, 1714560000));
    top = "/repo";
    log = "";
    Script pushed;
    pushed.shell("git push", "p").result("p", "Everything up-to-date");
    const auto p = SessionGit::digest(s, pushed.build(), run, 1714560000);
    // The push alone is enough for a digest, even with no commits to show.
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->pushed);
    EXPECT_TRUE(p->commits.empty());
    EXPECT_FALSE(SessionGit::digest(s, work.build(), run, 1714560000));  // nothing belongs, no push
}

namespace {

// Runs real git in a scratch repository with fixed dates; user settings are kept out.
std::string git(const std::string& repo, std::vector<std::string> args, const std::string& date) {
    ChildProcess::Options o;
    o.program = "/usr/bin/git";
    o.arguments = {"-C", repo};
    o.arguments.insert(o.arguments.end(), args.begin(), args.end());
    // The list sets the whole setup by hand: HOME points into the repository, so no personal
    // configuration is found, and git gets the name and address it needs to commit. The committer
    // date matters most, since --since and --until go by it.
    o.environment = std::vector<std::string>{"GIT_CONFIG_NOSYSTEM=1", "HOME=" + repo, "PATH=/usr/bin:/bin",
                                             "GIT_AUTHOR_NAME=A", "GIT_AUTHOR_EMAIL=a@x", "GIT_COMMITTER_NAME=A",
                                             "GIT_COMMITTER_EMAIL=a@x", "GIT_AUTHOR_DATE=" + date,
                                             "GIT_COMMITTER_DATE=" + date};
    const auto r = ChildProcess::run(o);
    EXPECT_TRUE(r.succeeded()) << args.front() << ": " << r.failureText();
    return r.output;
}

}  // namespace

TEST(SessionGit, AgainstARealRepository) {
    if (::access("/usr/bin/git", X_OK) != 0) GTEST_SKIP() << "git is not installed.";
    TempDir dir;
    const std::string repo = dir.folder("repo");
    const std::string marker = dir.path() + "/external-diff-ran";
    git(repo, {"init", "-q", "-b", "main"}, "2024-05-01 10:00:00 +0000");
    dir.file("repo/a.txt", "one\ntwo\n");
    git(repo, {"add", "a.txt"}, "2024-05-01 10:01:00 +0000");
    git(repo, {"commit", "-q", "-m", "Add the first file"}, "2024-05-01 10:01:00 +0000");
    // Cuts off the line break and holds the prefix at seven characters.
    const std::string agentHash = git(repo, {"rev-parse", "--short=7", "HEAD"}, "2024-05-01 10:01:00 +0000").substr(0, 7);
    dir.file("repo/b.txt", "x\n");
    git(repo, {"add", "b.txt"}, "2024-05-01 10:02:00 +0000");
    // Lies within the same time span as the first commit, so time alone cannot tell them apart.
    git(repo, {"commit", "-q", "-m", "Colleague change"}, "2024-05-01 10:02:00 +0000");
    // A repository whose configuration names programs: reading it must start none of them.
    const std::string tool = dir.file("tool.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
    ::chmod(tool.c_str(), 0755);
    // Set after the last add and commit: with core.fsmonitor in place, those commands would start
    // the tool themselves and leave the marker.
    git(repo, {"config", "diff.external", tool}, "2024-05-01 10:00:00 +0000");
    git(repo, {"config", "core.fsmonitor", tool}, "2024-05-01 10:00:00 +0000");
    git(repo, {"config", "core.pager", tool}, "2024-05-01 10:00:00 +0000");

    Script s;
    // The message 'x' matches no subject, so the hash in the output is the only link to the
    // commit.
    s.shell("git commit -m 'x'", "c").result("c", "[main " + agentHash + "] Add the first file\n 1 file changed, 2 insertions(+)");
    // The updated time, 10:03:20, ends the window, so the zero passed as "now" plays no part.
    const auto d = SessionGit::digest(at(repo, 1714557600, 1714557800), s.build(), SessionGit::processRunner(), 0);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->commits.size(), 1u);
    EXPECT_EQ(d->commits[0].subject, "Add the first file");
    EXPECT_EQ(d->commits[0].added, 2);
    // The tool's only act is to create the marker, so a missing file shows that it never ran.
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Outside a repository, and a folder that is gone.
    EXPECT_FALSE(SessionGit::digest(at(dir.folder("plain"), 1714557600, 1714557800), s.build(), SessionGit::processRunner(), 0));
    // A folder that no longer exists gives no digest, the same as one outside a repository.
    EXPECT_FALSE(SessionGit::digest(at(dir.path() + "/gone", 1714557600, 1714557800), s.build(), SessionGit::processRunner(), 0));

    // A git that hangs is stopped at the time-out.
    const std::string hang = dir.file("hang-git", "#!/bin/sh\nexec sleep 60\n");
    ::chmod(hang.c_str(), 0755);
    // The script uses exec, so sleep takes the place of the shell and there is one process to
    // stop. After 200 milliseconds the runner returns no value instead of waiting out the minute.
    const auto runner = SessionGit::processRunner(hang, std::chrono::milliseconds(200));
    EXPECT_FALSE(runner({"rev-parse", "--show-toplevel"}, repo));
}

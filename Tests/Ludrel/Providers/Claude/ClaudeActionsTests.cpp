/*
 * Runs the actions a user can take on a Claude session (resume, rename, delete) and the readings
 * made of it (live state, written files, published pages) against real files in temporary folders.
 * Most tests build a SessionSummary by hand with `session()`, point it at a log, call the provider
 * and then check the disk or the returned value. Live state depends on the log's modification
 * time, the summary's updatedAt and `ctx.now` together, so those tests set them before asking.
 * Deletions are noted in the process-wide UserDeletions store, and the Trash is found through
 * XDG_DATA_HOME, which must be set before the delete.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Claude/ClaudeTestSupport.h"
#include "Ludrel/Model/UserDeletions.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Text.h"

namespace claude_actions_tests {

using namespace ludrel;
using namespace claudetest;

namespace {

// A temporary folder whose path holds only letters, digits and "/", so that it survives the
// project-folder encoding and back.
class PlainDir {
public:
    PlainDir() {
        std::string pattern = (fs::temp_directory_path() / "claudeplainXXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs the string's own
        // writable buffer.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~PlainDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Sets the id, the log and the cwd; a test that needs parentID, removedAt or updatedAt fills them
// in afterwards.
SessionSummary session(const std::string& nativeID, const std::string& path, std::optional<std::string> cwd = {}) {
    SessionSummary s(AgentID::claude, nativeID, StorageRef::file(path));
    s.cwd = std::move(cwd);
    return s;
}

int64_t mtimeNs(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Whole nanoseconds, so a time put back merely to the second would show as a difference.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void setMtime(const std::string& path, double secondsAgo) {
    // The offset is taken on the file clock, which need not share an epoch with system_clock; ages
    // are kept to the millisecond.
    const auto t = fs::file_time_type::clock::now() - std::chrono::milliseconds(static_cast<int64_t>(secondsAgo * 1000));
    fs::last_write_time(path, t);
}

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---------------------------------------------------------------- resume

TEST(ClaudeActions, ResumeCommandQuotesEveryPart) {
    PlainDir dir;
    const std::string cwd = dir.path() + "/x";
    fs::create_directories(cwd);
    // The log's folder is the encoded cwd, so the two agree and the command can use the cwd as it
    // stands.
    const std::string log = "/h/.claude/projects/" + ClaudeProvider::encodeProjectDir(cwd) + "/abc.jsonl";
    ClaudeProvider reader;
    EXPECT_EQ(reader.resumeCommand(session("abc", log, cwd)), "cd " + ShellQuote::quote(cwd) + " && claude --resume abc");

    // An id and a root with a quote and a semicolon: one shell word each, nothing runs.
    SessionSummary odd = session("a'b;rm -rf ~", "/h/it's; here/projects/-nowhere-at-all/x.jsonl");
    // With an account set, the expected command also names the configuration folder, which is the
    // part of the log's path before "/projects".
    odd.setAccount("1234abcd");
    // A single quote inside a quoted word is written by closing the word, adding a double-quoted
    // quote and opening it again. The search root does not exist, so no folder is found and there
    // is no cd.
    EXPECT_EQ(ClaudeProvider::resumeCommandUsing(odd, {.root = dir.path() + "/empty", .budget = 10}),
              "CLAUDE_CONFIG_DIR='/h/it'\"'\"'s; here' claude --resume 'a'\"'\"'b;rm -rf ~'");
    // An empty id still becomes a word of its own, '', so that --resume keeps its argument.
    EXPECT_EQ(ClaudeProvider::resumeCommandUsing(session("", "/no/log.jsonl", std::string("/my dir")), {}),
              "cd '/my dir' && claude --resume ''");

    // A sub-agent's log and a log already removed cannot be resumed, so both give no command,
    // though the id, log and cwd are otherwise usable.
    SessionSummary sub = session("s1/agent-7", log, cwd);
    sub.parentID = "s1";
    EXPECT_EQ(reader.resumeCommand(sub), std::nullopt);
    SessionSummary removed = session("abc", log, cwd);
    removed.removedAt = 1;
    EXPECT_EQ(reader.resumeCommand(removed), std::nullopt);
}

TEST(ClaudeActions, FindDirectoryTakesTheFirstNameInOrder) {
    PlainDir dir;
    // Encoding turns "/", "-" and "." alike into "-", so "-Users-me-my-app" fits both my/app and
    // my-app, and decoding has to search the disk.
    fs::create_directories(dir.path() + "/Users/me/my/app");
    fs::create_directories(dir.path() + "/Users/me/my-app");
    fs::create_directories(dir.path() + "/Users/me/other.app");
    const ClaudeProvider::FindOptions at{.root = dir.path()};
    // Both candidates exist; "my" sorts before "my-app", so the nested folder is reached first.
    EXPECT_EQ(ClaudeProvider::findDirectory("-Users-me-my-app", at), dir.path() + "/Users/me/my/app");
    EXPECT_EQ(ClaudeProvider::findDirectory("-Users-me-other-app", at), dir.path() + "/Users/me/other.app");
    EXPECT_EQ(ClaudeProvider::findDirectory("-Users-me-nothing", at), std::nullopt);
    // The budget limits the search: with 2 it gives up before reaching a folder that the default
    // budget finds.
    EXPECT_EQ(ClaudeProvider::findDirectory("-Users-me-my-app", {.root = dir.path(), .budget = 2}), std::nullopt);

    // A cwd that exists but does not match the log's folder is not used while the search finds one.
    SessionSummary s = session("s", "/h/.claude/projects/-Users-me-other-app/s.jsonl", dir.path());
    EXPECT_EQ(ClaudeProvider::resumeDirectory(s, at), dir.path() + "/Users/me/other.app");
    // Nothing on disk matches this log's folder, so the existing cwd is the fallback. Without a
    // cwd, the next case drops the cd altogether.
    SessionSummary lost = session("s", "/h/.claude/projects/-Users-me-gone/s.jsonl", dir.path());
    EXPECT_EQ(ClaudeProvider::resumeDirectory(lost, at), dir.path());
    EXPECT_EQ(ClaudeProvider::resumeCommandUsing(session("s", "/h/.claude/projects/-Users-me-gone/s.jsonl"), at),
              "claude --resume s");
    EXPECT_EQ(ClaudeProvider::encodeProjectDir("/Users/me/my_app.beta"), "-Users-me-my-app-beta");
    // One dash stands for one character, not one byte: the two-byte é, the slash and the four-byte
    // emoji give three dashes.
    EXPECT_EQ(ClaudeProvider::encodeProjectDir("/h/caf\xc3\xa9/\xf0\x9f\x98\x80"), "-h-caf---");
}

// ---------------------------------------------------------------- rename

TEST(ClaudeActions, RenameAppendsBothRecordsInOneWriteAndKeepsTheTime) {
    FixtureHome home;
    const std::string log = home.log(kSessionD);  // ends without a line feed
    // Time and bytes are taken before the first call, because the checks below compare against the
    // untouched log.
    const int64_t before = mtimeNs(log);
    const std::string bytesBefore = readText(log);
    ClaudeProvider reader;
    SessionSummary s = session(kSessionD, log);
    // The inner catch checks the message and rethrows, which lets EXPECT_THROW check the type as
    // well.
    EXPECT_THROW(
        {
            try {
                reader.rename(s, " \n\t ", home.context());
            } catch (const ProviderError& e) {
                EXPECT_STREQ(e.what(), "Name can't be empty.");
                throw;
            }
        },
        ProviderError);
    // The name is checked before the log is touched, so a refused rename leaves the bytes as they
    // were.
    EXPECT_EQ(readText(log), bytesBefore);

    reader.rename(s, "  Release notes/v2  ", home.context());
    // Renaming is not activity: the log gets its old modification time back, since live state is
    // judged by that time.
    EXPECT_EQ(mtimeNs(log), before);
    const std::string after = readText(log);
    // The old content must remain as an unchanged prefix; if it does not, the suffix compared next
    // means nothing, hence the ASSERT.
    ASSERT_EQ(after.substr(0, bytesBefore.size()), bytesBefore);
    // The leading line feed ends the log's last line, which had none; otherwise the title record
    // would be glued to it and both would be unreadable. The name is trimmed at its ends, while
    // its inner space and slash stay.
    EXPECT_EQ(after.substr(bytesBefore.size()),
              "\n{\"customTitle\":\"Release notes/v2\",\"sessionId\":\"" + kSessionD + "\",\"type\":\"custom-title\"}\n"
              "{\"agentName\":\"Release notes/v2\",\"sessionId\":\"" + kSessionD + "\",\"type\":\"agent-name\"}\n");
    // Reading the log back closes the loop: the appended record must be what the parser takes as
    // the title.
    auto summary = ClaudeProvider::parse(log, "fp", nullptr).source->summaries.at(0);
    EXPECT_EQ(summary.title, "Release notes/v2");
    EXPECT_EQ(summary.titleSource, TitleSource::custom);
}

// Claude Code keeps appending while the user renames: no line of either writer is broken.
TEST(ClaudeActions, RenameBesideAConcurrentWriter) {
    TempDir dir;
    const std::string log = dir.path() + "/s.jsonl";
    writeFile(log, R"({"type":"user","message":{"content":"start"}})" "\n");
    std::atomic<bool> stop{false};
    std::thread agent([&] {
        // Long lines make a rename that lands inside one easy to notice.
        const std::string line = R"({"type":"assistant","message":{"content":")" + std::string(3000, 'z') + "\"}}\n";
        // Bounded: a rename reads the log, so on a slow machine an unbounded writer outgrows the disk.
        size_t written = 0;
        // The cap is 32 MiB, about 11,000 of these lines of roughly 3 KB.
        while (!stop && written < (size_t(32) << 20)) {
            written += line.size();
            // O_APPEND makes the kernel place a write at the file's current end, so a line written
            // after a rename lands behind its records instead of over them.
            const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
            if (fd < 0) break;
            (void)!::write(fd, line.data(), line.size());
            ::close(fd);
        }
    });
    ClaudeProvider reader;
    for (int i = 0; i < 20; ++i) reader.rename(session("s", log), "Name " + std::to_string(i), {});
    // The flag must be set before the join, or the writer runs on to its cap; the join must come
    // before the reading, so that the log no longer grows.
    stop = true;
    agent.join();
    int titles = 0, names = 0;
    std::string previousType;
    JSONL::forEachLine(log, 0, [&](std::string_view line) {
        auto o = JSONL::object(line);
        EXPECT_TRUE(o.has_value()) << line.substr(0, 80);
        // A broken line is reported above and then skipped; returning true goes on to the next
        // line.
        if (!o) return true;
        const std::string type = o->str("type").value_or("");
        if (type == "custom-title") ++titles;
        if (type == "agent-name") {
            ++names;
            // The pair must be adjacent. Had the rename used two writes, an "assistant" line could
            // slip between them and previousType would show it.
            EXPECT_EQ(previousType, "custom-title");
        }
        previousType = type;
        return true;
    });
    EXPECT_EQ(titles, 20);
    EXPECT_EQ(names, 20);
}

// ---------------------------------------------------------------- delete

TEST(ClaudeActions, DeleteMovesTheFilesToTheTrashAndRecordsOnlyAfter) {
    FixtureHome home;
    // Sends the Trash into the fixture's folder, away from the real one of whoever runs the tests.
    ScopedEnv data("XDG_DATA_HOME", home.base() + "/data");
    fs::create_directories(home.base() + "/data");
    ClaudeProvider reader;
    const std::string trashFiles = home.base() + "/data/Trash/files";

    // A top-level session: its log and its folder of sub-agent logs.
    const std::string log = home.log(kSessionA);
    reader.delete_(session(kSessionA, log), home.context());
    EXPECT_FALSE(fs::exists(log));
    EXPECT_FALSE(fs::exists(home.projects() + "/" + kSessionA));
    EXPECT_TRUE(fs::exists(trashFiles + "/" + kSessionA + ".jsonl"));
    EXPECT_TRUE(fs::exists(trashFiles + "/" + kSessionA + "/subagents/agent-a1b2c3d.jsonl"));
    // The deletion is recorded under the log's path, not the session's id.
    EXPECT_TRUE(UserDeletions::shared().contains(log));

    // Gone since the last scan.
    try {
        reader.delete_(session(kSessionA, log), home.context());
        // Reached when the second delete returns normally, which would hide the missing file from
        // the user.
        ADD_FAILURE() << "expected a failure";
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.kind(), ProviderError::Kind::notFound);
        EXPECT_STREQ(e.what(), "Session file is already gone.");
    }

    // Purged by Claude Code: only recorded.
    SessionSummary purged = session("p", home.projects() + "/purged.jsonl");
    // removedAt is what separates this case from the one above: a missing log that was already
    // known to be removed is no error.
    purged.removedAt = 5;
    reader.delete_(purged, home.context());
    EXPECT_TRUE(UserDeletions::shared().contains(home.projects() + "/purged.jsonl"));

    // A log named ".jsonl": the project folder it would point at stays.
    writeFile(home.projects() + "/.jsonl", "{}\n");
    // Without its extension this log's name is empty, so the folder of sub-agent logs beside it
    // would resolve to the project folder itself, with the other sessions in it. Session B's log
    // shows that the folder stayed.
    reader.delete_(session("", home.projects() + "/.jsonl"), home.context());
    EXPECT_TRUE(fs::exists(home.log(kSessionB)));

    // A sub-agent: its own log only.
    const std::string parentFolder = home.projects() + "/" + kSessionC;
    writeFile(parentFolder + "/subagents/agent-1.jsonl", "{}\n");
    SessionSummary sub = session(kSessionC + "/agent-1", parentFolder + "/subagents/agent-1.jsonl");
    sub.parentID = kSessionC;
    reader.delete_(sub, home.context());
    // The enclosing folder and the parent's log outlive the sub-agent, as other logs may sit
    // beside it.
    EXPECT_TRUE(fs::exists(parentFolder + "/subagents"));
    EXPECT_TRUE(fs::exists(home.log(kSessionC)));

    // The Trash refuses: the error comes back and nothing is recorded.
    writeFile(home.base() + "/not-a-folder", "x");
    // The data folder now lies below a regular file, so no Trash can be created there. This guard
    // is destroyed before `data`, so the variable is restored in the right order.
    ScopedEnv broken("XDG_DATA_HOME", home.base() + "/not-a-folder");
    EXPECT_ANY_THROW(reader.delete_(session(kSessionE, home.log(kSessionE)), home.context()));
    EXPECT_TRUE(fs::exists(home.log(kSessionE)));
    // Recording comes after the move. In the other order a failed delete would leave a session
    // marked as deleted with its log still in place.
    EXPECT_FALSE(UserDeletions::shared().contains(home.log(kSessionE)));
}

// ---------------------------------------------------------------- live state

TEST(ClaudeLive, RegistryAndLogTimes) {
    FixtureHome home;
    const std::string sessions = home.home() + "/.claude/sessions";
    // The test's own process serves as one that is surely alive.
    const int32_t me = static_cast<int32_t>(::getpid());
    auto registry = [&](const std::string& name, const std::string& json) { writeFile(sessions + "/" + name, json); };
    ProviderContext ctx = home.context();
    // Log ages are measured from the real clock, so the context has to use it too.
    ctx.now = nowSeconds();
    ClaudeProvider reader;

    // Gives the state of a session whose registry entry is the sole one, with the log's time and
    // updatedAt aged alike so that they cannot disagree. No value means that the session is not
    // live.
    auto stateOf = [&](const std::string& id, double logAge, const std::string& status) -> std::optional<LiveState> {
        fs::remove_all(sessions);
        // The pid is written as a JSON string here and as a number in the entries further down;
        // both forms must be read.
        registry("1.json", R"({"sessionId":")" + id + R"(","pid":")" + std::to_string(me) + R"(")" + status + "}");
        setMtime(home.log(id), logAge);
        SessionSummary s = session(id, home.log(id));
        s.updatedAt = ctx.now - logAge;
        // With an empty snapshot there is nothing to check the process's name against, so the test
        // runner passes for the agent.
        auto states = reader.liveStates({s}, ctx, ProcessSnapshot::empty());
        if (!states.count(s.id())) return std::nullopt;
        return states.at(s.id());
    };
    // A log written 10 seconds ago means running, whatever the status says. Once the log is quiet,
    // "busy" means waiting, while "idle" or no status means open.
    EXPECT_EQ(stateOf(kSessionB, 10, R"(,"status":"busy")"), LiveState::running);
    EXPECT_EQ(stateOf(kSessionB, 600, R"(,"status":"busy")"), LiveState::waiting);
    EXPECT_EQ(stateOf(kSessionB, 86400, R"(,"status":"busy")"), LiveState::waiting);
    EXPECT_EQ(stateOf(kSessionB, 10, R"(,"status":"idle")"), LiveState::running);
    EXPECT_EQ(stateOf(kSessionB, 86400, R"(,"status":"idle")"), LiveState::open);
    EXPECT_EQ(stateOf(kSessionB, 86400, ""), LiveState::open);

    // Entries that do not count.
    fs::remove_all(sessions);
    registry("a.json", R"({"sessionId":"x","pid":0})");
    registry("b.json", R"({"sessionId":"y","pid":-4})");
    // 4294967297 is 2^32 + 1: cut to 32 bits it would become 1, the id of a real process, so the
    // range must be checked before narrowing.
    registry("c.json", R"({"sessionId":"z","pid":4294967297})");
    registry("d.json", R"([1,2])");
    registry("e.json", R"({"pid":1})");
    registry("f.txt", R"({"sessionId":"w","pid":)" + std::to_string(me) + "}");
    // statusUpdatedAt is preferred to updatedAt and is given in milliseconds here: 1751364000000
    // becomes 1751364000 seconds. The next entry is already in seconds and stays as it is.
    registry("g.json", R"({"sessionId":"t","pid":)" + std::to_string(me) +
                           R"(,"statusUpdatedAt":1751364000000,"updatedAt":1})");
    registry("h.json", R"({"sessionId":"u","pid":)" + std::to_string(me) + R"(,"updatedAt":1751364000})");
    auto entries = ClaudeProvider::liveRegistry(ctx);
    // Just "t" and "u" count. The others have an impossible pid, no object, no sessionId or a name
    // that does not end in .json.
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("t").updatedAt, 1751364000.0);
    EXPECT_EQ(entries.at("u").updatedAt, 1751364000.0);
}

// A running process named like the agent: the folder's newest session is open; a registry file of
// a process that is not Claude Code (a reused id) counts for nothing once a snapshot was taken.
// Claude Code writes a few untimed records as it exits (its last prompt, its route, its cost
// state); the session read to its end with those records is not at work again, while any record
// not yet read, or a timed one, is.
TEST(ClaudeLive, RecordsWrittenOnExitAreNoWork) {
    TempDir dir;
    const std::string log = dir.path() + "/-home-dev-proj/0b6c1f4e-57a4-4e2d-9a51-4a3e0f1c9d21.jsonl";
    fs::create_directories(dir.path() + "/-home-dev-proj");
    const double now = nowSeconds();
    auto at = [](double t) { return isoSecondUTC(t); };
    const std::string sid = R"("sessionId":"0b6c1f4e-57a4-4e2d-9a51-4a3e0f1c9d21")";
    // The conversation ended 290 seconds before `now`, so by its timed records alone the session
    // is quiet.
    const std::string base = std::string(R"({"type":"user","uuid":"u1","timestamp":")") + at(now - 300) + R"(",)" + sid +
                       R"(,"cwd":"/home/dev/proj","message":{"role":"user","content":"Say goodbye."}})" "\n" +
                       R"({"type":"assistant","uuid":"a1","parentUuid":"u1","timestamp":")" + at(now - 290) + R"(",)" + sid +
                       R"(,"message":{"id":"m1","role":"assistant","model":"claude-sonnet-4-5-20250929","content":[{"type":"text","text":"Goodbye!"}],"usage":{"input_tokens":10,"output_tokens":5}}})" "\n";
    ClaudeProvider reader;
    ProviderContext ctx;
    ctx.now = now;
    // `read` is appended and read by a rescan; `unread` appended after it, not yet read.
    auto stateAfter = [&](const std::string& read, const std::string& unread) -> std::optional<LiveState> {
        writeFile(log, read, true);
        // A fresh modification time on purpose: judged by that alone, the session would look at
        // work in all the cases.
        setMtime(log, 1);
        FileScanner::ParseOutcome outcome = ClaudeProvider::parse(log, "fp", nullptr);
        EXPECT_TRUE(outcome.source && !outcome.source->summaries.empty());
        if (!outcome.source || outcome.source->summaries.empty()) return std::nullopt;
        SessionSummary s = outcome.source->summaries.front();
        // Appended after the parse, so the summary does not cover these bytes and liveStates has
        // to look at them itself. Swapping the two steps would turn the unread cases into read
        // ones.
        writeFile(log, unread, true);
        auto states = reader.liveStates({s}, ctx, ProcessSnapshot::empty());
        auto it = states.find(s.id());
        return it == states.end() ? std::nullopt : std::optional<LiveState>(it->second);
    };
    // None of these records has a timestamp. The blank line between them must not count as work
    // either.
    const std::string exitRecords =
        R"({"type":"last-prompt","lastPrompt":"Say goodbye.","leafUuid":"a1",)" + sid + "}\n" +
        R"({"type":"api-request-route","provider":"customEndpoint","credential":"key",)" + sid + "}\n\n" +
        R"({"type":"cost-state",)" + sid + R"(,"totalCostUSD":0.01,"totalDuration":1434})" "\n";
    const std::string reply = R"({"type":"user","uuid":"u2","parentUuid":"a1","timestamp":")" + at(now - 2) + R"(",)" + sid +
                              R"(,"message":{"role":"user","content":"One more thing."}})" "\n";
    const struct {
        const char* what;
        std::string read, unread;
        std::optional<LiveState> state;
    } cases[] = {
        {"exit records read by a rescan", exitRecords, "", std::nullopt},
        {"exit records written, no rescan yet", "", exitRecords, std::nullopt},
        {"a record still being written", "", R"({"type":"cost-state",)", LiveState::running},
        {"a line that is no record", "", "not json\n", LiveState::running},
        {"a timed record not read yet", "", reply, LiveState::running},
        {"a timed record read", reply, "", LiveState::running},
    };
    for (const auto& c : cases) {
        // Starts again from the bare conversation, so that records of the previous case do not
        // carry over.
        writeFile(log, base);
        EXPECT_EQ(stateAfter(c.read, c.unread), c.state) << c.what;
    }
}

TEST(ClaudeLive, RunningClaudeProcessFromTheSnapshot) {
    FixtureHome home;
    PlainDir work;
    const std::string bin = work.path() + "/bin/claude";
    fs::create_directories(work.path() + "/bin");
    // A copy of sleep under the agent's name gives a harmless process that a search by name will
    // find.
    fs::copy_file("/bin/sleep", bin);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The process's working folder is what ties it to a session's cwd, so it is set before the
        // exec.
        if (::chdir(work.path().c_str()) != 0) _exit(1);
        ::execl(bin.c_str(), "claude", "30", static_cast<char*>(nullptr));
        // _exit skips the destructors and exit handlers inherited from the test; a normal return
        // would run the rest of the test twice and remove the parent's folders.
        _exit(1);
    }
    // Kills and collects the child on every way out, including the return made by a failed ASSERT.
    // Declared after `work`, it is destroyed first, so the process is gone before its folder is
    // removed.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{child};

    ProcessSnapshot snapshot;
    // fork returns before the child has become "claude", so the snapshot is retaken for up to 100
    // x 20 ms, about two seconds plus the snapshots themselves.
    for (int i = 0; i < 100; ++i) {
        snapshot = ProcessProbe::snapshot();
        if (!snapshot.processesFor(AgentID::claude).empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool found = false;
    // The machine may be running a real agent as well, so the child is looked for by its pid.
    for (const AgentProcess& p : snapshot.processesFor(AgentID::claude)) found = found || p.pid == child;
    ASSERT_TRUE(found);

    ProviderContext ctx = home.context();
    ctx.now = nowSeconds();
    SessionSummary s = session(kSessionB, home.log(kSessionB), work.path());
    // A day-old log rules out activity; what makes the session open is the process working in its
    // folder.
    s.updatedAt = ctx.now - 86400;
    setMtime(home.log(kSessionB), 86400);
    ClaudeProvider reader;
    EXPECT_EQ(reader.liveStates({s}, ctx, snapshot).at(s.id()), LiveState::open);

    // No process runs in this session's folder, so its state has to come from the registry entry
    // naming the child.
    SessionSummary other = session(kSessionC, home.log(kSessionC), "/elsewhere");
    setMtime(home.log(kSessionC), 86400);
    const std::string sessions = home.home() + "/.claude/sessions";
    writeFile(sessions + "/1.json", R"({"sessionId":")" + kSessionC + R"(","pid":)" + std::to_string(child) + R"(,"status":"busy"})");
    // This entry claims "busy" with the pid of the test runner. Were it believed, the session
    // would be waiting instead of open.
    writeFile(sessions + "/2.json", R"({"sessionId":")" + kSessionB + R"(","pid":)" + std::to_string(::getpid()) + R"(,"status":"busy"})");
    auto states = reader.liveStates({s, other}, ctx, snapshot);
    EXPECT_EQ(states.at(other.id()), LiveState::waiting);  // busy Claude Code process
    EXPECT_EQ(states.at(s.id()), LiveState::open);         // the test runner is no Claude Code
}

// ---------------------------------------------------------------- written files and pages

TEST(ClaudeArtifacts, FilesAndPagesFromTheToolCalls) {
    FixtureHome home;
    ClaudeProvider reader;
    ArtifactReport fixture = reader.artifacts(session(kSessionA, home.log(kSessionA)), home.context());
    ASSERT_EQ(fixture.artifacts.size(), 1u);
    EXPECT_EQ(fixture.artifacts[0].path, "/home/dev/proj/hello.py");
    EXPECT_EQ(fixture.artifacts[0].writes, 1);
    EXPECT_EQ(fixture.artifacts[0].content, std::optional<std::string>("print('hello')\n"));
    ASSERT_EQ(fixture.artifacts[0].hunks.size(), 1u);
    EXPECT_EQ(fixture.artifacts[0].hunks[0].new_, "hello world");

    TempDir dir;
    const std::string log = dir.path() + "/s.jsonl";
    // Makes one log line. `input` is pasted in as raw JSON, so a malformed text spoils the whole
    // line.
    auto call = [](const std::string& id, const std::string& name, const std::string& input) {
        return R"({"type":"assistant","timestamp":"2025-07-01T10:00:00Z","message":{"content":[{"type":"tool_use","id":")" + id +
               R"(","name":")" + name + R"(","input":)" + input + "}]}}\n";
    };
    // The answer to the call with the same id; `r` goes in raw as well and holds the published
    // page's url.
    auto result = [](const std::string& id, bool error, const std::string& r) {
        return R"({"type":"user","timestamp":"2025-07-01T10:00:01Z","message":{"content":[{"type":"tool_result","tool_use_id":")" + id +
               R"(","is_error":)" + (error ? "true" : "false") + R"(}]},"toolUseResult":)" + r + "}\n";
    };
    std::string bytes;
    // A path of blanks names no file, so this edit must leave no artifact.
    bytes += call("1", "Edit", R"({"file_path":"   ","old_string":"a","new_string":"b"})");
    // A write without content still counts as one write, with its content unknown rather than
    // empty.
    bytes += call("2", "Write", R"({"file_path":"/home/me/w.txt"})");
    // Deleting a cell turns the change round: the text in new_source becomes the old side and the
    // new side is empty. The mode is recognised in capitals too.
    bytes += call("3", "NotebookEdit", R"({"notebook_path":"/home/me/n.ipynb","edit_mode":"DELETE","old_string":"","new_source":"cell"})");
    // An inserted cell replaces nothing, so the given old_string "x" is dropped.
    bytes += call("4", "NotebookEdit", R"({"notebook_path":"/home/me/m.ipynb","edit_mode":"insert","old_string":"x","new_string":"y"})");
    // Three hunks from four entries: "junk" is skipped, while the edit without a new_string is
    // kept.
    bytes += call("5", "MultiEdit", R"({"file_path":"/home/me/multi.c","edits":[{"old_string":"1","new_string":"2"},"junk",{"old_string":"3","new_string":"4"},{"old_string":"5"}]})");
    // The same page is published twice. The first attempt has a url but failed, so the second
    // one's url is the one reported.
    bytes += call("6", "Artifact", R"({"action":"publish","title":"Deck"})");
    bytes += result("6", true, R"({"url":"https://x/failed"})");
    bytes += call("7", "Artifact", R"({"action":"publish","title":"Deck"})");
    bytes += result("7", false, R"({"url":"https://x/deck","artifact_id":"a7"})");
    // An unreadable line is passed over, and the reading goes on.
    bytes += R"(not json)" "\n";
    bytes += call("8", "Read", R"({"file_path":"/home/me/last.c"})");
    // The last line must be read without its line feed; as a Read call it adds no written file.
    bytes.pop_back();  // no final line feed
    writeFile(log, bytes);
    ArtifactReport r = reader.artifacts(session("s", log), {});
    std::map<std::string, Artifact> byPath;
    for (const Artifact& a : r.artifacts) byPath[a.path] = a;
    // The two notebooks, w.txt and multi.c; the blank path and the file that was read are absent.
    EXPECT_EQ(byPath.size(), 4u);
    ASSERT_TRUE(byPath.count("/home/me/w.txt"));
    EXPECT_EQ(byPath["/home/me/w.txt"].writes, 1);
    EXPECT_EQ(byPath["/home/me/w.txt"].content, std::nullopt);
    ASSERT_EQ(byPath["/home/me/n.ipynb"].hunks.size(), 1u);
    EXPECT_EQ(byPath["/home/me/n.ipynb"].hunks[0].old, "cell");
    EXPECT_EQ(byPath["/home/me/n.ipynb"].hunks[0].new_, "");
    EXPECT_EQ(byPath["/home/me/m.ipynb"].hunks.at(0).old, "");
    EXPECT_EQ(byPath["/home/me/multi.c"].hunks.size(), 3u);
    ASSERT_EQ(r.hosted.size(), 1u);
    EXPECT_EQ(r.hosted[0].url, "https://x/deck");

    // A log that cannot be opened surfaces as a system error, not as a report without files.
    EXPECT_THROW(reader.artifacts(session("s", dir.path() + "/missing.jsonl"), {}), std::system_error);
}

}  // namespace claude_actions_tests

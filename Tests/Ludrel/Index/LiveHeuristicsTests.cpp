/*
 * Checks how LiveHeuristics::byMtime turns session ages, pending tool calls and a process snapshot
 * into live states. Rows state ages, Fixture turns them into times before the fixed kNow, and
 * judge runs the rule with a last-write function that answers from the rows. Results are maps
 * keyed like "claude:at60", and a session with no state is simply missing from the map. The last
 * test uses real files with set modification times instead.
 */
#include "Ludrel/Index/LiveHeuristics.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace live_heuristics_tests {

namespace fs = std::filesystem;
using namespace ludrel;

namespace {

constexpr double kNow = 1'750'000'000.0;

// Ages count backwards: 60.0 becomes kNow - 60, and a negative age such as -3600.0 lies an hour in
// the future.
struct Row {
    std::string native;
    std::optional<std::string> cwd;
    std::optional<double> updatedAt;  // seconds before kNow
    std::optional<double> written;    // seconds before kNow; absent: the last-write function says none
    bool pending = false;
};

// Sessions from rows, and a last-write function that answers from the rows and counts its calls.
struct Fixture {
    SessionList sessions;
    std::vector<std::optional<double>> writes;  // by position in `sessions`
    int calls = 0;

    explicit Fixture(const std::vector<Row>& rows) {
        for (const auto& r : rows) {
            // The path is made up, since judge supplies the write times and no file has to exist.
            SessionSummary s(AgentID::claude, r.native, StorageRef::file("/nowhere/" + r.native + ".jsonl"));
            s.cwd = r.cwd;
            if (r.updatedAt) s.updatedAt = kNow - *r.updatedAt;
            s.pendingToolCall = r.pending;
            writes.push_back(r.written ? std::optional<double>(kNow - *r.written) : std::nullopt);
            sessions.push_back(s);
        }
    }

    std::map<std::string, LiveState> judge(const ProcessSnapshot& snap, AgentID agent = AgentID::claude) {
        return LiveHeuristics::byMtime(sessions, kNow, snap, agent, [this](const SessionSummary& s) {
            ++calls;
            // The session is found by address, not by id, because ids may repeat among the rows.
            // The rule therefore has to pass on references to the elements of `sessions`; a copy
            // would end in the throw below.
            for (size_t i = 0; i < sessions.size(); ++i)
                if (&sessions[i] == &s) return writes[i];
            throw std::logic_error("not a session of the fixture");
        });
    }
};

ProcessSnapshot running(std::vector<std::pair<AgentID, std::optional<std::string>>> procs) {
    std::vector<AgentProcess> list;
    int32_t pid = 100;
    for (auto& [agent, cwd] : procs) list.push_back(AgentProcess{pid++, agent, "/bin/x", {}, cwd, kNow - 5});
    return ProcessSnapshot(std::move(list), kNow);
}

TEST(LiveHeuristics, AgeWindows) {
    Fixture f({
        {"at60", std::nullopt, 500, 60.0},
        {"at60.5", std::nullopt, 500, 60.5},
        {"wait1200", std::nullopt, 500, 1200.0, true},
        {"wait1201", std::nullopt, 500, 1201.0, true},
        {"pending30", std::nullopt, 500, 30.0, true},
        {"skew", std::nullopt, 500, -3600.0},
        {"fallbackUpdated", std::nullopt, 10, std::nullopt},
        {"nothingKnown", std::nullopt, std::nullopt, std::nullopt, true},
    });
    auto got = f.judge(ProcessSnapshot::empty());
    // Both limits are inclusive: a write 60 s old is running and 60.5 s is not, while a pending
    // call is waiting at 1200 s and gone at 1201 s. Running is decided first, so pending30 is not
    // waiting. Without a write time updatedAt stands in (10 s, running); with neither, even a
    // pending call gives no state.
    const std::map<std::string, LiveState> expected = {
        {"claude:at60", LiveState::running},       {"claude:wait1200", LiveState::waiting},
        {"claude:pending30", LiveState::running},  {"claude:skew", LiveState::running},
        {"claude:fallbackUpdated", LiveState::running},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(f.calls, 8) << "the last-write function runs once per session";
}

TEST(LiveHeuristics, NewestSessionOfALiveFolderIsOpen) {
    Fixture f({
        {"old", "/home/u/p", 7 * 86400.0, 7 * 86400.0},
        {"newest", "/home/u/p/", 3 * 86400.0, 3 * 86400.0},
        {"tieFirst", "/private/tmp/work/", 5000, 5000},
        {"tieSecond", "/tmp/work", 5000, 5000},
        {"elsewhere", "/home/u/other", 5000, 5000},
        {"noCwd", std::nullopt, 1, 5000},
        // Written recently by file time but older by updatedAt: not the newest of its folder,
        // yet running by its last write.
        {"olderButWritten", "/home/u/q", 9000, 10},
        {"newerQuiet", "/home/u/q", 8000, 8000},
    });
    auto snap = running({{AgentID::claude, "/home/u/p"},
                         {AgentID::claude, "/tmp/work/"},
                         {AgentID::claude, "/home/u/q"},
                         {AgentID::claude, std::nullopt},
                         {AgentID::codex, "/home/u/other"}});
    auto got = f.judge(snap);
    // Folders are compared in normalized form, so "/private/tmp/work/" and "/tmp/work" are one
    // folder, and on equal updatedAt the earlier session wins. "elsewhere" has only a codex
    // process in its folder. "noCwd" matches no process, and its write 5000 s ago outweighs its
    // updatedAt of 1 s, so it is not running either.
    const std::map<std::string, LiveState> expected = {
        {"claude:newest", LiveState::open},
        {"claude:tieFirst", LiveState::open},
        {"claude:olderButWritten", LiveState::running},
        {"claude:newerQuiet", LiveState::open},
    };
    EXPECT_EQ(got, expected);

    // Another agent's processes, or none with a folder, open nothing.
    EXPECT_TRUE(f.judge(snap, AgentID::gemini).count("claude:olderButWritten"));
    // The one entry left is running by its write 10 s ago, which needs no process at all.
    EXPECT_EQ(f.judge(snap, AgentID::gemini).size(), 1u);
    EXPECT_EQ(f.judge(running({{AgentID::claude, std::nullopt}})).size(), 1u);
    EXPECT_TRUE(LiveHeuristics::byMtime({}, kNow, snap, AgentID::claude).empty());
}

TEST(LiveHeuristics, DuplicateIdTakesTheLaterEntry) {
    Fixture f({
        {"dup", std::nullopt, 500, 10},
        {"dup", std::nullopt, 500, 900, true},
        {"dup2", std::nullopt, 500, 10},
        {"dup2", std::nullopt, 500, 5000},
    });
    auto got = f.judge(ProcessSnapshot::empty());
    // The first "dup" alone would be running at 10 s; the second, pending at 900 s, replaces that
    // with waiting.
    EXPECT_EQ(got.at("claude:dup"), LiveState::waiting);
    EXPECT_EQ(got.at("claude:dup2"), LiveState::running) << "a later occurrence without an entry changes nothing";
}

TEST(LiveHeuristics, LastWriteFromFiles) {
    char tmpl[] = "/tmp/ludrel-live-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    // The time is set after the temporary stream has closed, as a later write would move it again.
    auto touch = [&](const fs::path& p, const std::string& content, time_t sec, long nsec) {
        std::ofstream(p) << content;
        struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    };
    touch(dir / "s.jsonl", "{}", 1'700'000'000, 123'987'654);
    touch(dir / "db", "x", 1'700'000'000, 0);
    touch(dir / "db-wal", "", 1'700'000'500, 0);
    touch(dir / "db2", "x", 1'700'000'000, 0);
    touch(dir / "db2-wal", "w", 1'700'000'500, 0);

    // The 123'987'654 ns are cut to whole milliseconds, giving .123 and not the rounded .124.
    EXPECT_DOUBLE_EQ(*LiveHeuristics::fileMtime((dir / "s.jsonl").string()), 1'700'000'000.123);
    EXPECT_FALSE(LiveHeuristics::fileMtime((dir / "missing").string()));
    SessionSummary s(AgentID::claude, "s", StorageRef::file((dir / "s.jsonl").string()));
    EXPECT_DOUBLE_EQ(*LiveHeuristics::defaultLastWrite(s), 1'700'000'000.123);
    EXPECT_DOUBLE_EQ(*LiveHeuristics::mtimeWithWal((dir / "db").string()), 1'700'000'000.0) << "an empty log is not a write";
    EXPECT_DOUBLE_EQ(*LiveHeuristics::mtimeWithWal((dir / "db2").string()), 1'700'000'500.0);

    // The default function drives the rule: the file written just now is running although its
    // recorded updatedAt is old.
    touch(dir / "s.jsonl", "{}", static_cast<time_t>(kNow) - 30, 0);
    // A day-old updatedAt alone would give no state, so the result must come from the file,
    // written 30 s before kNow.
    s.updatedAt = kNow - 86400;
    auto got = LiveHeuristics::byMtime({s}, kNow, ProcessSnapshot::empty(), AgentID::claude);
    EXPECT_EQ(got.at("claude:s"), LiveState::running);
    fs::remove_all(dir);
}

}  // namespace

}  // namespace live_heuristics_tests

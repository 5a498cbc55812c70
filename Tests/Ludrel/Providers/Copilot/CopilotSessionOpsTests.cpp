#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Copilot/CopilotCLI.h"
#include "Ludrel/Providers/Copilot/CopilotProvider.h"
#include "Ludrel/Providers/Copilot/CopilotRename.h"
#include "Ludrel/Providers/RealFiles.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/PathParts.h"

extern char** environ;

namespace copilot_session_ops_tests {

using namespace ludrel;
using ludrel::testing::ScopedEnv;
using ludrel::testing::TempDir;

namespace {

// A child process of this test that lives until the object goes.
class Child {
public:
    Child() {
        char sleepPath[] = "/bin/sleep";
        char seconds[] = "60";
        char* argv[] = {sleepPath, seconds, nullptr};
        if (::posix_spawn(&pid_, sleepPath, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

void setMtime(const std::string& path, double seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(seconds);
    times[0].tv_nsec = times[1].tv_nsec = long((seconds - double(time_t(seconds))) * 1e9);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

SessionSummary sessionAt(const std::string& path) {
    SessionSummary s(AgentID::copilot, std::string(PathParts::stem(path)), StorageRef::file(path));
    return s;
}

}  // namespace

TEST(CopilotRename, ApplySetsTheNameLines) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"id: 7\nname: old\nuser_named: false\n", "id: 7\nname: 'new'\nuser_named: true\n"},
        {"name: |\n  first\n  second\nmodel: x", "name: 'new'\nmodel: x\nuser_named: true"},
        {"id: 7\n", "id: 7\nname: 'new'\nuser_named: true\n"},
        {"", "name: 'new'\nuser_named: true\n"},
        {"name: >\n  a\n\n  b\nx: 1\n", "name: 'new'\nx: 1\nuser_named: true\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(CopilotRename::apply(c.before, "new"), c.after) << c.before;
    EXPECT_EQ(CopilotRename::apply("name: a\n", "it's done"), "name: 'it''s done'\nuser_named: true\n");
}

TEST(CopilotRename, NamesTheCLIRefuses) {
    const std::string family = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // a flag: two scalars, one character
    EXPECT_EQ(CopilotRename::check("  " + std::string(99, 'a') + family + " ").name, std::string(99, 'a') + family);
    EXPECT_EQ(CopilotRename::check(std::string(100, 'a') + family).refusal, "Name must be 100 characters or less.");
    EXPECT_EQ(CopilotRename::check(" \n\t").refusal, "Name can't be empty.");
    for (const std::string& bad : {std::string("say \"hi\""), std::string("tab\there"), std::string("zero\xE2\x80\x8Bwidth")})
        EXPECT_EQ(CopilotRename::check(bad).refusal, "Name can't contain double quotes or control characters.") << bad;
}

TEST(CopilotCLI, LiveLockOfARealChildProcess) {
    Child child;
    ASSERT_GT(child.pid(), 0);
    std::optional<double> started;
    for (int i = 0; i < 200 && !started; ++i) started = ProcessProbe::startTime(child.pid());
    ASSERT_TRUE(started);
    TempDir dir;
    const std::string lock = dir.file("inuse." + std::to_string(child.pid()) + ".lock");
    setMtime(lock, *started - 3);
    EXPECT_EQ(CopilotCLI::liveLockPid(dir.path()), child.pid());
    setMtime(lock, *started - 6);
    EXPECT_EQ(CopilotCLI::liveLockPid(dir.path()), std::nullopt);
    std::filesystem::remove(lock);

    for (const char* name : {"inuse.abc.lock", "inuse.0.lock", "inuse.-1.lock", "inuse.99999999999.lock", "inuse..lock",
                             "inuse.1x.lock", "other.1.lock"})
        dir.file(name);
    EXPECT_EQ(CopilotCLI::liveLockPid(dir.path()), std::nullopt);
    EXPECT_EQ(CopilotCLI::liveLockPid(dir.path() + "/missing"), std::nullopt);
}

TEST(CopilotProvider, RenameKeepsModeAndTimeAndShowsInTheNextScan) {
    TempDir dir;
    const std::string log = dir.file(".copilot/session-state/s1/events.jsonl",
                                     R"({"type":"user.message","data":{"content":"Fix it"},"timestamp":"2026-01-01T10:00:01Z"})"
                                     "\n");
    const std::string yaml = dir.file(".copilot/session-state/s1/workspace.yaml", "id: s1\nname: Old name\nuser_named: false\n");
    ::chmod(yaml.c_str(), 0640);
    setMtime(yaml, 1700000000.25);
    ProviderContext ctx;
    ctx.home = dir.path();
    const CopilotProvider p;
    const ScanOutput first = p.scan(ctx, {});
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : first.sources) cache.emplace(s.key, s);

    try {
        p.rename(sessionAt(log), "say \"hi\"", ctx);
        FAIL() << "a quote was accepted";
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.kind(), ProviderError::Kind::failed);
    }
    p.rename(sessionAt(log), "  New name  ", ctx);
    EXPECT_EQ(ludrel::testing::readText(yaml), "id: s1\nname: 'New name'\nuser_named: true\n");
    struct stat st {};
    ASSERT_EQ(::stat(yaml.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FileFingerprint::of(yaml)->mtimeMs, 1700000000250);

    const ScanOutput second = p.scan(ctx, cache);
    ASSERT_EQ(second.summaries().size(), 1u);
    EXPECT_EQ(second.summaries()[0].title, "New name");

    // Not a folder session of the command line: refused before anything is read.
    for (const std::string& other : {dir.file(".copilot/session-state/flat.jsonl", "{}\n"),
                                     dir.file(".config/Code/User/workspaceStorage/h/chatSessions/c.json", "{}")}) {
        try {
            p.rename(sessionAt(other), "x", ctx);
            FAIL() << other;
        } catch (const ProviderError& e) {
            EXPECT_EQ(e.kind(), ProviderError::Kind::unsupported);
            EXPECT_STREQ(e.what(), "Only Copilot CLI sessions can be renamed.");
        }
    }
}

TEST(CopilotProvider, OpenSessionsAreNeitherRenamedNorDeleted) {
    Child child;
    ASSERT_GT(child.pid(), 0);
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", dir.path() + "/data");
    const std::string log = dir.file(".copilot/session-state/s1/events.jsonl", "{}\n");
    dir.file(".copilot/session-state/s1/workspace.yaml", "name: a\n");
    const std::string lock = dir.file(".copilot/session-state/s1/inuse." + std::to_string(child.pid()) + ".lock");
    ProviderContext ctx;
    ctx.home = dir.path();
    ctx.now = 2e9;
    const CopilotProvider p;
    const SessionSummary s = sessionAt(log);
    const auto expectRefused = [&](auto&& call) {
        try {
            call();
            FAIL() << "not refused";
        } catch (const ProviderError& e) {
            EXPECT_EQ(e.kind(), ProviderError::Kind::refused) << e.what();
        }
    };
    expectRefused([&] { p.rename(s, "b", ctx); });
    expectRefused([&] { p.delete_(s, ctx); });

    SessionList list{s};
    EXPECT_EQ(p.liveStates(list, ctx, ProcessSnapshot::empty()).at(s.id()), LiveState::open);
    std::filesystem::remove(lock);
    EXPECT_FALSE(p.liveStates(list, ctx, ProcessSnapshot::empty()).contains(s.id()));

    // A single file written in the last minute is still being written.
    const std::string flat = dir.file(".copilot/session-state/f1.jsonl", "{}\n");
    ctx.now = double(FileFingerprint::of(flat)->mtimeMs) / 1000 + 10;
    expectRefused([&] { p.delete_(sessionAt(flat), ctx); });
    ctx.now += 120;
    p.delete_(sessionAt(flat), ctx);
    EXPECT_FALSE(FS::exists(flat));
    p.delete_(s, ctx);
    EXPECT_FALSE(FS::exists(dir.path() + "/.copilot/session-state/s1"));
    EXPECT_TRUE(FS::isDir(dir.path() + "/data/Trash/files/s1"));
    try {
        p.delete_(s, ctx);
        FAIL();
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.kind(), ProviderError::Kind::notFound);
    }
}

TEST(CopilotProvider, PerSessionCapabilities) {
    const CopilotProvider p;
    const AgentCapabilities all = p.descriptor().capabilities;
    EXPECT_EQ(p.sessionCapabilities(sessionAt("/h/.copilot/session-state/s/events.jsonl")), all);
    EXPECT_EQ(p.sessionCapabilities(sessionAt("/h/.copilot/history-session-state/s.jsonl")), all.subtracting(AgentCapabilities::rename));
    const AgentCapabilities editor = p.sessionCapabilities(sessionAt("/h/.config/Code/User/workspaceStorage/x/chatSessions/c.json"));
    EXPECT_FALSE(editor.contains(AgentCapabilities::rename));
    EXPECT_FALSE(editor.contains(AgentCapabilities::delete_));
    EXPECT_FALSE(editor.contains(AgentCapabilities::resume));
    EXPECT_TRUE(editor.contains(AgentCapabilities::transcript));
}

TEST(CopilotProvider, RenameAndDeleteOnACopyOfARealHome) {
    TOVARIN_NEEDS_REALFILES();
    const ludrel::testing::RealRun real("copilot", "long");
    TempDir trash;
    ScopedEnv data("XDG_DATA_HOME", trash.path());
    const CopilotProvider p;
    const ScanOutput out = p.scan(real.context(), {});
    ASSERT_EQ(out.summaries().size(), 1u);
    const SessionSummary s = out.summaries()[0];
    // The real tool leaves fork and operation locks, which are not live locks.
    p.rename(s, "Greeting files", real.context());
    const std::string folder = s.storage.path.substr(0, s.storage.path.size() - 13);
    EXPECT_NE(ludrel::testing::readText(folder + "/workspace.yaml").find("name: 'Greeting files'\nuser_named: true\n"), std::string::npos);
    p.delete_(s, real.context());
    EXPECT_FALSE(FS::exists(folder));
    EXPECT_TRUE(FS::exists(real.home() + "/.copilot/session-store.db"));
}

}  // namespace copilot_session_ops_tests

/*
 * Runs real programs and small shell scripts and compares how each run ended, what it printed and
 * which processes remain. Tests that need files make them in a TempDir; helper processes write
 * their process number to a file there, which the test reads back and hands to gone(). Runs block
 * the caller, so elapsed time is checked against limits shorter than the helpers' sleeps. Stopping
 * is state shared by the whole process, so the test that sets it must also lift it.
 */
#include "Ludrel/Util/ChildProcess.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "Ludrel/TestSupport.h"

namespace child_process_tests {

using ludrel::ChildProcess;
using ludrel::testing::TempDir;
using ludrel::testing::readText;
using namespace std::chrono_literals;

namespace {

// Whether a process is gone (or only a zombie waiting for its new parent), waiting a little for
// the kill to take effect.
bool gone(pid_t pid) {
    // At most 500 waits of 10 ms, so about five seconds before the process counts as still
    // running.
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string all;
        if (!std::getline(stat, all)) return true;
        // The command name stands in parentheses and may itself hold spaces or a closing one, so
        // the last one is sought. In "123 (sleep) Z 1" it is at index 10 and the state letter at
        // 12.
        const auto close = all.rfind(')');
        if (close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace

TEST(ChildProcess, PassesArgumentsEnvironmentAndFolderExactly) {
    TempDir dir;
    // Arguments that a shell would expand, split or run stay single, literal arguments.
    const std::vector<std::string> args = {"two words", "$(touch pwned)", "'quoted'\n\"x\"", "", ";ls"};
    // Brackets around each argument make the empty one visible as [] and show where one argument
    // ends and the next begins.
    const std::string printer = dir.script("args.sh", "for a in \"$@\"; do printf '[%s]' \"$a\"; done; pwd\n");
    ChildProcess::Options o;
    o.program = printer;
    o.arguments = args;
    o.workingDirectory = dir.folder("work dir\nwith newline");
    auto r = ChildProcess::run(o);
    ASSERT_TRUE(r.succeeded()) << r.failureText();
    EXPECT_EQ(r.output, "[two words][$(touch pwned)]['quoted'\n\"x\"][][;ls]" + o.workingDirectory + "\n");
    // Had a shell expanded the argument, touch would have made its file in the child's working
    // folder.
    EXPECT_FALSE(std::filesystem::exists(o.workingDirectory + "/pwned"));

    ChildProcess::Options e;
    e.program = "/usr/bin/env";
    // The output must be exactly these two lines, so nothing of this process's own environment may
    // reach the child.
    e.environment = std::vector<std::string>{"A=1", "B=two words"};
    r = ChildProcess::run(e);
    ASSERT_TRUE(r.succeeded());
    EXPECT_EQ(r.output, "A=1\nB=two words\n");
}

TEST(ChildProcess, WritesInputAndSeparatesOrMergesErrors) {
    ChildProcess::Options o;
    o.program = "/bin/cat";
    // A mebibyte is more than a pipe holds by default, and cat writes while it reads: input and
    // output have to move together, or both sides would wait on each other for good.
    std::string big(1 << 20, 'x');
    // Varied letters, such as 'j' at index 997, let a lost or displaced stretch show up in the
    // comparison.
    for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
    o.input = big;
    auto r = ChildProcess::run(o);
    ASSERT_TRUE(r.succeeded());
    EXPECT_EQ(r.output, big);

    // Empty input is still input: cat has to see its end at once, or it would go on waiting.
    o.input = std::string();
    r = ChildProcess::run(o);
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(r.output, "");

    o.program = "/bin/sh";
    o.input.reset();
    o.arguments = {"-c", "echo out; echo err >&2"};
    o.standardError = ChildProcess::StandardError::discard;
    EXPECT_EQ(ChildProcess::run(o).output, "out\n");
    o.standardError = ChildProcess::StandardError::merge;
    EXPECT_EQ(ChildProcess::run(o).output, "out\nerr\n");
    o.standardError = ChildProcess::StandardError::capture;
    r = ChildProcess::run(o);
    EXPECT_EQ(r.output, "out\n");
    EXPECT_EQ(r.errors, "err\n");
}

TEST(ChildProcess, ReportsHowTheChildEnded) {
    TempDir dir;
    struct Case {
        std::string program;
        std::vector<std::string> args;
        ChildProcess::End end;
        // Values that do not apply keep a neutral value: -1 for the exit code, 0 for the signal
        // and the start error.
        int exitCode, signal, startError;
    };
    const std::string plain = dir.file("not-executable", "#!/bin/sh\n");
    const std::vector<Case> cases = {
        {"/bin/sh", {"-c", "exit 3"}, ChildProcess::End::exited, 3, 0, 0},
        {"/bin/sh", {"-c", "kill -TERM $$"}, ChildProcess::End::signalled, -1, SIGTERM, 0},
        {dir.path() + "/missing", {}, ChildProcess::End::notStarted, -1, 0, ENOENT},
        {plain, {}, ChildProcess::End::notStarted, -1, 0, EACCES},
    };
    for (const auto& c : cases) {
        ChildProcess::Options o;
        o.program = c.program;
        o.arguments = c.args;
        const auto r = ChildProcess::run(o);
        SCOPED_TRACE(c.program);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(r.startError, c.startError);
        EXPECT_FALSE(r.succeeded());
        EXPECT_FALSE(r.failureText().empty());
    }
}

TEST(ChildProcess, TimeOutKillsTheWholeGroupAndLeavesNothingBehind) {
    TempDir dir;
    const std::string pids = dir.path() + "/pids";
    // A tool that never reads its input and never ends, with a helper of its own.
    const std::string stuck = dir.script("stuck.sh", "sleep 60 & echo $! > '" + pids + "'\nexec sleep 60\n");
    ChildProcess::Options o;
    o.program = stuck;
    // Nobody reads this and it does not fit in a pipe, so the time-out must also fire while input
    // is still unwritten.
    o.input = std::string(1 << 20, 'q');
    // Long enough for the script to have started its helper even on a loaded machine.
    o.timeout = 3s;
    const auto start = std::chrono::steady_clock::now();
    const auto r = ChildProcess::run(o);
    EXPECT_EQ(r.end, ChildProcess::End::timedOut);
    // Well under the 60 seconds both sleeps last, so a run that waited for them to end would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    const std::string helper = readText(pids);
    // Checked first because std::stoi throws on empty text.
    ASSERT_FALSE(helper.empty());
    EXPECT_TRUE(gone(std::stoi(helper)));
}

// The quit waits for the threads that wait for children: a child running then is killed with its
// helpers, not waited for to its time-out, and no run starts one afterwards.
TEST(ChildProcess, StopAllKillsTheRunningChildAndStartsNoMore) {
    TempDir dir;
    const std::string pids = dir.path() + "/pids";
    const std::string stuck = dir.script("stuck.sh", "sleep 600 & echo $! > '" + pids + "'\nexec sleep 600\n");
    ChildProcess::Options o;
    o.program = stuck;
    // As long as the sleeps, so within the test's time only the stop can end the run.
    o.timeout = 600s;
    // The run below blocks this thread, so the stop has to come from another one.
    std::thread quit([&] {
        // Once the script has started its helper.
        for (int i = 0; i < 3000 && readText(pids).empty(); ++i) std::this_thread::sleep_for(10ms);
        ChildProcess::stopAll();
    });
    const auto r = ChildProcess::run(o);
    quit.join();
    EXPECT_EQ(r.end, ChildProcess::End::stopped);
    const std::string helper = readText(pids);
    ASSERT_FALSE(helper.empty());
    EXPECT_TRUE(gone(std::stoi(helper)));

    const std::string ran = dir.path() + "/ran";
    o.program = dir.script("touch.sh", "touch '" + ran + "'\n");
    EXPECT_EQ(ChildProcess::run(o).end, ChildProcess::End::stopped);
    EXPECT_FALSE(std::filesystem::exists(ran));
    // Until this call further runs end as stopped, including those of later tests in the same
    // process.
    ChildProcess::allowAgain();
    EXPECT_TRUE(ChildProcess::run(o).succeeded());
    EXPECT_TRUE(std::filesystem::exists(ran));
}

TEST(ChildProcess, AGrandchildHoldingTheOutputDoesNotHoldTheCaller) {
    TempDir dir;
    const std::string pids = dir.path() + "/pids";
    // The shell ends at once, but its background sleep inherits the output pipe and keeps it open,
    // so waiting for end of file would take a minute.
    const std::string leaver = dir.script("leaver.sh", "sleep 60 & echo $! > '" + pids + "'\necho done\n");
    ChildProcess::Options o;
    o.program = leaver;
    o.timeout = 60s;
    const auto start = std::chrono::steady_clock::now();
    const auto r = ChildProcess::run(o);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // The result follows the shell's own exit, although the helper left behind is killed.
    EXPECT_TRUE(r.succeeded()) << r.failureText();
    EXPECT_EQ(r.output, "done\n");
    EXPECT_TRUE(gone(std::stoi(readText(pids))));
}

TEST(ChildProcess, ToolsThatStopReadingOrWriteTooMuch) {
    // Exits at once without reading a large input: the write ends, this process lives on.
    ChildProcess::Options o;
    o.program = "/bin/true";
    // Writing to a pipe whose reader has gone raises SIGPIPE, which by default would end the test
    // program itself.
    o.input = std::string(4 << 20, 'z');
    auto r = ChildProcess::run(o);
    EXPECT_TRUE(r.succeeded());

    // Writes without end: stopped at the cap, which is kept exactly.
    ChildProcess::Options y;
    y.program = "/usr/bin/yes";
    y.outputCap = 100'000;
    y.timeout = 60s;
    r = ChildProcess::run(y);
    EXPECT_EQ(r.end, ChildProcess::End::outputCapped);
    EXPECT_EQ(r.output.size(), 100'000u);
    EXPECT_EQ(r.output.substr(0, 4), "y\ny\n");
}

TEST(ChildProcess, DetachedProgramsRunInASessionOfTheirOwn) {
    TempDir dir;
    const std::string out = dir.path() + "/out";
    // The text goes to a temporary name and is then renamed, so the loop below cannot find the
    // file half written.
    const std::string writer = dir.script("writer.sh", "echo \"$1 $(pwd)\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"\n");
    const auto d = ChildProcess::spawnDetached(writer, {"hello world", out}, std::nullopt, dir.path());
    ASSERT_TRUE(d.started) << d.error;
    for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(readText(out), "hello world " + dir.path() + "\n");

    // A failed start still reaches the caller as an errno value, even though a detached program is
    // not waited for.
    const auto missing = ChildProcess::spawnDetached(dir.path() + "/missing", {});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.error, ENOENT);
}

}  // namespace child_process_tests

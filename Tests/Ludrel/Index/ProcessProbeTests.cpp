/*
 * Tests how processes are recognized as agents, first on made-up facts and then on real child
 * processes. The table tests feed classify, normalize, isAlive and hand-built snapshots without
 * starting anything. The live tests copy the system shell under an agent's name, start it with
 * spawn, and poll ProcessProbe::snapshot through find or absent, since a new process takes a
 * moment to show. Each child leads its own process group, which lets TearDown end it together with
 * its sleeps before the folder is removed.
 */
#include "Ludrel/Index/ProcessProbe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace ludrel;
using namespace std::chrono_literals;

namespace {

// One process as the probe would see it. `args` is handed over only if classify asks for it, and
// an empty `expected` means no agent.
struct ClassifyCase {
    const char* label;
    std::string comm;
    std::string path;
    std::vector<std::string> args;
    std::optional<AgentID> expected;
};

TEST(ProcessProbeClassify, Table) {
    // Several rows pin which fact decides. A process named "claude" whose arguments name the codex
    // package is codex, so arguments outrank the name. "q" counts only with "chat", and
    // "--cline-hub-daemon" rules cline out even under node. The build named "2.0.14" is known only
    // by its path and its first argument.
    const std::vector<ClassifyCase> cases = {
        {"native build named by version", "2.0.14", "/home/u/.local/share/claude/versions/2.0.14", {"claude"},
         AgentID::claude},
        {"node running the claude script", "node", "/usr/bin/node", {"node", "/usr/local/bin/claude"}, AgentID::claude},
        {"node running something else", "node", "/usr/bin/node", {"node", "server.js"}, std::nullopt},
        {"node that set its title", "claude", "/usr/bin/node", {"claude"}, AgentID::claude},
        {"arguments win over the name", "claude", "/usr/bin/node",
         {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js"}, AgentID::codex},
        {"claude package by argument", "node", "/usr/bin/node",
         {"node", "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"}, AgentID::claude},
        {"q chat", "q", "/usr/local/bin/q", {"q", "chat"}, AgentID::kiro},
        {"q translate", "q", "/usr/local/bin/q", {"q", "translate"}, std::nullopt},
        {"pi alone", "pi", "/usr/bin/pi", {"pi"}, std::nullopt},
        {"pi coding agent", "pi", "/usr/bin/pi", {"pi", "/x/pi-coding-agent/dist"}, AgentID::pi},
        {"cline at work", "cline", "/home/u/.npm-global/bin/cline", {"cline", "--id", "s1"}, AgentID::cline},
        {"cline's hub daemon", "cline", "/home/u/.npm-global/bin/cline", {"cline", "--cline-hub-daemon"}, std::nullopt},
        {"cline's hub daemon under node", "node", "/usr/bin/node",
         {"node", "/usr/lib/node_modules/cline/bin/cline", "--cline-hub-daemon"}, std::nullopt},
        {"kilocode", "kilocode", "/usr/bin/kilocode", {}, AgentID::kilo},
        {"cn", "cn", "/home/u/.npm-global/bin/cn", {}, AgentID::continueDev},
        {"agy", "agy", "/usr/local/bin/agy", {}, AgentID::antigravity},
        {"windows-style name", "codex.exe", "/opt/x/codex.exe", {}, AgentID::codex},
        {"python module", "python3.12", "/usr/bin/python3.12", {"python3.12", "-m", "aider.main"}, AgentID::aider},
        {"python names an agent in its second argument", "python3", "/usr/bin/python3", {"python3", "/home/u/.local/bin/goose"},
         AgentID::goose},
        {"interpreter with no arguments", "node", "/usr/bin/node", {}, std::nullopt},
        {"path fragment", "cursor", "/home/u/.local/share/cursor-agent/versions/1/cursor", {}, AgentID::cursor},
        {"linux windsurf", "windsurf", "/usr/share/windsurf/windsurf", {}, AgentID::windsurf},
        {"ordinary program", "bash", "/usr/bin/bash", {"bash"}, std::nullopt},
        {"zed has no row", "zed", "/usr/bin/zed", {"zed"}, std::nullopt},
    };
    for (const auto& c : cases) {
        ProcessProbe::Facts facts{c.comm, c.path, {}};
        int reads = 0;
        // Arguments come through a callback so that they are fetched on demand; the counter shows
        // they are fetched at most once per process.
        auto got = ProcessProbe::classify(facts, [&] {
            ++reads;
            return c.args;
        });
        EXPECT_EQ(got, c.expected) << c.label;
        EXPECT_LE(reads, 1) << c.label;
        // A match must leave the arguments in `facts`, even where the name alone would have
        // decided, as for "kilocode".
        if (got) {
            EXPECT_EQ(facts.args, c.args) << c.label;
        }
    }
    // An ordinary program's arguments are never read.
    ProcessProbe::Facts facts{"bash", "/usr/bin/bash", {}};
    // The arguments offered here name the claude package, so a read would show up in the flag
    // whatever the result.
    bool read = false;
    ProcessProbe::classify(facts, [&] {
        read = true;
        return std::vector<std::string>{"bash", "@anthropic-ai/claude-code"};
    });
    EXPECT_FALSE(read);
}

TEST(ProcessProbeClassify, MatcherTableShape) {
    const auto& m = ProcessProbe::matchers();
    // Size and positions are pinned, so adding, removing or moving a row of the matcher table
    // means updating these numbers too.
    ASSERT_EQ(m.size(), 24u);
    EXPECT_EQ(m.front().agent, AgentID::claude);
    EXPECT_EQ(m[14].agent, AgentID::kiro);
    EXPECT_EQ(m.back().agent, AgentID::windsurf);
    for (const auto& row : m) {
        EXPECT_NE(row.agent, AgentID::zed);
        EXPECT_NE(row.agent, AgentID::warp);
    }
}

TEST(ProcessProbeNormalize, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/tmp/x/", "/tmp/x"},           {"/", "/"},
        {"///", "/"},                    {"/private/tmp/a", "/tmp/a"},
        {"/private/var/folders/x", "/var/folders/x"},
        {"/private/var", "/private/var"}, {"/private/etc/a", "/private/etc/a"},
        {"", ""},                        {"relative/dir//", "relative/dir"},
    };
    // Trailing slashes go, but a path of slashes alone keeps one. "/private" is dropped before
    // "/tmp/" and "/var/" with something after them, so "/private/var" itself and "/private/etc/a"
    // stay as they are.
    for (const auto& [in, out] : cases) EXPECT_EQ(ProcessProbe::normalize(in), out) << in;
}

TEST(ProcessProbeAlive, Ids) {
    // To kill(2), zero and negative ids mean process groups, not one process, so they must be
    // turned down rather than probed.
    EXPECT_FALSE(ProcessProbe::isAlive(0));
    EXPECT_FALSE(ProcessProbe::isAlive(-5));
    EXPECT_TRUE(ProcessProbe::isAlive(getpid()));
    EXPECT_TRUE(ProcessProbe::isAlive(1));  // init: alive whoever owns it

    // Id 0 fails the static check above, so a true answer from this snapshot can only come from
    // its own list.
    ProcessSnapshot snap({AgentProcess{0, AgentID::codex, "codex", {}, std::nullopt, 1.0}}, 2.0);
    EXPECT_TRUE(snap.isAlive(0)) << "the snapshot's own entries count";
    EXPECT_FALSE(ProcessSnapshot::empty().isAlive(0));
    EXPECT_TRUE(ProcessSnapshot::empty().processes.empty());
}

TEST(ProcessSnapshotQueries, ForAgentAndLiveFolders) {
    ProcessSnapshot snap({AgentProcess{10, AgentID::claude, "/bin/claude", {}, "/private/tmp/w/", 1.0},
                          AgentProcess{11, AgentID::codex, "/bin/codex", {}, "/home/u/p", 1.0},
                          AgentProcess{12, AgentID::claude, "/bin/claude", {}, std::nullopt, 1.0},
                          AgentProcess{13, AgentID::claude, "/bin/claude", {}, "/home/u/q", 1.0}},
                         5.0);
    // The order of the snapshot is kept: ids 10, 12 and 13, with the codex process 11 left out.
    auto claude = snap.processesFor(AgentID::claude);
    ASSERT_EQ(claude.size(), 3u);
    EXPECT_EQ(claude[0].pid, 10);
    EXPECT_EQ(claude[2].pid, 13);
    // Folders come back normalized, "/private/tmp/w/" as "/tmp/w", and process 12, which has no
    // folder, adds nothing.
    EXPECT_EQ(snap.liveCwds(AgentID::claude), (std::set<std::string>{"/tmp/w", "/home/u/q"}));
    EXPECT_TRUE(snap.liveCwds(AgentID::gemini).empty());

    // Equal and hashed over all six fields.
    AgentProcess a = snap.processes[0], b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<AgentProcess>{}(a), std::hash<AgentProcess>{}(b));
    b.cwd.reset();
    EXPECT_NE(a, b);
    // Hashes of unequal values may collide in general; here the difference shows that the folder
    // goes into the hash.
    EXPECT_NE(std::hash<AgentProcess>{}(a), std::hash<AgentProcess>{}(b));
}

// Real processes: copies of the system shell under agents' names, each sleeping in a folder of
// the test's choosing.
class ProcessProbeLive : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ludrel-probe-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Links are resolved because the tests compare these paths as strings with the folders the
        // system reports, which have no links in them.
        root = fs::canonical(tmpl);
        fs::create_directories(root / "bin");
        // The blank in the name checks that folders are read whole and not split at spaces.
        fs::create_directories(root / "work one");
        fs::create_directories(root / "work two");
    }
    void TearDown() override {
        for (pid_t pid : children) {
            // The negative id signals the whole group, so the shell's running `sleep` ends too;
            // waitpid then reaps the shell.
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(root);
    }

    fs::path program(const std::string& name) {
        fs::path p = root / "bin" / name;
        // A name may be started twice, as "q" is, and copy_file fails if the target already
        // exists.
        if (!fs::exists(p)) {
            // A copy is needed, not a link: the system would report a link's target as the
            // executable.
            fs::copy_file("/bin/sh", p);
            fs::permissions(p, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        }
        return p;
    }

    // Runs `script` in a shell copied as `name`, with `extra` as further arguments, in `cwd`.
    pid_t spawn(const std::string& name, const std::string& script, const std::vector<std::string>& extra,
                const fs::path& cwd) {
        fs::path exe = program(name);
        std::vector<std::string> argv{name, "-c", script};
        // After `-c script` the shell takes further words as its positional parameters, so they
        // show in the process's arguments without changing what it runs.
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        // Everything that allocates is done before the fork; the child then makes only plain
        // system calls. `cargv` points into `argv`, which must not change from here on.
        std::string exePath = exe.string(), dir = cwd.string();
        pid_t pid = fork();
        if (pid == 0) {
            // Makes the child leader of a new group whose id is its own pid, which is what
            // `kill(-pid, ...)` relies on.
            setpgid(0, 0);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execv(exePath.c_str(), cargv.data());
            // `_exit` skips the exit handlers and the buffered output that the child inherited
            // from the test program.
            _exit(127);
        }
        children.push_back(pid);
        return pid;
    }

    // Polls snapshots until `pid` shows (or not) with the predicate satisfied.
    std::optional<AgentProcess> find(pid_t pid, const std::function<bool(const AgentProcess&)>& ok = nullptr) {
        // Up to 100 rounds with 30 ms between them, so about three seconds of waiting before
        // giving up.
        for (int i = 0; i < 100; ++i) {
            auto snap = ProcessProbe::snapshot();
            for (const auto& p : snap.processes)
                if (p.pid == pid && (!ok || ok(p))) return p;
            std::this_thread::sleep_for(30ms);
        }
        return std::nullopt;
    }

    // The reverse of find: one snapshot without the pid is enough for true, and false means it
    // stayed through all the rounds.
    bool absent(pid_t pid) {
        for (int i = 0; i < 100; ++i) {
            auto snap = ProcessProbe::snapshot();
            bool found = false;
            for (const auto& p : snap.processes) found = found || p.pid == pid;
            if (!found) return true;
            std::this_thread::sleep_for(30ms);
        }
        return false;
    }

    fs::path root;
    std::vector<pid_t> children;
};

TEST_F(ProcessProbeLive, FindsAnAgentWithItsFolderArgumentsAndStartTime) {
    double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    fs::path flag = root / "go";
    // The shell stays in "work one" until the flag file exists, so both folders can be observed in
    // turn. The closing `:` keeps `sleep` from being the last command, which a shell may run in
    // its own place, and the process would then no longer be "claude".
    std::string script = "while [ ! -e '" + flag.string() + "' ]; do sleep 0.05; done; cd '" + (root / "work two").string() +
                         "'; sleep 30; :";
    pid_t pid = spawn("claude", script, {"--resume", "abc"}, root / "work one");

    auto p = find(pid);
    ASSERT_TRUE(p) << "the probe finds the process started as claude";
    EXPECT_EQ(p->agent, AgentID::claude);
    EXPECT_EQ(p->executable, (root / "bin" / "claude").string());
    EXPECT_EQ(p->arguments, (std::vector<std::string>{"claude", "-c", script, "--resume", "abc"}));
    EXPECT_EQ(p->cwd, (root / "work one").string());
    ASSERT_TRUE(p->startedAt);
    // Boot time is kept in whole seconds, so allow for that and for a slow machine.
    EXPECT_NEAR(*p->startedAt, before, 3.0);
    // The single-process queries must agree with what the snapshot reported.
    EXPECT_EQ(ProcessProbe::cwd(pid), (root / "work one").string());
    EXPECT_EQ(ProcessProbe::arguments(pid), p->arguments);

    auto snap = ProcessProbe::snapshot();
    EXPECT_TRUE(snap.liveCwds(AgentID::claude).count((root / "work one").string()));
    EXPECT_TRUE(snap.isAlive(pid));

    // A cached process shows its new working folder; its arguments stay as first read.
    std::ofstream(flag).put('x');
    // The shell looks for the flag only every 0.05 s, so the predicate makes find wait for the new
    // folder instead of returning the first sighting.
    auto moved = find(pid, [&](const AgentProcess& q) { return q.cwd == (root / "work two").string(); });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->arguments, p->arguments);
    EXPECT_EQ(moved->startedAt, p->startedAt);

    // Once it ends it leaves the snapshot and the cache.
    kill(-pid, SIGKILL);
    // Until it is reaped, a killed child stays in the process table as a zombie and its id still
    // exists.
    waitpid(pid, nullptr, 0);
    // The id is free for reuse now, so TearDown must not signal it again.
    children.clear();
    EXPECT_TRUE(absent(pid));
    EXPECT_FALSE(ProcessProbe::isAlive(pid));
    EXPECT_FALSE(ProcessProbe::cwd(pid));
    EXPECT_TRUE(ProcessProbe::arguments(pid).empty());
}

TEST_F(ProcessProbeLive, ClassifiesInterpretersAndGenericNames) {
    pid_t node = spawn("node", "sleep 30; :", {"/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"}, root);
    // The arguments are "q", "-c", the script and "chat", so "chat" has to be recognized beyond
    // the first place after the name.
    pid_t qChat = spawn("q", "sleep 30; :", {"chat"}, root);
    pid_t qOther = spawn("q", "sleep 30; :", {"translate"}, root);
    pid_t codex = spawn("codex.exe", "sleep 30; :", {}, root / "work two");

    auto n = find(node);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->agent, AgentID::claude);
    auto q = find(qChat);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->agent, AgentID::kiro);
    auto c = find(codex);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->agent, AgentID::codex);
    EXPECT_EQ(c->cwd, (root / "work two").string());

    // This check comes last: codex was started after this process and has been seen by now, which
    // gave it time to appear.
    auto snap = ProcessProbe::snapshot();
    for (const auto& p : snap.processes) EXPECT_NE(p.pid, qOther) << "q without chat is no agent";
}

}  // namespace

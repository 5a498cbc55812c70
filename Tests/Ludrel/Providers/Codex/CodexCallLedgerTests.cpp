#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Providers/Codex/CodexProvider.h"
#include "Ludrel/TestSupport.h"

namespace codex_call_ledger_tests {

using namespace ludrel;
namespace fs = std::filesystem;
using ludrel::testing::TempDir;

namespace {

const std::string kLive = "0197c2a0-1212-7000-8000-0000000012aa";
const std::string kArchived = "0197c2a0-3434-7000-8000-0000000034bb";

struct Call {
    std::string time, response;
    int64_t input, cached, output;     // the call's own usage
    int64_t totalInput, totalCached, totalOutput;  // the thread's running total after it
};

std::string usage(int64_t input, int64_t cached, int64_t output) {
    return R"({"input_tokens":)" + std::to_string(input) + R"(,"cached_input_tokens":)" + std::to_string(cached) +
           R"(,"cache_write_input_tokens":0,"output_tokens":)" + std::to_string(output) +
           R"(,"reasoning_output_tokens":0,"total_tokens":)" + std::to_string(input + output) + "}";
}

// A call as Codex writes it: the response's usage record, then the token count with the running total.
std::string lines(const std::string& thread, const Call& c) {
    const std::string own = usage(c.input, c.cached, c.output), total = usage(c.totalInput, c.totalCached, c.totalOutput);
    return R"({"timestamp":"2025-07-02T10:00:)" + c.time + R"(Z","type":"token_usage_record","payload":{"thread_id":")" +
           thread + R"(","turn_id":"t1","response_id":")" + c.response + R"(","model":"gpt-5.5","usage":)" + own +
           R"(,"thread_token_usage":)" + total + "}}\n" + R"({"timestamp":"2025-07-02T10:00:)" + c.time +
           R"(Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":)" + total +
           R"(,"last_token_usage":)" + own + "}}}\n";
}

std::string header(const std::string& thread) {
    return R"({"timestamp":"2025-07-02T10:00:00.000Z","type":"session_meta","payload":{"id":")" + thread +
           R"(","timestamp":"2025-07-02T10:00:00.000Z","cwd":"/home/dev/app","originator":"codex_cli_rs","cli_version":"0.177.3"}})" "\n" +
           R"({"timestamp":"2025-07-02T10:00:00.100Z","type":"turn_context","payload":{"cwd":"/home/dev/app","model":"gpt-5.5"}})" "\n" +
           R"({"timestamp":"2025-07-02T10:00:00.200Z","type":"event_msg","payload":{"type":"user_message","message":"Fix the parser"}})" "\n";
}

const Call a1{"01.000", "resp_a1", 1000, 0, 100, 1000, 0, 100};
const Call a2{"02.000", "resp_a2", 2000, 1000, 200, 3000, 1000, 300};
const Call a3{"03.000", "resp_a3", 3000, 2000, 300, 6000, 3000, 600};
// The archived copy's own calls, after the two it repeats.
const Call b1{"04.000", "resp_b1", 4000, 3000, 400, 7000, 4000, 700};
const Call b2{"05.000", "resp_b2", 5000, 4000, 500, 12000, 8000, 1200};

struct Counted {
    int64_t input, cacheRead, output, requests;
    bool operator==(const Counted&) const = default;
};

void PrintTo(const Counted& c, std::ostream* os) {
    *os << "{" << c.input << ", " << c.cacheRead << ", " << c.output << ", " << c.requests << "}";
}

std::map<std::string, Counted> counted(const SessionList& list) {
    std::map<std::string, Counted> m;
    for (const auto& s : list)
        m.emplace(std::string(s.nativeID()), Counted{s.tokens.input, s.tokens.cacheRead, s.tokens.output, s.requests});
    return m;
}

// Scans of the Codex home under a folder, into an index of their own.
struct Scans {
    explicit Scans(const TempDir& dir) {
        ctx.home = dir.path() + "/home";
        ctx.now = 1.8e9;
    }
    SessionList sessions() { return index.scan(reader, ctx).summaries; }
    std::map<std::string, Counted> next() { return counted(sessions()); }

    ProviderContext ctx;
    TempDir indexDir;
    SessionIndex index{indexDir.path()};
    CodexProvider reader;
};

}  // namespace

// An archived rollout that repeats a live one's first calls to the millisecond, with their response
// ids, counts them once: in the rollout whose file starts first (the live one, though the archive's
// path sorts first), on a scan, an unchanged rescan and after the copy grows. Once a rollout is gone
// the other counts every call it holds.
TEST(CodexCallLedger, ARepeatedResponseCountsInOneRollout) {
    const Counted live{3000, 3000, 600, 3};
    const Counted archivedBeside{2000, 7000, 900, 2};  // b1 and b2
    const Counted archivedAlone{4000, 8000, 1200, 4};  // a1, a2, b1 and b2
    struct Case {
        const char* name;
        bool removeLive;
        std::map<std::string, Counted> after;
    };
    const std::vector<Case> cases = {
        {"the archived copy removed", false, {{kLive, live}}},
        {"the live rollout removed", true, {{kArchived, archivedAlone}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string codex = dir.path() + "/home/.codex";
        fs::create_directories(codex + "/sessions/2025/07/02");
        fs::create_directories(codex + "/archived_sessions");
        const std::string livePath = codex + "/sessions/2025/07/02/rollout-2025-07-02T10-00-00-" + kLive + ".jsonl";
        const std::string archivedPath = codex + "/archived_sessions/rollout-2025-07-02T10-30-00-" + kArchived + ".jsonl";
        std::ofstream(livePath) << header(kLive) << lines(kLive, a1) << lines(kLive, a2) << lines(kLive, a3);
        std::ofstream(archivedPath) << header(kArchived) << lines(kLive, a1) << lines(kLive, a2) << lines(kArchived, b1);

        Scans scans(dir);
        const std::map<std::string, Counted> first = {{kLive, live}, {kArchived, {1000, 3000, 400, 1}}};
        EXPECT_EQ(scans.next(), first);
        EXPECT_EQ(scans.next(), first);

        std::ofstream(archivedPath, std::ios::app) << lines(kArchived, b2);
        const std::map<std::string, Counted> grown = {{kLive, live}, {kArchived, archivedBeside}};
        EXPECT_EQ(scans.next(), grown);

        fs::remove(c.removeLive ? livePath : archivedPath);
        EXPECT_EQ(scans.next(), c.after);
        EXPECT_EQ(scans.next(), c.after);
    }
}

// Older forks that copied their parent's turns without its header, all their records within a
// second of it: a count is the parent's where the parent holds its running total, whatever the
// time. The fork whose first counts are the parent's totals counts the one above them; one whose
// totals the parent never reached, or whose parent is missing, counts all three. Once the parent is
// gone the first counts all three as well, until it comes back; an unchanged rescan changes nothing.
TEST(CodexCallLedger, AForkCountsWhatItsParentsRunningTotalsDoNotHold) {
    const std::string parent = "0197c2a0-1111-7000-8000-00000000aa01", copies = "0197c2a0-3636-7000-8000-00000000cc36",
                      own = "0197c2a0-3434-7000-8000-00000000cc34", orphan = "0197c2a0-3535-7000-8000-00000000cc35";
    TempDir dir;
    const std::string day = dir.path() + "/home/.codex/sessions/2025/07/02";
    fs::create_directories(day);
    const std::string shapes = std::string(TOVARIN_FIXTURES) + "/codex/shapes";
    std::string parentFile;
    for (const auto& entry : fs::directory_iterator(shapes)) {
        const std::string name = entry.path().filename().string();
        for (const std::string& id : {parent, copies, own, orphan})
            if (name.find(id) != std::string::npos) fs::copy_file(entry.path(), day + "/" + name);
        if (name.find(parent) != std::string::npos) parentFile = name;
    }
    ASSERT_FALSE(parentFile.empty());

    Scans scans(dir);
    const std::map<std::string, Counted> beside = {{parent, {20000, 70000, 2500, 2}},
                                                   {copies, {2500, 6000, 450, 1}},
                                                   {own, {23000, 76000, 2900, 3}},
                                                   {orphan, {22000, 76000, 2900, 3}}};
    const std::map<std::string, Counted> alone = {
        {copies, {22500, 76000, 2950, 3}}, {own, {23000, 76000, 2900, 3}}, {orphan, {22000, 76000, 2900, 3}}};
    EXPECT_EQ(scans.next(), beside);
    EXPECT_EQ(scans.next(), beside);

    fs::rename(day + "/" + parentFile, dir.path() + "/" + parentFile);
    EXPECT_EQ(scans.next(), alone);
    EXPECT_EQ(scans.next(), alone);

    fs::rename(dir.path() + "/" + parentFile, day + "/" + parentFile);
    const SessionList back = scans.sessions();
    EXPECT_EQ(counted(back), beside);
    EXPECT_EQ(scans.next(), beside);
    for (const auto& s : back) EXPECT_EQ(s.extras.count("Token counts"), 0u) << s.nativeID();
}

}  // namespace codex_call_ledger_tests

// The Claude Code and Codex readers over files their own programs wrote: every session, prompt and
// token sum by kind as the run's expected.json says.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Codex/CodexProvider.h"
#include "Ludrel/Providers/RealFiles.h"

namespace log_readers_real_files_tests {

using namespace ludrel;
using ludrel::testing::RealRun;

namespace {

struct Case {
    const char* agent;
    const char* run;
    // A plain function pointer keeps the table constant and lets each run start with a fresh
    // reader.
    std::unique_ptr<AgentProvider> (*make)();
};

// Returns the base pointer type, so every instantiation has the one signature that Case::make can
// point to.
template <class P>
std::unique_ptr<AgentProvider> make() {
    return std::make_unique<P>();
}

const Case cases[] = {
    {"claude", "text", &make<ClaudeProvider>},
    {"claude", "long", &make<ClaudeProvider>},
    {"codex", "text", &make<CodexProvider>},
    {"codex", "long", &make<CodexProvider>},
};

}  // namespace

// Sums are taken over all sessions and compared before the session count is asserted, so a wrong
// split into sessions still reports its ids and prompt total.
TEST(LogReadersRealFiles, ClaudeCodeAndCodexSessionsPromptsAndTokens) {
    TOVARIN_NEEDS_REALFILES();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.agent) + "/" + c.run);
        RealRun run(c.agent, c.run);
        const auto& expected = run.expected();
        std::unique_ptr<AgentProvider> reader = c.make();
        EXPECT_TRUE(reader->detect(run.context()).isInstalled);

        ScanOutput out = reader->scan(run.context(), {});
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(out.errors.empty()) << out.errors.front();
        const std::vector<SessionSummary> sessions = out.summaries();

        // A set hides an id that is reported twice; the check for exactly one session below
        // catches that.
        std::set<std::string> ids;
        int64_t prompts = 0, requests = 0;
        TokenUsage tokens;
        for (const SessionSummary& s : sessions) {
            ids.insert(s.nativeID());
            prompts += s.promptCount;
            requests += s.requests;
            tokens += s.tokens;
            EXPECT_EQ(s.cwd, expected.at("working_folder").get<std::string>());
        }
        const auto& wanted = expected.at("session_ids_in_file_names");
        EXPECT_EQ(ids, std::set<std::string>(wanted.begin(), wanted.end()));
        const auto& userPrompts = expected.at("user_prompts");
        EXPECT_EQ(prompts, static_cast<int64_t>(userPrompts.size()));
        // Must come before the indexing below. A failure ends the whole test, so the remaining
        // runs are not read.
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions[0].firstPrompt, userPrompts.front().get<std::string>());
        EXPECT_EQ(sessions[0].lastPrompt, userPrompts.back().get<std::string>());
        EXPECT_EQ(tokens, run.mainTokens());
        EXPECT_EQ(requests, expected.at("usage_sums").at("main").at("responses").get<int64_t>());
        // Only asks that the served model is among the session's models; others beside it do not
        // fail the check.
        EXPECT_EQ(sessions[0].models.count(expected.at("model_served").get<std::string>()), 1u);
    }
}

}  // namespace log_readers_real_files_tests

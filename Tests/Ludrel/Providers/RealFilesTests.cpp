// Golden tests over the session files the agents' own programs wrote against a scripted model
// server (shared/realfiles): per run, the agent's session, its prompts, the files it wrote and the
// token sums of the scripted conversation, converted by the agent's own rule.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

#include "Ludrel/Providers/Augment/AugmentProvider.h"
#include "Ludrel/Providers/Cline/ClineProvider.h"
#include "Ludrel/Providers/Continue/ContinueProvider.h"
#include "Ludrel/Providers/Copilot/CopilotProvider.h"
#include "Ludrel/Providers/Droid/DroidProvider.h"
#include "Ludrel/Providers/Gemini/GeminiProvider.h"
#include "Ludrel/Providers/Kilo/KiloProvider.h"
#include "Ludrel/Providers/Pi/PiProvider.h"
#include "Ludrel/Providers/Qwen/QwenProvider.h"
#include "Ludrel/Providers/RealFiles.h"

namespace real_files_tests {

using namespace ludrel;
namespace fs = std::filesystem;

namespace {

template <class P>
std::unique_ptr<AgentProvider> make() {
    return std::make_unique<P>();
}

TokenUsage asScripted(TokenUsage u) { return u; }

// Gemini records its input with the cached tokens and its output without the thinking.
TokenUsage geminiRule(TokenUsage u) {
    u.output += u.reasoning;
    u.cacheWrite = 0;
    return u;
}

// Cline records the usage the chat API sent (input with the cached tokens, which it takes off) and
// no reasoning count.
TokenUsage clineRule(TokenUsage u) {
    u.reasoning = 0;
    return u;
}

// One row per agent: its reader, and how the agent records the scripted token numbers.
struct AgentReader {
    const char* agent;
    std::unique_ptr<AgentProvider> (*make)();
    TokenUsage (*tokenRule)(TokenUsage);
    // The agent counts its reasoning tokens itself (from the thinking text), a figure the scripted
    // server never sent: the reasoning count is not compared.
    bool ownReasoningCount = false;
};

const AgentReader readers[] = {
    {"gemini", &make<GeminiProvider>, &geminiRule},
    {"auggie", &make<AugmentProvider>, &asScripted},
    {"kilo", &make<KiloProvider>, &asScripted},
    {"pi", &make<PiProvider>, &asScripted},
    {"droid", &make<DroidProvider>, &asScripted, true},
    {"continue", &make<ContinueProvider>, &asScripted},
    {"cline", &make<ClineProvider>, &clineRule},
    // Copilot records its input with the cache reads and writes; the reader takes them out.
    {"copilot", &make<CopilotProvider>, &asScripted},
    {"qwen", &make<QwenProvider>, &asScripted},
};

const AgentReader& readerFor(const std::string& agent) {
    for (const AgentReader& r : readers)
        if (agent == r.agent) return r;
    throw std::invalid_argument("no reader row for " + agent);
}

struct AgentRun {
    std::string agent, run;
};

class RealFiles : public ::testing::TestWithParam<AgentRun> {};

TEST_P(RealFiles, SessionPromptsFilesAndTokens) {
    TOVARIN_NEEDS_REALFILES();
    const AgentRun r = GetParam();
    const ludrel::testing::RealRun real(r.agent, r.run);
    const nlohmann::json& e = real.expected();
    const ProviderContext& ctx = real.context();
    const AgentReader& reader = readerFor(r.agent);
    const std::unique_ptr<AgentProvider> provider = reader.make();

    const AgentInstallation installed = provider->detect(ctx);
    EXPECT_TRUE(installed.isInstalled);
    // The note stands under the dashboard's figures: a bare "CLI" there says nothing.
    EXPECT_NE(installed.note, std::optional<std::string>("CLI"));
    const ScanOutput out = provider->scan(ctx, {});
    EXPECT_TRUE(out.errors.empty());
    const std::vector<SessionSummary> sessions = out.summaries();
    ASSERT_EQ(sessions.size(), 1u);
    const SessionSummary& s = sessions.front();
    // An agent that prints no session id names its session file after it.
    const nlohmann::json& ids = e["session_ids_from_agent_output"].empty() ? e["session_ids_in_file_names"]
                                                                           : e["session_ids_from_agent_output"];
    EXPECT_EQ(s.nativeID(), ids[0].get<std::string>());

    const auto prompts = e["user_prompts"];
    EXPECT_EQ(s.promptCount, static_cast<int64_t>(prompts.size()));
    EXPECT_EQ(s.firstPrompt, prompts.front().get<std::string>());
    EXPECT_EQ(s.lastPrompt, prompts.back().get<std::string>());
    EXPECT_EQ(s.cwd, e["working_folder"].get<std::string>());

    TokenUsage recorded = s.tokens;
    if (reader.ownReasoningCount) recorded.reasoning = real.mainTokens().reasoning;
    EXPECT_EQ(recorded, reader.tokenRule(real.mainTokens()));
    EXPECT_EQ(s.requests, e["usage_sums"]["main"]["responses"].get<int64_t>());

    const ArtifactReport report = provider->artifacts(s, ctx);
    std::set<std::string> written;
    for (const auto& a : report.artifacts)
        if (a.writes + a.edits > 0 || a.created) written.insert(fs::path(a.path).filename().string());
    std::set<std::string> want;
    for (const auto& [name, content] : e["files_written_by_agent"].items()) want.insert(name);
    EXPECT_EQ(written, want);
    EXPECT_EQ(s.artifactCount, static_cast<int64_t>(want.size()));

    // The transcript shows each prompt once, in order, though the CLI replays its messages.
    const Transcript t = provider->transcript(s, ctx);
    std::vector<std::string> shown;
    for (const auto& item : t.prompts()) shown.push_back(item.text);
    EXPECT_EQ(shown, prompts.get<std::vector<std::string>>());
    EXPECT_TRUE(provider->resumeCommand(s).has_value());
}

INSTANTIATE_TEST_SUITE_P(Agents, RealFiles,
                         ::testing::Values(AgentRun{"gemini", "text"}, AgentRun{"gemini", "long"},  //
                                           AgentRun{"auggie", "text"}, AgentRun{"auggie", "long"},  //
                                           AgentRun{"kilo", "text"}, AgentRun{"kilo", "long"},  //
                                           AgentRun{"pi", "text"}, AgentRun{"pi", "long"},  //
                                           AgentRun{"droid", "text"}, AgentRun{"droid", "long"},  //
                                           AgentRun{"continue", "text"}, AgentRun{"continue", "long"},  //
                                           AgentRun{"cline", "text"}, AgentRun{"cline", "long"},  //
                                           AgentRun{"copilot", "text"}, AgentRun{"copilot", "long"},  //
                                           AgentRun{"qwen", "text"}, AgentRun{"qwen", "long"}),
                         [](const auto& info) { return info.param.agent + "_" + info.param.run; });

}  // namespace

}  // namespace real_files_tests

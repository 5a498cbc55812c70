// The cost of the sessions Claude Code and Codex wrote against a scripted model server: each run's
// token sums by kind times its model's prices, taken here straight from the public price table the
// built-in table is made of, equal the session cost the core computes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>

#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Codex/CodexProvider.h"
#include "Ludrel/Providers/RealFiles.h"
#include "Ludrel/Usage/Pricing.h"

namespace real_files_cost_tests {

using namespace ludrel;

namespace {

struct AgentRun {
    std::string agent, run;
};

class RealFilesCost : public ::testing::TestWithParam<AgentRun> {};

// Dollars for the run's main token sums at the model's per-token prices; a missing cache price falls
// back to the input price for reads and 1.25 × it for writes.
double expectedCost(const nlohmann::json& expected) {
    std::ifstream in(std::string(TOVARIN_PRICE_DATA) + "/model_prices_and_context_window.json");
    const nlohmann::json prices = nlohmann::json::parse(in);
    const nlohmann::json& p = prices.at(expected.at("model_served").get<std::string>());
    auto perToken = [&](const char* key, double fallback) {
        auto it = p.find(key);
        return it != p.end() && it->is_number() && it->get<double>() > 0 ? it->get<double>() : fallback;
    };
    const double input = p.at("input_cost_per_token").get<double>();
    const double output = p.at("output_cost_per_token").get<double>();
    const double read = perToken("cache_read_input_token_cost", input);
    const double write = perToken("cache_creation_input_token_cost", 1.25 * input);
    const nlohmann::json& sums = expected.at("usage_sums").at("main");
    return sums.at("uncached_input").get<double>() * input + sums.at("output").get<double>() * output +
           sums.at("cache_read").get<double>() * read + sums.at("cache_write").get<double>() * write;
}

TEST_P(RealFilesCost, SessionCostIsTheTokensAtTheirModelsPrices) {
    TOVARIN_NEEDS_REALFILES();
    const AgentRun r = GetParam();
    const ludrel::testing::RealRun real(r.agent, r.run);
    std::unique_ptr<AgentProvider> provider;
    if (r.agent == "claude") provider = std::make_unique<ClaudeProvider>();
    else provider = std::make_unique<CodexProvider>();
    const std::vector<SessionSummary> sessions = provider->scan(real.context(), {}).summaries();
    ASSERT_EQ(sessions.size(), 1u);
    const PricingTable table(PricingTable::bundledRows());
    const auto cost = sessionCost(sessions.front(), table);
    ASSERT_TRUE(cost);
    EXPECT_TRUE(cost->estimated);
    EXPECT_FALSE(cost->partial);
    const double want = expectedCost(real.expected());
    EXPECT_GT(want, 0);
    EXPECT_NEAR(cost->usd, want, want * 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Agents, RealFilesCost,
                         ::testing::Values(AgentRun{"claude", "text"}, AgentRun{"claude", "long"},
                                           AgentRun{"codex", "text"}, AgentRun{"codex", "long"}),
                         [](const auto& info) { return info.param.agent + "_" + info.param.run; });

}  // namespace

}  // namespace real_files_cost_tests

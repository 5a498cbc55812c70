// Over the sessions the agents' own programs wrote, the usage report's token totals (summed over its
// days) equal the totals of the sessions the readers made: the usage engine drops and doubles nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/Providers/RealFiles.h"
#include "Ludrel/Usage/Pricing.h"
#include "Ludrel/Usage/UsageEngine.h"

using namespace ludrel;

TEST(UsageRealFiles, ReportTotalsEqualTheReadersSessionTotals) {
    TOVARIN_NEEDS_REALFILES();
    const PricingTable prices(PricingTable::bundledRows());
    int runs = 0;
    for (const auto& reader : ProviderRegistry::all()) {
        const std::string agent(rawValue(reader->descriptor().id));
        const std::filesystem::path folder = std::filesystem::path(TOVARIN_REALFILES) / agent;
        // A reader whose agent has no folder here is passed over, so the comparison covers
        // whichever agents have files.
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // Only entries holding an expected.json count as runs.
            if (!std::filesystem::exists(entry.path() / "expected.json")) continue;
            const std::string run = entry.path().filename().string();
            SCOPED_TRACE(agent + "/" + run);
            const ludrel::testing::RealRun real(agent, run);
            const std::vector<SessionSummary> sessions = reader->scan(real.context(), {}).summaries();
            std::vector<const SessionSummary*> list;
            TokenUsage fromSessions;
            for (const auto& s : sessions) {
                // The list points into sessions, which is const and outlives it, so the pointers
                // stay valid through byPeriod.
                list.push_back(&s);
                fromSessions = fromSessions + s.tokens;
            }
            TokenUsage fromReport;
            // Adding the days back together makes the choice of UTC irrelevant to the sum, while a
            // token left out or put in two days still shows.
            for (const auto& [key, totals] : UsageEngine::byPeriod(list, UsageEngine::Period::day, Calendar::utc(), prices))
                fromReport = fromReport + totals.tokens;
            EXPECT_EQ(fromReport, fromSessions);
            // Two zero totals would also be equal, so each run must have used some tokens.
            EXPECT_GT(fromReport.total(), 0);
            ++runs;
        }
    }
    // Without this the test would pass when every folder was skipped and nothing was compared.
    EXPECT_GT(runs, 0);
}

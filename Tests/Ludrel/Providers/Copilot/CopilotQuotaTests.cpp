#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Ludrel/Providers/Copilot/CopilotQuota.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

std::string quotaLine(const std::string& ts, const std::string& premium) {
    return R"({"type":"session.info","data":{"quotaSnapshots":{"premium_interactions":)" + premium +
           R"(,"chat":{"isUnlimitedEntitlement":true,"remainingPercentage":100},"note":"text"}},"timestamp":")" + ts + "\"}\n";
}

void setMtime(const std::string& path, double seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

TEST(CopilotQuota, WindowsFromASnapshot) {
    const struct {
        const char* snapshot;
        std::optional<double> usedPercent;
        std::optional<std::string> note;
        bool resets;
    } cases[] = {
        {R"({"entitlementRequests":300,"usedRequests":30,"remainingPercentage":37.5,"resetDate":"2026-02-01T00:00:00Z"})", 62.5, std::nullopt, true},
        {R"({"entitlementRequests":"300","usedRequests":30,"resetDate":"2026-02-01"})", 10, std::nullopt, false},
        {R"({"entitlementRequests":0,"usedRequests":30})", std::nullopt, std::nullopt, false},
        {R"({"entitlementRequests":300,"usedRequests":310,"overage":3.9})", 310.0 / 3, "Overage: 3", false},
        {R"({"remainingPercentage":50,"overage":0})", 50, std::nullopt, false},
        {R"({"isUnlimitedEntitlement":1,"remainingPercentage":50})", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        CopilotQuota::Reading r{1767225600, {}};
        r.snapshots.emplace("premium_interactions", *JSONText::parseObject(c.snapshot));
        r.snapshots.emplace("other", *JSONText::parseObject(R"({"remainingPercentage":1})"));
        const std::vector<LimitWindow> w = CopilotQuota::windows(r);
        ASSERT_EQ(w.size(), c.usedPercent ? 1u : 0u) << c.snapshot;
        if (!c.usedPercent) continue;
        EXPECT_EQ(w[0].kind, "premium_monthly");
        EXPECT_EQ(w[0].label, "Premium requests");
        EXPECT_NEAR(w[0].usedPercent, *c.usedPercent, 1e-9) << c.snapshot;
        EXPECT_EQ(w[0].note, c.note) << c.snapshot;
        EXPECT_EQ(w[0].resetsAt.has_value(), c.resets) << c.snapshot;
        EXPECT_EQ(w[0].unit, "requests");
        EXPECT_EQ(w[0].observedAt, 1767225600);
    }
}

TEST(CopilotQuota, NewestRecordAmongRecentLogs) {
    TempDir dir;
    ProviderContext ctx;
    ctx.home = dir.path();
    const double now = 1767225600;  // 2026-01-01
    ctx.now = now;
    // Two records in one log: the later time wins whatever their order; an unfinished line is not read.
    const std::string a = dir.file(".copilot/session-state/a/events.jsonl",
                                   quotaLine("2025-12-30T00:00:00Z", R"({"remainingPercentage":20})") +
                                       quotaLine("2025-12-20T00:00:00Z", R"({"remainingPercentage":90})") +
                                       quotaLine("not a time", R"({"remainingPercentage":70})") +
                                       R"({"data":{"quotaSnapshots":{"premium_interactions":5}},"timestamp":"2025-12-31T00:00:00Z"})" "\n" +
                                       [] {
                                           std::string unfinished = quotaLine("2025-12-31T12:00:00Z", R"({"remainingPercentage":1})");
                                           unfinished.pop_back();
                                           return unfinished;
                                       }());
    setMtime(a, now - 3600);
    // A newer log whose record is older: the older log's record stands.
    const std::string b = dir.file(".copilot/session-state/b.jsonl", quotaLine("2025-12-25T00:00:00Z", R"({"remainingPercentage":60})"));
    setMtime(b, now - 60);
    // Beyond 40 days: never read.
    const std::string c = dir.file(".copilot/history-session-state/c.jsonl", quotaLine("2026-01-01T00:00:00Z", R"({"remainingPercentage":0})"));
    setMtime(c, now - 41 * 86400);

    auto reading = CopilotQuota::latest(ctx);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->at, *DateParse::iso(std::string_view("2025-12-30T00:00:00Z")));
    EXPECT_NEAR(CopilotQuota::windows(*reading).at(0).usedPercent, 80, 1e-9);

    // A log rewritten with its size, time and inode kept is not read again.
    {
        std::string text = ludrel::testing::readText(a);
        text.replace(text.find("\"remainingPercentage\":20"), 24, "\"remainingPercentage\":21");
        std::fstream f(a, std::ios::in | std::ios::out | std::ios::binary);
        f << text;
    }
    setMtime(a, now - 3600);
    EXPECT_NEAR(CopilotQuota::windows(*CopilotQuota::latest(ctx)).at(0).usedPercent, 80, 1e-9);
    // A new time: read again.
    setMtime(a, now - 3599);
    EXPECT_NEAR(CopilotQuota::windows(*CopilotQuota::latest(ctx)).at(0).usedPercent, 79, 1e-9);

    ctx.now = now + 50 * 86400;
    EXPECT_FALSE(CopilotQuota::latest(ctx));
}

/*
 * Feeds JSON answers to one parser per service and checks the limit windows that come back. Each
 * parser gets the agent the windows are for and the time of observation, and returns windows with
 * a kind, a label, a used percentage and, where known, a reset time and a length. Much of the
 * checking concerns incomplete answers: some entries yield no window, while others yield one with
 * a neutral figure. The Copilot parser also takes a calendar, because its window length is a
 * calendar month counted back from the reset date.
 */
#include "Ludrel/Model/VendorLimits.h"

#include <gtest/gtest.h>

#include "Ludrel/TestSupport.h"

namespace vendor_limits_tests {

using namespace ludrel;

namespace {

// A broken literal throws at once, so a typing slip in a fixture cannot pass for an answer without
// limits. It also keeps the empty optional from being dereferenced.
JSONObject json(std::string_view text) {
    auto o = JSONText::parseObject(text);
    if (!o) throw std::runtime_error("bad fixture");
    return *o;
}

// Joins kind and label in list order, so one comparison covers the number of windows, their order
// and both texts.
std::vector<std::string> kindsOf(const std::vector<LimitWindow>& list) {
    std::vector<std::string> out;
    for (const auto& w : list) out.push_back(w.kind + "|" + w.label);
    return out;
}

}  // namespace

TEST(LimitsParse, Claude) {
    const auto answer = json(R"({
      "five_hour": {"utilization": 42.5, "resets_at": "2025-09-01T10:00:00Z"},
      "seven_day": {"utilization": "12", "resets_at": 1756720800},
      "seven_day_opus": {"resets_at": "2025-09-01T10:00:00Z"},
      "seven_day_sonnet": {"utilization": 1e300},
      "limits": [
        {"percent": 0, "scope": "Idle Model"},
        {"percent": 0, "model": "Active Model", "is_active": true},
        {"percent": 50, "display_name": "Opus"},
        {"percent": 60, "scope": "Claude Opus 4", "resets_at": "2025-09-02T00:00:00Z"},
        {"percent": 70},
        "not an object"
      ],
      "extra_usage": {"is_enabled": true, "monthly_limit": 5000, "used_credits": 1234}
    })");
    auto w = LimitsParse::claude(AgentID::claude, answer, 99);
    EXPECT_EQ(LimitsParse::claude(AgentID::qwen, answer, 99)[0].agent, AgentID::qwen)
        << "the windows belong to the agent they are read for";
    // The "seven_day_opus" object has no utilization and yields nothing, so the Opus window comes
    // from the 50 percent entry in "limits". At 0 percent an entry needs is_active to appear,
    // which leaves out "Idle Model". The 70 percent entry has no name and is skipped, as is the
    // bare string. Kinds are made from the name in lower case with underscores: "Claude Opus 4"
    // becomes seven_day_claude_opus_4.
    EXPECT_EQ(kindsOf(w), (std::vector<std::string>{
                              "five_hour|Session", "seven_day|Weekly", "seven_day_sonnet|Weekly · Sonnet",
                              "seven_day_active_model|Weekly · Active Model", "seven_day_opus|Weekly · Opus",
                              "seven_day_claude_opus_4|Weekly · Claude Opus 4", "extra_usage|Extra usage"}));
    EXPECT_EQ(w[0].usedPercent, 42.5);
    EXPECT_EQ(w[0].resetsAt, 1756720800.0);
    EXPECT_EQ(w[0].windowMinutes, 300);
    EXPECT_EQ(w[0].source, LimitWindow::Source::remote);
    EXPECT_EQ(w[0].observedAt, 99);
    EXPECT_FALSE(w[1].resetsAt) << "a number is no reset time here";
    EXPECT_EQ(w[2].usedPercent, 0) << "an implausible figure reads as 0";
    EXPECT_EQ(w[3].usedPercent, 0);
    const auto& extra = w.back();
    // The credits arrive in hundredths: 1234 becomes 12.34 and 5000 becomes 50, and 12.34 / 50 is
    // 24.68 percent.
    EXPECT_DOUBLE_EQ(extra.usedPercent, 24.68);
    EXPECT_DOUBLE_EQ(*extra.used, 12.34);
    EXPECT_DOUBLE_EQ(*extra.limit, 50);
    EXPECT_EQ(extra.unit, std::optional<std::string>("USD"));
    EXPECT_FALSE(extra.windowMinutes);

    // A monthly limit of 0 gives nothing to divide by, so no window is made even though extra
    // usage is enabled. The checks below do the same for an empty answer, for a utilization that
    // is not a number, and for "limits" that is no array.
    EXPECT_TRUE(LimitsParse::claude(AgentID::claude, json(R"({"extra_usage": {"is_enabled": true, "monthly_limit": 0}})"), 0).empty());
    EXPECT_TRUE(LimitsParse::claude(AgentID::claude, json("{}"), 0).empty());
    EXPECT_TRUE(LimitsParse::claude(AgentID::claude, json(R"({"five_hour": {"utilization": "NaN"}, "limits": 5})"), 0).empty());
}

TEST(LimitsParse, CodexWindowLengths) {
    struct Case {
        std::string seconds;
        std::string kind, label;
        std::optional<int64_t> minutes;
    };
    // The length in minutes picks the name: 360 is still a session, 361 is not, and from 9000 on
    // it is weekly. Between these the label shows whole hours, rounded down, so 8999 / 60 = 149.98
    // reads "149h". A null or absurd length counts as 0 in the name but leaves windowMinutes
    // unset.
    const Case cases[] = {
        {"18000", "five_hour", "Session", 300},     {"21600", "five_hour", "Session", 360},
        {"21660", "window_361", "6h window", 361},  {"86400", "window_1440", "24h window", 1440},
        {"539940", "window_8999", "149h window", 8999}, {"540000", "seven_day", "Weekly", 9000},
        {"604800", "seven_day", "Weekly", 10080},   {"120", "five_hour", "Session", 2},
        {"null", "window_0", "0h window", std::nullopt}, {"1e300", "window_0", "0h window", std::nullopt},
    };
    for (const auto& c : cases) {
        // The length is spliced in as raw JSON text, which is why the cases hold strings: null and
        // 1e300 have to reach the parser unquoted.
        auto out = LimitsParse::codex(AgentID::codex,
            json(R"({"rate_limit": {"primary_window": {"used_percent": 5, "limit_window_seconds": )" + c.seconds +
                 R"(, "reset_at": 1756720800000}}})"),
            0);
        ASSERT_EQ(out.windows.size(), 1u) << c.seconds;
        EXPECT_EQ(out.windows[0].kind, c.kind) << c.seconds;
        EXPECT_EQ(out.windows[0].label, c.label) << c.seconds;
        EXPECT_EQ(out.windows[0].windowMinutes, c.minutes) << c.seconds;
        EXPECT_EQ(out.windows[0].resetsAt, 1756720800.0) << "milliseconds read by size";
    }
}

TEST(LimitsParse, CodexAdditionalLimitsAndPlan) {
    auto out = LimitsParse::codex(AgentID::codex, json(R"({
      "plan_type": "plus",
      "rate_limit": {"primary_window": {"used_percent": 10, "limit_window_seconds": 18000},
                     "secondary_window": {"used_percent": 3, "limit_window_seconds": 604800}},
      "additional_rate_limits": [
        {"limit_name": "GPT-5 Codex", "rate_limit": {"primary_window": {"used_percent": 1, "limit_window_seconds": 18000}}},
        {"rate_limit": {"primary_window": {"used_percent": 2, "limit_window_seconds": 18000}}},
        {"metered_feature": "Cloud tasks", "rate_limit": {"secondary_window": {"limit_window_seconds": 18000}}}
      ]})"),
                                  0);
    EXPECT_EQ(out.plan, std::optional<std::string>("Plus"));
    // Additional limits put their name before the kind, so "gpt-5-codex:five_hour" cannot clash
    // with the main "five_hour". An entry without a name falls back to "model". The last entry has
    // a window without used_percent and adds nothing.
    EXPECT_EQ(kindsOf(out.windows),
              (std::vector<std::string>{"five_hour|Session", "seven_day|Weekly",
                                        "gpt-5-codex:five_hour|GPT-5 Codex · Session", "model:five_hour|Model · Session"}));
}

TEST(LimitsParse, CopilotQuotas) {
    const auto answer = json(R"({
      "copilot_plan": "individual_pro", "quota_reset_date": "2025-07-01",
      "quota_snapshots": {
        "premium_interactions": {"entitlement": 300, "remaining": 120},
        "chat": {"unlimited": true, "entitlement": 0}
      }})");
    auto out = LimitsParse::copilot(AgentID::copilot, answer, 0, Calendar::utc());
    // The unlimited chat quota gives no window, which leaves the premium one: 300 - 120 = 180
    // used, or 60 percent.
    ASSERT_EQ(out.windows.size(), 1u);
    const auto& w = out.windows[0];
    EXPECT_EQ(w.kind, "premium_monthly");
    EXPECT_EQ(w.label, "Premium requests");
    EXPECT_DOUBLE_EQ(w.usedPercent, 60);
    EXPECT_EQ(w.used, 180);
    EXPECT_EQ(w.limit, 300);
    EXPECT_EQ(w.unit, std::optional<std::string>("requests"));
    // A date without a time is read as midnight UTC. One month back from July 1 is June 1, so the
    // length is 30 * 1440 = 43200 minutes.
    EXPECT_EQ(w.resetsAt, 1751328000.0);
    EXPECT_EQ(w.windowMinutes, 43200);
    // The first letter alone is raised; the underscore stays.
    EXPECT_EQ(out.plan, std::optional<std::string>("Individual_pro"));

    auto more = LimitsParse::copilot(AgentID::copilot, json(R"({"quota_snapshots": {
        "premium_interactions": {"percent_remaining": 110},
        "chat": {"entitlement": 0}}})"),
                                     0, Calendar::utc());
    ASSERT_EQ(more.windows.size(), 1u);
    // 110 percent remaining would mean -10 used, so the figure stops at 0. Without an entitlement
    // there is no count of used requests, and without a reset date no window length. The chat
    // quota has an entitlement of 0 and no percentage, so it is left out.
    EXPECT_EQ(more.windows[0].usedPercent, 0);
    EXPECT_FALSE(more.windows[0].used);
    EXPECT_FALSE(more.windows[0].windowMinutes);
    auto stringPercent = LimitsParse::copilot(AgentID::copilot,
        json(R"({"quota_snapshots": {"chat": {"entitlement": 0, "percent_remaining": "lots"}}})"), 0, Calendar::utc());
    // Here the percentage is present but is text. That is enough to keep the chat window, with 0
    // used.
    ASSERT_EQ(stringPercent.windows.size(), 1u);
    EXPECT_EQ(stringPercent.windows[0].usedPercent, 0);
}

TEST(LimitsParse, CopilotMonthStepInThreeZones) {
    struct Case {
        const char* zone;
        const char* reset;
        int64_t minutes;
    };
    const Case cases[] = {
        {"UTC", "2025-07-01", 43200},
        // Midnight UTC is the evening before in New York: May 30 to June 30 is 31 days.
        {"America/New_York", "2025-07-01", 44640},
        // Across the spring change of Berlin's clocks one hour less.
        {"Europe/Berlin", "2025-04-01T00:00:00Z", 44580},
    };
    for (const auto& c : cases) {
        // The order matters: TZ is set first, tzset makes the C library read it, and the calendar
        // is taken after that. The call after the loop reads TZ again once the last ScopedEnv has
        // gone out of scope.
        ludrel::testing::ScopedEnv tz("TZ", std::string(c.zone));
        ::tzset();
        auto out = LimitsParse::copilot(AgentID::copilot,
            json(std::string(R"({"quota_reset_date": ")") + c.reset +
                 R"(", "quota_snapshots": {"premium_interactions": {"entitlement": 10, "remaining": 10}}})"),
            0, Calendar::current());
        ASSERT_EQ(out.windows.size(), 1u) << c.zone;
        // Berlin's step runs from March 1 to April 1, 31 days less the hour lost: 31 * 1440 - 60 =
        // 44580.
        EXPECT_EQ(out.windows[0].windowMinutes, c.minutes) << c.zone;
    }
    ::tzset();
}

TEST(LimitsParse, GeminiTopThreeModels) {
    auto w = LimitsParse::gemini(AgentID::gemini, json(R"({"buckets": [
        {"modelId": "gemini-2.5-pro", "remainingFraction": 0.8, "resetTime": "2025-09-01T00:00:00Z"},
        {"modelId": "gemini-2.5-pro", "remainingFraction": 0.4},
        {"modelId": "b-model", "remainingFraction": 0.9},
        {"modelId": "a-model", "remainingFraction": 0.9},
        {"modelId": "c-model", "remainingFraction": 0.95},
        {"modelId": "gemini-flash", "remainingFraction": "NaN"},
        {"remainingFraction": 0.1}
      ]})"),
                                 5);
    // The most used models come first, ties go by name, and the list ends at three, so c-model at
    // 0.95 remaining drops out. A bucket without a modelId is ignored; its 0.1 would otherwise
    // have led the list. The label loses the "gemini-" prefix while the kind keeps it.
    EXPECT_EQ(kindsOf(w), (std::vector<std::string>{"daily_gemini-2.5-pro|Daily · 2.5-pro", "daily_a-model|Daily · a-model",
                                                    "daily_b-model|Daily · b-model"}));
    // Two buckets share this model and the second, with 0.4 remaining, replaces the first
    // entirely: 60 percent used, and the first one's reset time is not carried over.
    EXPECT_DOUBLE_EQ(w[0].usedPercent, 60);
    EXPECT_FALSE(w[0].resetsAt) << "the kept bucket is the later one";
    EXPECT_EQ(w[0].windowMinutes, 1440);
    EXPECT_TRUE(LimitsParse::gemini(AgentID::gemini, json("{}"), 0).empty());
}

}  // namespace vendor_limits_tests

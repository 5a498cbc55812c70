#pragma once
// The four vendors' usage answers (Anthropic, OpenAI, GitHub, Code Assist), already decoded into JSON
// objects, turned into limit windows of `agent`, the agent whose row names the vendor's endpoint
// (source remote, no account, observed at `now`). Anything missing or malformed is skipped; an answer
// with nothing usable gives no windows. Pure; any thread.

#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Limits.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::LimitsParse {

struct Windows {
    std::vector<LimitWindow> windows;
    std::optional<std::string> plan;
};

// "five_hour", "seven_day", "seven_day_opus", "seven_day_sonnet" ("utilization", "resets_at"); the
// per-model weekly "limits"; "extra_usage" counted in hundredths of its currency.
std::vector<LimitWindow> claude(AgentID agent, const JSONObject& answer, double now);
// "rate_limit" primary and secondary windows (kind by length: up to 6 h a session, 150 h or more a
// week, else "window_<minutes>"), "additional_rate_limits" prefixed by their names; "plan_type".
Windows codex(AgentID agent, const JSONObject& answer, double now);
// "quota_snapshots" premium and chat quotas over a month ending at "quota_reset_date" (stepped back by
// `calendar`); "copilot_plan".
Windows copilot(AgentID agent, const JSONObject& answer, double now, const Calendar& calendar);
// The three most used models of "buckets" as daily windows.
std::vector<LimitWindow> gemini(AgentID agent, const JSONObject& answer, double now);

// The same moment one calendar month earlier in the calendar's zone (the day clamped by the C
// library's normalisation); absent when the calendar cannot place it.
std::optional<double> monthBefore(double time, const Calendar& calendar);

// Each word's first letter upper case, the rest lower case; words are parted by white space only
// ("plus" → "Plus", "PRO team" → "Pro Team", "individual_pro" → "Individual_pro").
std::string capitalised(std::string_view text);

}  // namespace ludrel::LimitsParse

/*
 * Turns usage answers of four different shapes into limit windows that hold a used percentage and,
 * where known, amounts, a reset time and a length. Each parser picks the entries it can read,
 * brings their figures to a used percentage and builds the result through window(); codex and
 * copilot also return the plan's name, passed through capitalised(). Only copilot needs
 * monthBefore, to work out a window's length from its reset time. The functions share no changing
 * state.
 */
#include "Ludrel/Model/VendorLimits.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>

#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/Numbers.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::LimitsParse {

namespace {

using Source = LimitWindow::Source;

// Fills in what the windows here have in common. `used` is a percentage, while `usedAmount` and
// `limit` are counted in `unit` and stay absent where the answer gives only a percentage.
LimitWindow window(AgentID agent, std::string kind, std::string label, double used, std::optional<double> resetsAt,
                   std::optional<int64_t> minutes, double now, std::optional<double> usedAmount = std::nullopt,
                   std::optional<double> limit = std::nullopt, std::optional<std::string> unit = std::nullopt) {
    return LimitWindow(agent, std::move(kind), std::move(label), used, usedAmount, limit, std::move(unit), resetsAt,
                       minutes, Source::remote, now, std::nullopt, std::nullopt);
}

std::optional<double> isoAt(const JSONObject& o, std::string_view key) {
    auto text = o.strView(key);
    return text ? DateParse::iso(*text) : std::nullopt;
}

bool hasKind(const std::vector<LimitWindow>& list, const std::string& kind) {
    return std::any_of(list.begin(), list.end(), [&](const LimitWindow& w) { return w.kind == kind; });
}

std::string replaced(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

}  // namespace

// Only ASCII letters are changed, so the bytes of other UTF-8 characters pass through. Any
// character but white space ends the start of a word, so "3PRO" becomes "3pro".
std::string capitalised(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) c = start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                              : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        start = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }
    return out;
}

std::vector<LimitWindow> claude(AgentID agent, const JSONObject& answer, double now) {
    struct Fixed {
        std::string_view key, label;
        int64_t minutes;
    };
    static constexpr Fixed fixed[] = {{"five_hour", "Session", 300},
                                      {"seven_day", "Weekly", 10080},
                                      {"seven_day_opus", "Weekly · Opus", 10080},
                                      {"seven_day_sonnet", "Weekly · Sonnet", 10080}};
    std::vector<LimitWindow> out;
    for (const auto& f : fixed) {
        const JSONObject* o = answer.dict(f.key);
        if (!o) continue;
        auto used = o->double_("utilization");
        if (!used) continue;
        out.push_back(window(agent, std::string(f.key), std::string(f.label), *used, isoAt(*o, "resets_at"),
                             f.minutes, now));
    }
    for (const JSONObject* o : answer.dicts("limits")) {
        auto percent = o->double_("percent");
        if (!percent) continue;
        auto model = o->str("scope");
        if (!model) model = o->str("model");
        if (!model) model = o->str("display_name");
        if (!model) continue;
        if (!(*percent > 0) && !o->bool_("is_active").value_or(false)) continue;
        // The fixed windows were added first and win: a limit for "Opus" becomes "seven_day_opus"
        // and is dropped when that kind is already in the list.
        std::string kind = "seven_day_" + replaced(asciiLowercased(*model), ' ', '_');
        if (hasKind(out, kind)) continue;
        out.push_back(window(agent, std::move(kind), "Weekly · " + *model, *percent, isoAt(*o, "resets_at"),
                             10080, now));
    }
    if (const JSONObject* extra = answer.dict("extra_usage")) {
        auto limit = extra->double_("monthly_limit");
        if (extra->bool_("is_enabled").value_or(false) && limit && *limit > 0) {
            const double credits = extra->double_("used_credits").value_or(0);
            // Without a stated utilization the percentage comes from the credits: 250 used of 1000
            // gives 25, with amounts of 2.5 and 10 after the division by 100 below.
            const double used = extra->double_("utilization").value_or(credits / *limit * 100);
            out.push_back(window(agent, "extra_usage", "Extra usage", used, std::nullopt, std::nullopt, now,
                                 credits / 100, *limit / 100, extra->str("currency").value_or("USD")));
        }
    }
    return out;
}

Windows codex(AgentID agent, const JSONObject& answer, double now) {
    Windows out;
    auto add = [&](const JSONObject* o, const std::string& kindPrefix, const std::string& labelPrefix) {
        if (!o) return;
        auto used = o->double_("used_percent");
        if (!used) return;
        // Zero stands for an unknown length: the window is still listed, as "window_0" and without
        // minutes.
        int64_t minutes = 0;
        if (auto seconds = o->double_("limit_window_seconds"))
            minutes = ReadNumber::reading(*seconds / 60, ReadNumber::Rounding::towardZero).value_or(0);
        std::string kind, label;
        // By length, 18000 s is 300 minutes and a "five_hour" session, 604800 s is 10080 and
        // "seven_day", and 86400 s is 1440 and "window_1440", labelled "24h window".
        if (minutes >= 1 && minutes <= 360) kind = "five_hour", label = "Session";
        else if (minutes >= 9000) kind = "seven_day", label = "Weekly";
        else kind = "window_" + std::to_string(minutes), label = std::to_string(minutes / 60) + "h window";
        const JSONValue* reset = o->find("reset_at");
        out.windows.push_back(window(agent, kindPrefix + kind, labelPrefix + label, *used,
                                     DateParse::epoch(DateParse::value(reset)),
                                     minutes >= 1 ? std::optional<int64_t>(minutes) : std::nullopt, now));
    };
    if (const JSONObject* rate = answer.dict("rate_limit")) {
        add(rate->dict("primary_window"), "", "");
        add(rate->dict("secondary_window"), "", "");
    }
    for (const JSONObject* extra : answer.dicts("additional_rate_limits")) {
        auto name = extra->str("limit_name");
        if (!name) name = extra->str("metered_feature");
        if (!name) name = "Model";
        // The prefix keeps these windows apart from the general ones, which may have the same
        // length: "Fast Model" gives "fast-model:five_hour".
        const std::string kindPrefix = replaced(asciiLowercased(*name), ' ', '-') + ":";
        const std::string labelPrefix = *name + " · ";
        if (const JSONObject* rate = extra->dict("rate_limit")) {
            add(rate->dict("primary_window"), kindPrefix, labelPrefix);
            add(rate->dict("secondary_window"), kindPrefix, labelPrefix);
        }
    }
    if (auto plan = answer.str("plan_type")) out.plan = capitalised(*plan);
    return out;
}

std::optional<double> monthBefore(double time, const Calendar& calendar) {
    if (!std::isfinite(time) || std::fabs(time) > 1e13) return std::nullopt;
    // Rounding down keeps the fraction between 0 and 1 before 1970 too: -0.5 splits into -1 and
    // 0.5.
    const double whole = std::floor(time);
    const double fraction = time - whole;
    std::time_t t = static_cast<std::time_t>(whole);
    std::tm tm{};
    const bool local = calendar.kind == Calendar::Kind::current;
    if (local) {
        if (!::localtime_r(&t, &tm)) return std::nullopt;
    } else {
        // A fixed offset is applied by shifting into the zone's wall time, stepping the month with
        // the UTC functions and shifting back at the end.
        t += calendar.offsetSeconds;
        if (!::gmtime_r(&t, &tm)) return std::nullopt;
    }
    // January gives month -1, which mktime and timegm turn into December of the year before. A day
    // the earlier month lacks runs over: 31 March becomes 31 February and so 3 March, or 2 March
    // in a leap year.
    tm.tm_mon -= 1;
    // Lets mktime find out whether summer time held a month earlier; keeping the old flag could
    // shift the result by an hour.
    tm.tm_isdst = -1;
    std::time_t back = local ? ::mktime(&tm) : ::timegm(&tm);
    if (back == static_cast<std::time_t>(-1)) return std::nullopt;
    if (!local) back -= calendar.offsetSeconds;
    return static_cast<double>(back) + fraction;
}

Windows copilot(AgentID agent, const JSONObject& answer, double now, const Calendar& calendar) {
    Windows out;
    const JSONValue* resetValue = answer.find("quota_reset_date");
    std::optional<double> reset = DateParse::any(DateParse::value(resetValue));
    if (!reset && resetValue && resetValue->string()) {
        const std::string& s = *resetValue->string();
        int y = 0, m = 0, d = 0;
        char tail = 0;
        // A plain date is taken as midnight UTC. The size and `tail` together demand that nothing
        // follows the day: "2025-1-15x" has ten characters, but its x fills `tail`, which makes
        // four fields and fails the test.
        if (s.size() == 10 && std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 && m >= 1 && m <= 12 &&
            d >= 1 && d <= 31) {
            std::tm tm{};
            tm.tm_year = y - 1900;
            tm.tm_mon = m - 1;
            tm.tm_mday = d;
            reset = static_cast<double>(::timegm(&tm));
        }
    }
    std::optional<int64_t> minutes;
    if (reset) {
        // When the month step fails, 30 days stand in for it, which makes 43200 minutes.
        const double start = monthBefore(*reset, calendar).value_or(*reset - 2'592'000);
        minutes = ReadNumber::reading((*reset - start) / 60, ReadNumber::Rounding::towardZero);
    }
    static const JSONObject empty;
    const JSONObject* quotas = answer.dict("quota_snapshots");
    if (!quotas) quotas = &empty;
    struct Quota {
        std::string_view key, kind, label;
    };
    static constexpr Quota list[] = {{"premium_interactions", "premium_monthly", "Premium requests"},
                                     {"chat", "chat_monthly", "Chat"}};
    for (const auto& q : list) {
        const JSONObject* o = quotas->dict(q.key);
        if (!o || o->bool_("unlimited").value_or(false)) continue;
        const double entitlement = o->double_("entitlement").value_or(0);
        const double remaining = o->double_("remaining").value_or(0);
        if (!(entitlement > 0) && !o->contains("percent_remaining")) continue;
        const double percentLeft =
            o->double_("percent_remaining").value_or(entitlement > 0 ? remaining / entitlement * 100 : 100);
        // With 300 granted and 225 remaining, 75 percent is left and 25 used. More than 100
        // percent left counts as 0 used, but use beyond the limit stays visible: -30 remaining
        // gives 110.
        const double used = std::max(0.0, 100 - percentLeft);
        std::optional<double> usedAmount, limit;
        if (entitlement > 0) usedAmount = entitlement - remaining, limit = entitlement;
        out.windows.push_back(window(agent, std::string(q.kind), std::string(q.label), used, reset, minutes,
                                     now, usedAmount, limit, "requests"));
    }
    if (auto plan = answer.str("copilot_plan")) out.plan = capitalised(*plan);
    return out;
}

std::vector<LimitWindow> gemini(AgentID agent, const JSONObject& answer, double now) {
    struct Kept {
        std::string model;
        double used;
        std::optional<double> reset;
    };
    std::vector<Kept> kept;
    for (const JSONObject* b : answer.dicts("buckets")) {
        auto model = b->str("modelId");
        auto fraction = b->double_("remainingFraction");
        if (!model || !fraction) continue;
        const double used = (1 - *fraction) * 100;
        // A model may have several buckets; its most used one is kept, together with that bucket's
        // reset time. A fraction of 0.25 left is 75 used, and on a tie the first stays.
        auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.model == *model; });
        if (it == kept.end()) kept.push_back({*model, used, isoAt(*b, "resetTime")});
        else if (used > it->used) *it = {*model, used, isoAt(*b, "resetTime")};
    }
    // The name breaks ties, so equal use gives the same three models whatever the order of the
    // answer.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return a.used != b.used ? a.used > b.used : a.model < b.model;
    });
    std::vector<LimitWindow> out;
    for (size_t i = 0; i < kept.size() && i < 3; ++i) {
        std::string label = kept[i].model;
        // Only the label loses the prefix, "gemini-2.5-pro" becoming "2.5-pro"; the kind keeps the
        // full model name.
        for (size_t at; (at = label.find("gemini-")) != std::string::npos;) label.erase(at, 7);
        out.push_back(window(agent, "daily_" + kept[i].model, "Daily · " + label, kept[i].used, kept[i].reset,
                             1440, now));
    }
    return out;
}

}  // namespace ludrel::LimitsParse

#pragma once
// The usage figures of the Overview, the Usage screen and the menu-bar panel, made from the
// sessions' 15-minute usage buckets and activity slots: totals, per-day or per-hour series,
// rankings by model and project, the year's heat grid, the weekday × hour punch card and the
// current five-hour block.
//
// Pure functions of their arguments: safe on any thread, nothing kept between calls. The sessions
// come as pointers so that callers hand over the stores' lists without copying a summary; they
// must stay alive during the call. Days, hours, weekdays and months are those of the calendar
// given (weeks start on Sunday); periods are counted in whole slots: a period from 10:07 counts
// the 10:00 slot in full, and there is no upper bound (slots after the present count too).
//
// Rules every operation shares:
// - The token figure of series, rankings and charts is input + output + cache-read + cache-write;
//   reasoning tokens appear only in `Totals::tokens`.
// - A bucket costs what `bucketCost` says (the agent's recorded cost when above 0, else its
//   tokens at list price), so these figures agree with the session screens. A bucket with tokens
//   and no price adds 0 and marks the figure `unpriced`: the cost shown is then a lower bound.
// - Programmatic sessions are left out of session counts and the punch card only.
// - Integer sums saturate rather than wrap: counts come from other programs' files.

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Usage/Pricing.h"
#include "Ludrel/Util/Dates.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ludrel::UsageEngine {

using Sessions = std::span<const SessionSummary* const>;

struct Totals {
    TokenUsage tokens;  // all five counters
    double cost = 0;
    int64_t activeSeconds = 0;
    int64_t prompts = 0;
    // Distinct non-programmatic sessions with a bucket, or a slot with prompts, in the period.
    int64_t sessions = 0;
    int64_t requests = 0;
    // Some bucket with tokens had no price: `cost` is a lower bound.
    bool unpriced = false;

    bool operator==(const Totals&) const = default;
};

// One agent's figures in one day or hour.
struct DayPoint {
    double day = 0;  // start of the calendar day, or of the calendar hour for hourly series
    AgentID agent = AgentID::claude;
    int64_t tokens = 0;
    double cost = 0;
    int64_t activeSeconds = 0;
    int64_t prompts = 0;

    // "<agent>-<bucket start in seconds>", e.g. "claude-1765843200.0".
    std::string id() const;
    bool operator==(const DayPoint&) const = default;
};

struct Ranked {
    std::string name;  // a model's display name, or a project's name
    int64_t tokens = 0;
    double cost = 0;
    // Models: the buckets' requests. Projects: the non-programmatic sessions.
    int64_t count = 0;
    bool unpriced = false;
    // Projects: the sessions a program started (their tokens and cost are in the figures above).
    int64_t scripted = 0;

    bool operator==(const Ranked&) const = default;
};

// One model's figures in one day or hour; models outside the chosen top share "Other".
struct ModelDay {
    std::string id;  // "<model>|<bucket start in seconds>"
    double day = 0;
    std::string model;
    int64_t tokens = 0;
    double cost = 0;
};

inline constexpr const char* otherModels = "Other";

enum class Bucket { day, hour };

// Calendar facts of slots, each worked out once per call: calendar arithmetic is the costly step
// of every pass. One per call and thread.
class SlotCalendar {
public:
    explicit SlotCalendar(Calendar calendar) : cal_(std::move(calendar)) {}
    // Start of the day / hour holding the slot's start.
    double day(int32_t slot);
    double hour(int32_t slot);
    double bucket(int32_t slot, Bucket by) { return by == Bucket::hour ? hour(slot) : day(slot); }
    // (weekday − 1, hour): row 0 is Sunday. A year of slots meets each slot many times over, so the
    // cells of the slots near the first one asked are kept in a table by slot, where hashing every
    // slot cost more than the caller's own work on it; slots further off go to a hash.
    std::pair<int, int> weekdayHour(int32_t slot);
    const Calendar& calendar() const { return cal_; }

private:
    // A day or hour as the slots it spans. A session's slots come in order, so most look-ups fall
    // into the span answered before and cost two comparisons; the others find their span among those
    // already worked out, so the calendar is asked once per day or hour, not once per session.
    struct Span {
        int32_t from = 1, to = 0;  // [from, to), empty at first
        double start = 0;
    };
    struct Spans {
        Span last;
        std::map<int32_t, Span> known;  // by `from`
    };
    double within(int32_t slot, Spans& spans, bool hourly);

    static constexpr int64_t nearSlots_ = int64_t(1) << 16;  // 680 days each way
    Calendar cal_;
    std::vector<uint8_t> nearCells_;  // weekday row × 24 + hour + 1 of slot `nearBase_ + i`, 0 while unknown
    int64_t nearBase_ = 0;
    std::unordered_map<int32_t, std::pair<int, int>> weekHour_;
    Spans days_, hours_;
};

// A year of active seconds: 53 weeks of 7 days, column by week (0 oldest), row by weekday.
struct HeatGrid {
    static constexpr int cells = 371;
    double start = 0;  // start of the first cell's day
    std::vector<int64_t> values = std::vector<int64_t>(cells, 0);
    int64_t todayIndex = 0;
    int64_t maxValue = 1;  // the largest cell, at least 1
    int64_t activeDays = 0;
    double hours = 0;

    bool operator==(const HeatGrid&) const = default;
};

// Weekday (row 0 = Sunday) × hour of day.
using Punch = std::array<std::array<int64_t, 24>, 7>;
inline constexpr Punch emptyPunch{};

// The five-hour stretch of token use running now.
struct Block {
    double start = 0;  // start of a local hour
    double end = 0;    // start + 5 hours
    int64_t tokens = 0;
    double cost = 0;
    bool unpriced = false;
    bool isActive = false;
};

// `since` absent: the whole history, slots before 1970 included.
Totals totals(Sessions sessions, std::optional<double> since, const PricingTable& pricing);
// Every agent with a session in the input has an entry, all zero when nothing falls in the period.
std::map<AgentID, Totals> byAgent(Sessions sessions, std::optional<double> since, const PricingTable& pricing);
// One point per (bucket, agent) with a bucket or an activity slot in the period, by bucket start,
// then by the agent's raw name; no zero filling.
std::vector<DayPoint> series(Sessions sessions, double since, Bucket by, const Calendar& calendar,
                             const PricingTable& pricing);
// Models merged by display name, most tokens first; not cut.
std::vector<Ranked> byModel(Sessions sessions, std::optional<double> since, const PricingTable& pricing);
// Per bucket start, the models named in `top` (display names) and "Other"; by bucket start.
std::vector<ModelDay> modelDaily(Sessions sessions, double since, const std::set<std::string>& top, Bucket by,
                                 const Calendar& calendar, const PricingTable& pricing);
// Projects by name ("—" without a working folder), most cost first, then most tokens; only
// sessions with a bucket in the period appear.
std::vector<Ranked> byProject(Sessions sessions, std::optional<double> since, const PricingTable& pricing);

// Full totals per calendar day or month and agent, from every bucket and slot: the command-line
// report's rows. Keyed by (period start, agent); sessions are counted per period.
enum class Period { day, month };
std::map<std::pair<double, AgentID>, Totals> byPeriod(Sessions sessions, Period period, const Calendar& calendar,
                                                      const PricingTable& pricing);

// Active seconds per day start over the last `days` days, today included.
std::map<double, int64_t> heatmap(Sessions sessions, int days, double now, const Calendar& calendar);
HeatGrid heatGrid(Sessions sessions, double now, const Calendar& calendar);
// Prompts per weekday and hour, plus 1 for a slot with more than 300 active seconds.
Punch punchcard(Sessions sessions, std::optional<double> since, const Calendar& calendar);
// The active block, from usage of the last 10 hours cut into 5-hour blocks that start on a local
// hour; none when the latest block has ended.
std::optional<Block> currentBlock(Sessions sessions, double now, const Calendar& calendar,
                                  const PricingTable& pricing);

// The bucket start as the identities above write it: shortest exact decimal, ".0" when whole.
std::string secondsText(double seconds);

}  // namespace ludrel::UsageEngine

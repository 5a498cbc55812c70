/*
 * Folds the sessions' usage buckets and activity slots into totals, series, rankings and grids. A
 * pass turns its starting moment into a lowest slot once, skips earlier records by comparing
 * integers, prices buckets through a pricer of its own and gathers the figures in maps, which are
 * flattened and put in order at the end. Passes that group by day, hour or weekday ask a
 * SlotCalendar local to the call, so its remembered answers are not shared between threads. The
 * names and pointers held during a pass refer to the sessions or to that pass's own maps, so
 * neither may change or go away before it ends.
 */
#include "Ludrel/Usage/UsageEngine.h"

#include "Ludrel/Usage/ModelName.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace ludrel::UsageEngine {

namespace {

// No slot is below this value, so the one test "slot < lower" serves passes with and without a
// starting moment.
constexpr int32_t noLowerBound = std::numeric_limits<int32_t>::min();

// An absent moment is not the same as 0: a start of 0 drops the negative slots before 1970, an
// absent one keeps them.
int32_t lowerSlot(std::optional<double> since) { return since ? Slot::of(*since) : noLowerBound; }

// The few model names a pass met last, each with what the pass keeps for it: a session's buckets
// take turns between its models, so most names are found here in a comparison or two, where hashing
// each bucket's name cost more than the bucket's figures. A name not among them takes a place in
// turn, its value made anew (empty) for the caller to fill.
template <class Value>
class RecentNames {
public:
    // Tries the last name met, then the others held. The names are views, so their text must
    // outlive this object. The returned reference stays tied to the name only until a later call
    // gives its place away, so callers keep here only what they can look up again elsewhere.
    Value& find(std::string_view name) {
        if (used_ != 0 && names_[last_] == name) return values_[last_];
        for (size_t i = 0; i < used_; ++i)
            if (names_[i] == name) return values_[last_ = i];
        // Free places are filled first, then reused in rotation: with 16 held, the 17th name takes
        // place 0 and the one after it place 1.
        last_ = used_ < size ? used_++ : (next_++ % size);
        names_[last_] = name;
        // The value must be cleared along with the name: a pointer left from the evicted name
        // would send the new model's figures to the old model's entry.
        return values_[last_] = Value{};
    }

private:
    static constexpr size_t size = 16;
    std::array<std::string_view, size> names_{};
    std::array<Value, size> values_{};
    size_t used_ = 0, last_ = 0, next_ = 0;
};

int64_t add(int64_t a, int64_t b) { return saturatingAdd(a, b); }
// Damaged records can hold negative seconds or prompts; they would make figures shrink.
int64_t positive(int32_t v) { return v > 0 ? v : 0; }

// Each partial sum saturates before it is added on, so counters near the 64-bit limit cannot wrap
// midway.
int64_t figure(const TokenUsage& t) {
    return add(add(t.input, t.output), add(t.cacheRead, t.cacheWrite));
}

void addTokens(TokenUsage& into, const TokenUsage& t) {
    into.input = add(into.input, t.input);
    into.output = add(into.output, t.output);
    into.cacheRead = add(into.cacheRead, t.cacheRead);
    into.cacheWrite = add(into.cacheWrite, t.cacheWrite);
    into.reasoning = add(into.reasoning, t.reasoning);
}

// The bucket's cost and whether its tokens went unpriced.
struct Cost {
    double usd = 0;
    bool unpriced = false;
};

// An absent price differs from a price of 0. Only a bucket with tokens is flagged when the price
// is absent; one without tokens has nothing to price and leaves the cost exact.
Cost costOf(const UsageBucket& b, BucketPricer& pricer) {
    if (auto c = pricer(b)) return {*c, false};
    return {0, figure(b.tokens) > 0};
}

}  // namespace

std::string secondsText(double seconds) {
    std::string s = fmt::format("{}", seconds);
    // A whole number such as 1765843200 prints without a point and gains ".0". Text with an
    // exponent, and "inf" or "nan" (caught by their n), stays as it is.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

std::string DayPoint::id() const { return std::string(rawValue(agent)) + "-" + secondsText(day); }

namespace {
// The first slot whose start is at or after `t` (calendar boundaries fall on quarter hours in every
// zone, but nothing here relies on it).
int64_t firstSlotFrom(double t) { return static_cast<int64_t>(std::ceil(t / double(Slot::seconds))); }
}  // namespace

// Answers from the last span, then from the spans already known, and asks the calendar only when
// both fail. The start returned is exactly the calendar's value, so callers may compare starts for
// equality and use them as map keys.
double SlotCalendar::within(int32_t slot, Spans& spans, bool hourly) {
    if (slot >= spans.last.from && slot < spans.last.to) return spans.last.start;
    // The span before the first one that starts after the slot is the only one that can hold it.
    // Its end must still be checked, since days or hours not yet asked leave gaps between the
    // known spans.
    if (auto it = spans.known.upper_bound(slot); it != spans.known.begin()) {
        const Span& span = std::prev(it)->second;
        if (slot < span.to) return (spans.last = span).start;
    }
    const double at = Slot::start(slot);
    const double start = hourly ? cal_.startOfHour(at) : cal_.startOfDay(at);
    // The next boundary comes from the calendar and not from a fixed length, because a day can
    // last 23 or 25 hours when clocks change: its span is then 92 or 100 slots, not 96.
    const double next = hourly ? cal_.startOfHour(start + 3600) : cal_.startOfDay(start, 1);
    // Both ends round up, so a slot that straddles a boundary belongs to the span in which it
    // starts. With 900-second slots, a boundary at 1000 gives slot 2, and slot 1, which starts at
    // 900, stays with the span before.
    const int64_t from = firstSlotFrom(start), to = firstSlotFrom(next);
    // Spans that reach past the 32-bit slots (far dates) are not kept: those slots ask every time.
    if (from > std::numeric_limits<int32_t>::min() && to < std::numeric_limits<int32_t>::max() && from <= slot && slot < to) {
        spans.last = Span{static_cast<int32_t>(from), static_cast<int32_t>(to), start};
        spans.known.emplace(spans.last.from, spans.last);
    }
    // The answer is the same whether or not the span was kept; only the cost of the next look-up
    // differs.
    return start;
}

// Days and hours need separate tables: each is keyed by slot alone, and a slot lies in one span of
// either kind.
double SlotCalendar::day(int32_t slot) { return within(slot, days_, false); }

double SlotCalendar::hour(int32_t slot) { return within(slot, hours_, true); }

std::pair<int, int> SlotCalendar::weekdayHour(int32_t slot) {
    auto ask = [&] {
        Calendar::Civil c = cal_.civil(Slot::start(slot));
        return std::pair<int, int>{c.weekday - 1, c.hour};
    };
    // The table is made at the first question and centred on that slot, which lands at index 65536
    // of 131072. The base is worked out in 64 bits because a slot near the 32-bit minimum would
    // overflow.
    if (nearCells_.empty()) {
        nearCells_.assign(size_t(2 * nearSlots_), 0);
        nearBase_ = int64_t(slot) - nearSlots_;
    }
    const int64_t at = int64_t(slot) - nearBase_;
    if (at >= 0 && at < 2 * nearSlots_) {
        uint8_t& known = nearCells_[size_t(at)];
        if (known == 0) {
            auto [row, hour] = ask();
            // The 1 added keeps Sunday at midnight apart from an unknown cell, and the largest
            // value, 6 × 24 + 23 + 1 = 168, fits a byte. Tuesday at 14:00 is stored as 2 × 24 + 14
            // + 1 = 63 and read back as 62 / 24 = 2 and 62 % 24 = 14.
            known = static_cast<uint8_t>(row * 24 + hour + 1);
        }
        return {(known - 1) / 24, (known - 1) % 24};
    }
    auto [it, fresh] = weekHour_.try_emplace(slot);
    if (fresh) it->second = ask();
    return it->second;
}

Totals totals(Sessions sessions, std::optional<double> since, const PricingTable& pricing) {
    const int32_t lower = lowerSlot(since);
    BucketPricer pricer(pricing);
    Totals t;
    // Sessions are told apart by id: two summaries with one id count as one session, though the
    // tokens, time and prompts of both are added.
    std::unordered_set<std::string_view> counted;
    for (const SessionSummary* s : sessions) {
        bool marked = false;
        for (const UsageBucket& b : s->usage) {
            if (b.slot < lower) continue;
            addTokens(t.tokens, b.tokens);
            Cost c = costOf(b, pricer);
            t.cost += c.usd;
            t.unpriced = t.unpriced || c.unpriced;
            t.requests = add(t.requests, b.requests);
            marked = true;
        }
        for (const ActivitySlot& a : s->activity) {
            if (a.slot < lower) continue;
            t.activeSeconds = add(t.activeSeconds, positive(a.activeSeconds));
            t.prompts = add(t.prompts, positive(a.prompts));
            // Active time alone adds to the seconds but does not make the session count.
            marked = marked || a.prompts > 0;
        }
        if (marked && !s->isProgrammatic) counted.insert(s->id());
    }
    t.sessions = static_cast<int64_t>(counted.size());
    return t;
}

// Groups pointers, not summaries, and runs totals once per group. Ids are therefore made distinct
// within an agent: one that appears under two agents counts once for each.
std::map<AgentID, Totals> byAgent(Sessions sessions, std::optional<double> since, const PricingTable& pricing) {
    std::map<AgentID, std::vector<const SessionSummary*>> groups;
    for (const SessionSummary* s : sessions) groups[s->agent()].push_back(s);
    std::map<AgentID, Totals> out;
    for (const auto& [agent, list] : groups) out[agent] = totals(list, since, pricing);
    return out;
}

std::vector<DayPoint> series(Sessions sessions, double since, Bucket by, const Calendar& calendar,
                             const PricingTable& pricing) {
    const int32_t lower = Slot::of(since);
    SlotCalendar cal(calendar);
    BucketPricer pricer(pricing);
    // The key's order is the order of the result, so no sort follows.
    std::map<std::pair<double, std::string_view>, DayPoint> points;
    DayPoint* last = nullptr;  // a session's slots come in order: most look-ups repeat the last
    auto point = [&](double start, AgentID agent) -> DayPoint& {
        // The agent is compared as well as the start, since the next session may belong to another
        // agent on the same day. The remembered pointer stays valid while points are added because
        // map entries do not move.
        if (last && last->day == start && last->agent == agent) return *last;
        auto [it, fresh] = points.try_emplace({start, rawValue(agent)});
        if (fresh) {
            it->second.day = start;
            it->second.agent = agent;
        }
        return *(last = &it->second);
    };
    for (const SessionSummary* s : sessions) {
        for (const UsageBucket& b : s->usage) {
            if (b.slot < lower) continue;
            DayPoint& p = point(cal.bucket(b.slot, by), s->agent());
            p.tokens = add(p.tokens, figure(b.tokens));
            p.cost += costOf(b, pricer).usd;
        }
        for (const ActivitySlot& a : s->activity) {
            if (a.slot < lower) continue;
            DayPoint& p = point(cal.bucket(a.slot, by), s->agent());
            p.activeSeconds = add(p.activeSeconds, positive(a.activeSeconds));
            p.prompts = add(p.prompts, positive(a.prompts));
        }
    }
    std::vector<DayPoint> out;
    out.reserve(points.size());
    for (auto& [key, p] : points) out.push_back(p);
    return out;
}

// Works in two stages: figures are summed under the raw model name, then merged by display name,
// so that name is made once per distinct model and not once per bucket.
std::vector<Ranked> byModel(Sessions sessions, std::optional<double> since, const PricingTable& pricing) {
    const int32_t lower = lowerSlot(since);
    BucketPricer pricer(pricing);
    std::unordered_map<std::string_view, Ranked> raw;
    // A session's buckets often take turns between its models: the few names met are found in a
    // short list, which points into the hash (whose entries stay put), before the name is hashed.
    RecentNames<Ranked*> recent;
    for (const SessionSummary* s : sessions) {
        for (const UsageBucket& b : s->usage) {
            if (b.slot < lower) continue;
            Ranked*& found = recent.find(b.model);
            if (!found) found = &raw[b.model];
            Ranked& r = *found;
            r.tokens = add(r.tokens, figure(b.tokens));
            Cost c = costOf(b, pricer);
            r.cost += c.usd;
            r.unpriced = r.unpriced || c.unpriced;
            r.count = add(r.count, b.requests);
        }
    }
    std::unordered_map<std::string, Ranked> named;
    // Ranking has to wait for this merge: two raw names with 100 and 50 tokens that share a
    // display name make 150 and rank above a model with 120.
    for (const auto& [model, r] : raw) {
        std::string name = modelDisplayName(model);
        Ranked& m = named[name];
        m.name = name;
        m.tokens = add(m.tokens, r.tokens);
        m.cost += r.cost;
        m.count = add(m.count, r.count);
        m.unpriced = m.unpriced || r.unpriced;
    }
    std::vector<Ranked> out;
    out.reserve(named.size());
    for (auto& [name, r] : named) out.push_back(std::move(r));
    // Names break ties so that equal entries keep one order from run to run.
    std::sort(out.begin(), out.end(), [](const Ranked& a, const Ranked& b) {
        return a.tokens != b.tokens ? a.tokens > b.tokens : a.name < b.name;
    });
    return out;
}

std::vector<ModelDay> modelDaily(Sessions sessions, double since, const std::set<std::string>& top, Bucket by,
                                 const Calendar& calendar, const PricingTable& pricing) {
    const int32_t lower = Slot::of(since);
    SlotCalendar cal(calendar);
    BucketPricer pricer(pricing);
    // Each label is held once, and an entry is known by its day and its label's address, hashed: a
    // tree keyed by the label's text compared names at nearly every bucket of a year of usage. The
    // entries are put in order, by day and then by label, once at the end.
    std::unordered_set<std::string> names;
    std::unordered_map<std::string_view, const std::string*> labels;
    struct Key {
        double day;
        const std::string* label;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        // The multiplication spreads the day's hash across the word before the label's address is
        // mixed in. A clash costs only time, because equality still compares both fields.
        size_t operator()(const Key& k) const noexcept {
            return std::hash<double>()(k.day) * 0x9E3779B97F4A7C15ull ^ std::hash<const void*>()(k.label);
        }
    };
    std::unordered_map<Key, ModelDay, KeyHash> entries;
    // Consecutive buckets mostly share a day, and take turns between a few models: each model met
    // lately is found in a short list with its label and the entry it added to last.
    struct Recent {
        const std::string* label = nullptr;
        ModelDay* entry = nullptr;
    };
    RecentNames<Recent> recent;
    for (const SessionSummary* s : sessions) {
        for (const UsageBucket& b : s->usage) {
            if (b.slot < lower) continue;
            Recent& r = recent.find(b.model);
            // No label means that the name is new or has lost its place in the short list. In the
            // second case the labels map still knows it, so the display name is not made again.
            if (!r.label) {
                auto [found, fresh] = labels.try_emplace(b.model, nullptr);
                if (fresh) {
                    std::string name = modelDisplayName(b.model);
                    // Inserting a text already present returns the existing one, so all models
                    // outside the top share one address and hence one entry per day or hour: two
                    // of them with 10 and 5 tokens on a day give a single "Other" of 15.
                    found->second = &*names.insert(top.count(name) ? std::move(name) : std::string(otherModels)).first;
                }
                r.label = found->second;
            }
            const std::string* label = r.label;
            ModelDay*& entry = r.entry;
            const double start = cal.bucket(b.slot, by);
            // The remembered entry serves only while the start stays the same. Another session may
            // return to an earlier day, so a changed start is looked up before an entry is made.
            if (!entry || entry->day != start) {
                auto [it, made] = entries.try_emplace(Key{start, label});
                entry = &it->second;
                if (made) {
                    entry->day = start;
                    entry->model = *label;
                    entry->id = entry->model + "|" + secondsText(start);
                }
            }
            ModelDay& e = *entry;
            e.tokens = add(e.tokens, figure(b.tokens));
            e.cost += costOf(b, pricer).usd;
        }
    }
    std::vector<ModelDay> out;
    out.reserve(entries.size());
    for (auto& [key, e] : entries) out.push_back(std::move(e));
    // Hash order means nothing, so the sort is required. Each pair of start and label occurs once,
    // which leaves no ties; "Other" takes its alphabetical place among the models.
    std::sort(out.begin(), out.end(), [](const ModelDay& a, const ModelDay& b) {
        return a.day != b.day ? a.day < b.day : a.model < b.model;
    });
    return out;
}

// Sums each session on its own first, so the project's name is fetched and hashed once per session
// rather than once per bucket. Sessions whose project names are equal share a row.
std::vector<Ranked> byProject(Sessions sessions, std::optional<double> since, const PricingTable& pricing) {
    const int32_t lower = lowerSlot(since);
    BucketPricer pricer(pricing);
    std::unordered_map<std::string, Ranked> projects;
    for (const SessionSummary* s : sessions) {
        Ranked here;
        bool used = false;
        for (const UsageBucket& b : s->usage) {
            if (b.slot < lower) continue;
            used = true;
            here.tokens = add(here.tokens, figure(b.tokens));
            Cost c = costOf(b, pricer);
            here.cost += c.usd;
            here.unpriced = here.unpriced || c.unpriced;
        }
        if (!used) continue;
        std::string name = s->projectName();
        Ranked& r = projects[name];
        r.name = std::move(name);
        r.tokens = add(r.tokens, here.tokens);
        r.cost += here.cost;
        r.unpriced = r.unpriced || here.unpriced;
        // Counts summaries, not distinct ids as the totals do.
        if (!s->isProgrammatic) r.count = add(r.count, 1);
        else r.scripted = add(r.scripted, 1);
    }
    std::vector<Ranked> out;
    out.reserve(projects.size());
    for (auto& [name, r] : projects) out.push_back(std::move(r));
    // Cost leads here, where models rank by tokens. A project whose usage has no price costs 0, so
    // it comes after every project with a cost above 0, however many tokens it used.
    std::sort(out.begin(), out.end(), [](const Ranked& a, const Ranked& b) {
        if (a.cost != b.cost) return a.cost > b.cost;
        if (a.tokens != b.tokens) return a.tokens > b.tokens;
        return a.name < b.name;
    });
    return out;
}

std::map<std::pair<double, AgentID>, Totals> byPeriod(Sessions sessions, Period period, const Calendar& calendar,
                                                      const PricingTable& pricing) {
    SlotCalendar cal(calendar);
    std::unordered_map<int32_t, double> months;
    auto startOf = [&](int32_t slot) {
        if (period == Period::day) return cal.day(slot);
        auto [it, fresh] = months.try_emplace(slot, 0.0);
        if (fresh) it->second = calendar.startOfMonth(Slot::start(slot));
        return it->second;
    };
    BucketPricer pricer(pricing);
    std::map<std::pair<double, AgentID>, Totals> out;
    // The period and agent are part of the key, so a session used on both sides of midnight counts
    // once on each day but once in the month. Daily session counts can thus add up to more than
    // the monthly one.
    std::set<std::pair<std::pair<double, AgentID>, std::string_view>> counted;
    for (const SessionSummary* s : sessions) {
        for (const UsageBucket& b : s->usage) {
            auto key = std::make_pair(startOf(b.slot), s->agent());
            Totals& t = out[key];
            addTokens(t.tokens, b.tokens);
            Cost c = costOf(b, pricer);
            t.cost += c.usd;
            t.unpriced = t.unpriced || c.unpriced;
            t.requests = add(t.requests, b.requests);
            // The insertion succeeds only the first time, so later buckets of the same session and
            // period add no further session.
            if (!s->isProgrammatic && counted.emplace(key, s->id()).second) t.sessions = add(t.sessions, 1);
        }
        for (const ActivitySlot& a : s->activity) {
            auto key = std::make_pair(startOf(a.slot), s->agent());
            // The row is made before its figures are looked at, so a slot with nothing but zeros
            // still gives its period a row.
            Totals& t = out[key];
            t.activeSeconds = add(t.activeSeconds, positive(a.activeSeconds));
            t.prompts = add(t.prompts, positive(a.prompts));
            // Shares the set used for the buckets, so a session already counted for its tokens is
            // not counted again for its prompts.
            if (a.prompts > 0 && !s->isProgrammatic && counted.emplace(key, s->id()).second)
                t.sessions = add(t.sessions, 1);
        }
    }
    return out;
}

std::map<double, int64_t> heatmap(Sessions sessions, int days, double now, const Calendar& calendar) {
    // Today is one of the days: 7 goes back 6 days from today's start, and 0 or a negative number
    // is treated as 1, today alone.
    const int32_t lower = Slot::of(calendar.startOfDay(now, -(std::max(days, 1) - 1)));
    SlotCalendar cal(calendar);
    std::map<double, int64_t> out;
    // A session's slots come in order: most fall in the day of the one before.
    double lastDay = 0;
    int64_t* last = nullptr;
    for (const SessionSummary* s : sessions) {
        for (const ActivitySlot& a : s->activity) {
            // Slots without active time are dropped before the map is touched, so days without
            // activity have no key.
            if (a.slot < lower || a.activeSeconds <= 0) continue;
            const double day = cal.day(a.slot);
            // The pointer is tested too, because 0 can be a real day start (1 January 1970 in UTC)
            // and cannot stand for "none yet".
            if (!last || lastDay != day) {
                last = &out[day];
                lastDay = day;
            }
            int64_t& v = *last;
            v = add(v, a.activeSeconds);
        }
    }
    return out;
}

HeatGrid heatGrid(Sessions sessions, double now, const Calendar& calendar) {
    HeatGrid grid;
    const double today = calendar.startOfDay(now);
    const int weekday = calendar.civil(today).weekday;
    // Puts today in the last of the 53 columns, in its weekday's row. Sunday gives 364, the
    // column's first cell, and Saturday 370, the last of 371. On a Wednesday the index is 3 + 364
    // = 367, and 367 days back is a Sunday, so the first column starts on one.
    grid.todayIndex = (weekday - 1) + 364;
    grid.start = calendar.startOfDay(today, -grid.todayIndex);
    // Today's index plus one is the number of days from the first cell through today, so the map
    // reaches back exactly to the grid's start.
    const std::map<double, int64_t> map = heatmap(sessions, static_cast<int>(grid.todayIndex) + 1, now, calendar);
    int64_t largest = 0, sum = 0;
    for (int64_t i = 0; i <= grid.todayIndex; ++i) {
        // Each day's start is asked of the calendar, since stepping by 86400 seconds would miss
        // the map's exact keys after a clock change. The loop stops at today: activity on later
        // days is left out, and the cells after today stay 0.
        auto it = map.find(calendar.startOfDay(grid.start, i));
        const int64_t v = it == map.end() ? 0 : it->second;
        grid.values[static_cast<size_t>(i)] = v;
        largest = std::max(largest, v);
        sum = add(sum, v);
        if (v > 0) ++grid.activeDays;
    }
    // An empty year gives 1 rather than 0, so a cell can be divided by this value.
    grid.maxValue = largest >= 2 ? largest : 1;
    grid.hours = static_cast<double>(sum) / 3600.0;
    return grid;
}

Punch punchcard(Sessions sessions, std::optional<double> since, const Calendar& calendar) {
    const int32_t lower = lowerSlot(since);
    SlotCalendar cal(calendar);
    Punch punch = emptyPunch;
    for (const SessionSummary* s : sessions) {
        if (s->isProgrammatic) continue;
        for (const ActivitySlot& a : s->activity) {
            // Empty slots are passed over before the calendar is asked.
            if (a.slot < lower || (a.prompts <= 0 && a.activeSeconds <= 0)) continue;
            auto [row, hour] = cal.weekdayHour(a.slot);
            int64_t& cell = punch[static_cast<size_t>(row)][static_cast<size_t>(hour)];
            // A slot with 3 prompts and 400 active seconds adds 4; one with no prompts and exactly
            // 300 seconds adds 0. The inner sum cannot overflow, as it starts from a 32-bit count.
            cell = add(cell, positive(a.prompts) + (a.activeSeconds > 300 ? 1 : 0));
        }
    }
    return punch;
}

std::optional<Block> currentBlock(Sessions sessions, double now, const Calendar& calendar,
                                  const PricingTable& pricing) {
    constexpr double lookback = 36000, length = 18000;
    const int32_t lower = Slot::of(now - lookback);
    BucketPricer pricer(pricing);
    // Slots are summed across all sessions before any block is cut, because the cutting needs them
    // in time order and sessions may overlap.
    std::map<int32_t, Block> perSlot;  // tokens and cost of each slot, in slot order
    for (const SessionSummary* s : sessions) {
        for (const UsageBucket& b : s->usage) {
            if (b.slot < lower) continue;
            Block& sum = perSlot[b.slot];
            sum.tokens = add(sum.tokens, figure(b.tokens));
            Cost c = costOf(b, pricer);
            sum.cost += c.usd;
            sum.unpriced = sum.unpriced || c.unpriced;
        }
    }
    std::optional<Block> block;
    for (const auto& [slot, sum] : perSlot) {
        const double start = Slot::start(slot);
        // The end is exclusive. Use at 9:40, 13:30 and 15:00 gives a block from 9:00 to 14:00 that
        // takes in the 13:30 slot; the 15:00 slot then opens a block that runs to 20:00.
        if (block && start < block->end) {
            block->tokens = add(block->tokens, sum.tokens);
            block->cost += sum.cost;
            block->unpriced = block->unpriced || sum.unpriced;
            continue;
        }
        // Replaces the earlier block outright and starts from this slot's tokens, cost and flag,
        // so only the latest block is left when the loop ends.
        block = sum;
        // Counting from the start of the hour means that a block first used at 9:45 ends at 14:00,
        // not 14:45.
        block->start = calendar.startOfHour(start);
        block->end = block->start + length;
    }
    if (!block) return std::nullopt;
    // With the latest use at 10:30, the block ends at 15:00: at 14:59 it is returned, at 15:00
    // there is none.
    block->isActive = now < block->end;
    if (!block->isActive) return std::nullopt;
    return block;
}

}  // namespace ludrel::UsageEngine

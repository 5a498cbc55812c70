/*
 * Keeps a thinned list of percent readings for each window key, converts it to and from JSON text,
 * and works out figures from limit readings. append and forget edit the ordered map in place.
 * encode and decode shift times by epoch2001 in opposite directions, so both must change together.
 * The LimitFigures functions hold no state; where time matters, the caller passes it in.
 */
#include "Ludrel/Model/LimitHistory.h"

#include <algorithm>
#include <cmath>

#include "Ludrel/Util/JSON.h"

namespace ludrel {

bool LimitHistory::append(const LimitWindow& window, double now) {
    auto& list = points_[window.id()];
    if (!list.empty()) {
        const HistoryPoint& last = list.back();
        // Compares with the last point kept, not the last one offered, so a slow drift adds up
        // until it is stored. After 40 % kept at t = 1000, a 40 % at 1599 is skipped and one at
        // 1600 is kept.
        if (std::fabs(last.pct - window.usedPercent) < 0.01 && window.observedAt - last.t < quietSeconds) return false;
    }
    list.push_back({window.observedAt, window.usedPercent});
    const double oldest = now - keepSeconds;
    // Scans the whole list instead of trimming its front, since nothing here makes the points
    // arrive in time order.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const HistoryPoint& p) { return p.t < oldest; }),
               list.end());
    return true;
}

bool LimitHistory::forget(const std::string& targetID) {
    const std::string prefix = targetID + ":";
    bool any = false;
    // Keys with a common prefix are neighbours in the ordered map, so the walk can stop at the
    // first mismatch. The colon in the prefix keeps target "x" from also dropping
    // "x~work:five_hour".
    for (auto it = points_.lower_bound(prefix); it != points_.end() && it->first.starts_with(prefix);) {
        it = points_.erase(it);
        any = true;
    }
    return any;
}

std::string LimitHistory::encode() const {
    JSONObject root;
    for (const auto& [key, list] : points_) {
        JSONArray array;
        array.reserve(list.size());
        for (const auto& p : list) array.emplace_back(JSONObject{{"t", p.t - epoch2001}, {"pct", p.pct}});
        root.set(key, JSONValue(std::move(array)));
    }
    return JSONText::compact(JSONValue(std::move(root)));
}

LimitHistory LimitHistory::decode(std::string_view text) {
    LimitHistory out;
    auto root = JSONText::parseObject(text);
    if (!root) return out;
    for (const auto& [key, value] : *root) {
        const JSONArray* array = value.array();
        // One bad entry gives up the whole text: a new empty history is returned, not the partly
        // filled `out`.
        if (!array) return {};
        std::vector<HistoryPoint> list;
        for (const auto& item : *array) {
            const JSONObject* o = item.object();
            const JSONValue* t = o ? o->find("t") : nullptr;
            const JSONValue* pct = o ? o->find("pct") : nullptr;
            if (!t || !pct || !t->isNumber() || !pct->isNumber() || !t->double_() || !pct->double_()) return {};
            list.push_back({*t->double_() + epoch2001, *pct->double_()});
        }
        out.points_[key] = std::move(list);
    }
    return out;
}

namespace LimitFigures {

namespace {

struct Elapsed {
    double length, elapsed;
};

std::optional<Elapsed> elapsedOf(const LimitWindow& w, double now) {
    if (!w.resetsAt || !w.windowMinutes || *w.windowMinutes <= 0) return std::nullopt;
    const double length = double(*w.windowMinutes) * 60;
    // The window's start is its reset minus its length. With 300 minutes (18000 s) and a reset
    // 12000 s ahead, 6000 s have elapsed; the result is negative before the start.
    return Elapsed{length, now - (*w.resetsAt - length)};
}

}  // namespace

std::optional<double> pace(const LimitWindow& window, double now) {
    auto e = elapsedOf(window, now);
    if (!e) return std::nullopt;
    // Clamped so that the even share stays within 0 to 100 %. At 50 % used and 6000 of 18000 s
    // elapsed, the pace is 50 - 33.3 = 16.7 points ahead.
    const double part = e->elapsed <= 0 ? 0 : std::min(e->elapsed, e->length);
    return window.usedPercent - part / e->length * 100;
}

std::optional<double> projectedAtReset(const LimitWindow& window, double now) {
    auto e = elapsedOf(window, now);
    // The negated comparison also turns away a NaN.
    if (!e || !(e->elapsed > 300)) return std::nullopt;
    // Multiplied first, so a use that reaches exactly the limit reads exactly 100.
    return e->length * window.usedPercent / e->elapsed;
}

Crossings crossings(std::optional<double> previous, double now, double warn) {
    Crossings out;
    // A missing previous reading counts as 0, so a first reading of 96 with a warning level of 80
    // reports both 80 and 95.
    const double p = previous.value_or(0);
    if (now >= warn && p < warn) out.thresholds.push_back(warn);
    if (now >= 95 && p < 95) out.thresholds.push_back(95);
    out.reset = previous && *previous >= warn && now < 5;
    return out;
}

std::optional<LimitWindow> tightest(const std::vector<const LimitsSnapshot*>& snapshots, double now) {
    std::optional<LimitWindow> best;
    for (const LimitsSnapshot* s : snapshots)
        for (const auto& w : s->windows) {
            // Aged before comparing, so a window whose reset has passed competes with 0, not with
            // its old figure.
            LimitWindow e = w.effective(now);
            if (!best || e.usedPercent > best->usedPercent) best = std::move(e);
        }
    return best;
}

double refreshInterval(double minutes) {
    // std::max would hand a NaN first argument back, so it is replaced beforehand.
    if (std::isnan(minutes)) minutes = 2;
    return std::max(minutes, 2.0) * 60;
}

Gate gate(bool remoteOn, bool force, bool backingOff, bool fresh) {
    // The order is the rule: force overrides backing off and freshness, but not remote reading
    // being switched off.
    if (!remoteOn) return Gate::notAsked;
    if (force) return Gate::read;
    if (backingOff) return Gate::backingOff;
    return fresh ? Gate::notAsked : Gate::read;
}

}  // namespace LimitFigures

}  // namespace ludrel

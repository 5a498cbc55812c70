#pragma once
// The history of limit readings per window (the window key: the login's identity, ":" and the
// window's kind), with the rules that keep it small, and its file "limits-history.json": one compact
// JSON object of window key → [{"t": seconds since 2001-01-01 UTC, "pct": percent}].
//
// A value confined to its owner's thread (the limits service's main thread); no I/O here.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Limits.h"

namespace ludrel {

struct HistoryPoint {
    double t = 0;  // seconds since 1970 (the file counts from 2001)
    double pct = 0;
    bool operator==(const HistoryPoint&) const = default;
};

class LimitHistory {
public:
    // An unchanged reading (within 0.01 points) is kept at most once per this many seconds.
    static constexpr double quietSeconds = 600;
    // Points older than this are dropped when their window gets a new point.
    static constexpr double keepSeconds = 8 * 86400;
    // Seconds from 1970-01-01 to 2001-01-01, the file's epoch.
    static constexpr double epoch2001 = 978307200;

    // Appends the window's reading under its key unless it repeats the last point within
    // `quietSeconds`; then drops the key's points older than `keepSeconds` before `now`. Whether the
    // history changed.
    bool append(const LimitWindow& window, double now);
    // Drops every key of the target (its id followed by ":"); whether anything went.
    bool forget(const std::string& targetID);

    const std::map<std::string, std::vector<HistoryPoint>>& points() const { return points_; }

    std::string encode() const;
    // The file's text; an empty history when it does not decode as a whole.
    static LimitHistory decode(std::string_view text);

    bool operator==(const LimitHistory&) const = default;

private:
    std::map<std::string, std::vector<HistoryPoint>> points_;
};

namespace LimitFigures {

// How far ahead of an even pace the window is used, in percentage points (usedPercent minus the part
// of the window elapsed); none without a reset time or a positive length.
std::optional<double> pace(const LimitWindow& window, double now);
// The use at the reset if it goes on at the rate seen so far; none until more than 300 s of the
// window have passed, or without a reset time or a positive length.
std::optional<double> projectedAtReset(const LimitWindow& window, double now);

// The thresholds a window crossed between two readings, in rising order (the warning level, then 95),
// and whether it reset (it was at or above the warning level and is now below 5).
struct Crossings {
    std::vector<double> thresholds;
    bool reset = false;
};
// `previous`: the percent of the same kind's window in the previous snapshot, absent without one.
Crossings crossings(std::optional<double> previous, double now, double warn);

// The most used window of the snapshots, each as it reads at `now`; the first one met on a tie, so
// the caller passes the snapshots in a fixed order.
std::optional<LimitWindow> tightest(const std::vector<const LimitsSnapshot*>& snapshots, double now);

// Seconds between two vendor reads of a target: the interval in minutes, at least 2 (not a number
// counts as 2).
double refreshInterval(double minutes);

// What a pass does about the vendor.
enum class Gate { read, backingOff, notAsked };
// Remote off: not asked. Forced: read. Backing off: backing off. Fresh: not asked. Else read.
Gate gate(bool remoteOn, bool force, bool backingOff, bool fresh);

}  // namespace LimitFigures

}  // namespace ludrel

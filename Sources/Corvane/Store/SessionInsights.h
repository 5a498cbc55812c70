#pragma once
// The figures of the Insights tab as plain functions of the session summary, its transcript and the
// price table: the figure tiles, the token mix, the context per model call, the rows per model and per
// tool, and the details. A session's token total is input + output + cache read + cache write
// (reasoning is part of output), summed without overflow: counts near 2^63 stay at the largest value.

#include <QLocale>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/CoreModel.h"
#include "Ludrel/Usage/Pricing.h"

namespace corvane::SessionInsights {

int64_t tokenTotal(const ludrel::TokenUsage& usage);

// "<1%" for a share above 0 and below 0.005, else the share in whole percent rounded half to even.
QString shareText(double part, double whole);

struct Tile {
    QString label, symbol, value;
    bool operator==(const Tile&) const = default;
};
// The cost tile: recorded, API-equivalent or unknown ("—"); `partial`: some models had no price.
Tile costTile(const std::optional<ludrel::SessionCost>& cost);
// Tokens, cost, active time, span, model calls, tool calls.
std::vector<Tile> tiles(const ludrel::SessionSummary& session, const std::optional<ludrel::SessionCost>& cost,
                        const QLocale& locale = QLocale());
// The note under the tiles when some of the session's models had no price; none otherwise.
std::optional<QString> unpricedNote(const std::optional<ludrel::SessionCost>& cost);

// The token mix: input, output, cache read and cache write, and the bar's segments.
struct Kind {
    QString label;
    int64_t count = 0;
    QString share;
};
std::vector<Kind> tokenKinds(const ludrel::TokenUsage& usage);
struct Segment {
    int kind = 0;  // 0 input, 1 output, 2 cache read, 3 cache write
    double width = 0;
    bool operator==(const Segment&) const = default;
};
// The kinds whose share is at least 0.005, each max(2, (W - 2(n-1)) x count / total) wide.
std::vector<Segment> tokenBar(const ludrel::TokenUsage& usage, double innerWidth);
std::optional<QString> reasoningNote(const ludrel::TokenUsage& usage);

// One point per transcript item with its own usage and a time, in transcript order.
struct Point {
    int64_t id = 0;
    double time = 0;
    int64_t tokens = 0;
    bool operator==(const Point&) const = default;
};
std::vector<Point> contextSeries(const ludrel::Transcript& transcript);

// The time axis under the chart: marks at a round step (seconds, minutes, hours or days, on the wall
// clock's round times) between `t0` and `t1`, the smallest step that gives no more than `most` marks.
// Labelled with the time of day, or with the day for steps of a day or more. None when the span is not
// finite or no round step fits, so the axis falls back to its two ends.
struct TimeTick {
    double time = 0;
    QString label;
    bool operator==(const TimeTick&) const = default;
};
std::vector<TimeTick> timeTicks(double t0, double t1, int most, const QLocale& locale = QLocale());

struct ModelRow {
    std::string name;
    int64_t calls = 0;
    int64_t total = 0;
    std::optional<double> cost;  // list price of the summed tokens; none without a price
};
// The usage buckets folded by model name, largest total first.
std::vector<ModelRow> modelRows(const ludrel::SessionSummary& session, const ludrel::PricingTable* pricing);
// "2 web searches · 0 web fetches"; none when the session made neither.
std::optional<QString> webLine(const ludrel::SessionSummary& session);

struct ToolRow {
    std::string name;
    int64_t count = 0;
    double fraction = 0;  // of the largest shown count
    QString share;        // of all calls of all tools
};
struct Tools {
    std::vector<ToolRow> rows;          // at most 12, most used first, ties by name
    std::optional<QString> more;        // "3 more tools, 12 calls"
    QString header;                     // "1,234 calls · 5 errors"
};
Tools tools(const ludrel::SessionSummary& session, const QLocale& locale = QLocale());

struct Detail {
    QString label, value;
    bool operator==(const Detail&) const = default;
};
// The details grid; `account`: the account line when the session's account must be told apart.
std::vector<Detail> details(const ludrel::SessionSummary& session, const std::optional<QString>& account);
// A byte count in decimal units: "512 bytes", "1.5 MB".
QString byteCount(int64_t bytes);

}  // namespace corvane::SessionInsights

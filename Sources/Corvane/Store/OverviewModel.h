#pragma once
// What the Overview screen reads and may do: today's and the week's figures as the usage cache holds
// them, the sessions working now and waiting, each installed agent's tile, the favourites, the recent
// sessions, the activity chart's two choices, and the rules that turn those into what the screen says.
//
// The live lists, the rows' live states and the tiles' counts are taken only while the screen is on
// view; a hidden screen keeps showing what it took last.

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/LimitCardModel.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionList.h"
#include "Ludrel/Usage/UsageAggregates.h"

namespace corvane {

class OverviewModel {
public:
    enum class ActivityMetric { tokens, cost, active };

    // What a session's row shows of its live state.
    struct RowStatus {
        ludrel::LiveState state = ludrel::LiveState::idle;
        std::optional<double> liveSince;
        int subagents = 0;
        bool operator==(const RowStatus&) const = default;
    };

    // One installed agent's tile.
    struct Tile {
        std::optional<ludrel::AgentID> agent;  // none only in one not yet filled
        QString name;
        int64_t sessions = 0;  // not started by a program
        int64_t scripted = 0;  // started by a program
        // The newest session's activity: of those a person started, else of the scripted ones.
        std::optional<double> lastActivity;
        int64_t working = 0;
        ludrel::UsageEngine::Totals week;
        bool counted = false;  // whether `week` holds the figures yet
    };

    struct Snapshot {
        // Null until the cache's first computation over the index's sessions ends; the screen then
        // shows its figures as not known yet, never as zeros.
        const ludrel::UsageAggregates::OverviewData* figures = nullptr;
        double now = 0;
        double launchedAt = 0;
        int installedCount = 0;
        std::vector<ludrel::AgentID> agents;  // installed, in the sidebar's order
        ludrel::SessionList working;
        ludrel::SessionList open;
        ludrel::SessionList favorites;  // newest first, all of them (the screen shows the first ten)
        std::map<std::string, RowStatus> status;  // by session id; absent reads as idle
        std::vector<Tile> tiles;
        bool showCost = true;
        ActivityMetric metric = ActivityMetric::tokens;
        std::optional<double> hoveredDay;  // start of the hovered day of the activity chart
        // The limit cards, in order, and the latest reading among all targets.
        std::vector<LimitCardInfo> limits;
        std::optional<double> limitsReadAt;
    };

    virtual ~OverviewModel() = default;
    virtual const Snapshot& snapshot() const = 0;
    virtual void setMetric(ActivityMetric metric) = 0;
    virtual void setHoveredDay(std::optional<double> day) = 0;
    // On view or hidden: a hidden screen asks the cache for nothing and keeps its lists.
    virtual void setActive(bool active) = 0;
    virtual void openSession(const std::string& id) = 0;
    virtual void openAgent(ludrel::AgentID agent) = 0;
    // "Try again" on a limit card: drops the target's back-off and reads it at once.
    virtual void retryLimits(const std::string& targetID) = 0;
    // "Show limits": the user lets the application read Claude Code's stored login.
    virtual void allowClaudeLogin() = 0;

    static constexpr size_t favoritesShown = 10;

    // "Good morning" (5–11), "Good afternoon" (12–16), "Good evening" (17–21), else "Burning the
    // midnight oil".
    static QString greeting(int hour);
    // "3 sessions are working right now across 2 agents." or, with none working,
    // "1 agent on this computer · everything is quiet."
    static QString statusLine(size_t working, size_t workingAgents, size_t installed);
    // "2 working · 1 waiting for you".
    static QString workingCaption(size_t working, size_t open);
    // "10 starred", or "the 10 most recent of 11".
    static QString favoritesCaption(size_t count);
    // "1 session", "0 sessions".
    static QString sessions(int64_t n);
    // "working", "tool running", "waiting for you"; empty when idle.
    static QString stateWord(ludrel::LiveState state);
    // How long a working session has worked, once a minute has passed; none for a session found
    // working at launch (live since within five seconds of it) and for any other state.
    static std::optional<QString> liveTime(const RowStatus& status, double launchedAt, double now);
    // "1 subagent", "2 subagents"; none below one.
    static std::optional<QString> subagentText(int n);

    // The activity chart: the value a day point stands for, a value's axis label and read-out.
    static QString metricTitle(ActivityMetric metric);  // "Tokens", "Cost", "Active time"
    static double barValue(ActivityMetric metric, const ludrel::UsageEngine::DayPoint& point);
    // A value axis's label, `top` the value at the axis's top (one unit and precision for the axis).
    static QString axisLabel(ActivityMetric metric, double value, double top);
    static QString readOut(ActivityMetric metric, double value);
};

}  // namespace corvane

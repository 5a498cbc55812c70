#pragma once
// The cache of usage figures over the installed agents' sessions: the Overview's, each Usage range's,
// each agent's panel figures and today's totals over all agents.
//
// Screens ask on every evaluation (`refresh` true only while they are on view); a request costs a
// computation only when the feed's data version or the local day changed since that key was last
// computed, or, for the figures that count back from the present (the last 24 hours, the week, the
// five-hour block), when the clock has crossed an hour. A key computes at most once at a time (a
// request while it runs is dropped and picked up by the next one), at most once per `minGap` seconds
// once it has a result, and at once the first time. Nothing is computed while the feed is still
// reading the index, so no screen shows figures of stores not yet filled.
//
// Main thread only. The computation runs on the scheduler's workers over the stores' published lists,
// shared and never copied, and comes back through the scroll deferral under "analytics <key>", so
// figures never change under a scrolling pointer. A result is recorded before it is applied: while it
// waits for scrolling to end, requests with the same stamp are skipped and screens keep the last one.

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Corvane/Store/AppContext.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Usage/UsageAggregates.h"

namespace corvane {

class SessionFeed;

class Analytics final : public QObject {
    Q_OBJECT
public:
    using UsageRange = ludrel::UsageAggregates::UsageRange;
    using UsageData = ludrel::UsageAggregates::UsageData;
    using PanelData = ludrel::UsageAggregates::PanelData;
    using OverviewData = ludrel::UsageAggregates::OverviewData;
    using Totals = ludrel::UsageEngine::Totals;

    static constexpr double minGap = 2.5;

    // `feed` and the context's scheduler, scroll deferral and price table (none: nothing is priced)
    // outlive the cache.
    Analytics(SessionFeed& feed, const AppContext& context, QObject* parent = nullptr);
    ~Analytics() override;

    // The figures, null until the first result has been applied. The pointers stay valid until the
    // next change signal of their kind; the sessions `OverviewData::recent` points at as long as the
    // overview itself.
    const OverviewData* overviewData(bool refresh);
    const UsageData* usageData(UsageRange range, bool refresh);
    // Any period's figures the cache holds, for a screen whose own period is still being computed.
    const UsageData* anyUsageData() const { return usage_.empty() ? nullptr : usage_.begin()->second.get(); }
    const PanelData* panelData(ludrel::AgentID agent);
    std::optional<Totals> todayTotals();
    // Starts the overview and the 30-day range ahead of the first screen.
    void prewarm();
    bool prewarmed() const { return prewarmed_; }

    // The calendar days and hours are counted in (the user's own; tests pin a zone).
    void setCalendar(ludrel::Calendar calendar) { calendar_ = std::move(calendar); }
    const ludrel::Calendar& calendar() const { return calendar_; }
    // Computations started so far (tests and diagnostics).
    int computationsStarted() const { return started_; }
    bool isRunning(const std::string& key) const { return running_.count(key) > 0; }

Q_SIGNALS:
    void overviewChanged();
    void usageChanged();
    void panelsChanged();
    // Only when today's totals differ from the ones held.
    void todayChanged();

private:
    struct Stamp {
        int64_t version = 0;
        int64_t day = 0;   // start of the local day, whole hours since 1970
        int64_t hour = 0;  // start of the local hour, for keys that count back from the present
        bool operator==(const Stamp&) const = default;
    };
    // The lists the computation reads, shared with the stores.
    struct Lists;
    using Compute = std::function<std::shared_ptr<const void>(std::shared_ptr<const Lists>, double now)>;
    using Apply = std::function<void(std::shared_ptr<const void>)>;

    Stamp stamp(bool timeRelative) const;
    void request(const std::string& key, bool timeRelative, std::optional<ludrel::AgentID> agent, Compute compute,
                 Apply apply);
    void start(const std::string& key, bool timeRelative, std::optional<ludrel::AgentID> agent, Compute compute,
               Apply apply);

    SessionFeed& feed_;
    AppContext context_;
    ludrel::Calendar calendar_ = ludrel::Calendar::current();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::shared_ptr<const OverviewData> overview_;
    std::map<std::string, std::shared_ptr<const UsageData>> usage_;
    std::map<ludrel::AgentID, std::shared_ptr<const PanelData>> panels_;
    std::optional<Totals> today_;

    std::map<std::string, Stamp> computed_;
    std::set<std::string> running_;
    std::map<std::string, double> lastStart_;
    int started_ = 0;
    bool prewarmed_ = false;
};

}  // namespace corvane

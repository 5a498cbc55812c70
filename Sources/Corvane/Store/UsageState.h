#pragma once
// The Usage screen's state over the usage cache: the screen's choices and the snapshot it paints.
//
// Main thread only. While its screen is on view (`setActive(true)`) every recompute asks the cache
// for the chosen period with refresh, so new data, a new day or hour start the computation there;
// while hidden it asks without refresh and so starts nothing, and keeps showing what it had.

#include <QObject>

#include "Corvane/Store/Analytics.h"
#include "Corvane/Store/UsageModel.h"

namespace corvane {

class SessionFeed;

class UsageState final : public QObject, public UsageModel {
    Q_OBJECT
public:
    // `analytics` and `feed` outlive the state.
    UsageState(Analytics& analytics, SessionFeed& feed, QObject* parent = nullptr);

    const Snapshot& snapshot() const override { return snapshot_; }
    void setRange(RangeOption range) override;
    void setGroupBy(GroupBy group) override;
    void setMetric(Metric metric) override;
    void setHoveredBar(std::optional<double> start) override;

    void setActive(bool active) override;
    bool active() const { return active_; }
    void recompute();

Q_SIGNALS:
    void changed();

private:
    Analytics& analytics_;
    SessionFeed& feed_;
    bool active_ = true;
    Snapshot snapshot_;
    ludrel::UsageAggregates::UsageData empty_;
};

}  // namespace corvane

/*
 * Turns the feed's session lists into usage figures on worker threads and keeps the latest result
 * under a string key. The getters that can compute hand request() a compute and an apply closure
 * and then return what is already held, so a caller sees older figures or none and learns of new
 * ones by signal. request() decides whether a run is due, start() pins the lists and passes them
 * to a worker, and the posted result is stamped in computed_ before it is applied. The worker
 * touches none of the bookkeeping maps, which is why they need no lock.
 */
#include "Corvane/Store/Analytics.h"

#include <cmath>

#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/ScrollDeferral.h"
#include "Corvane/Store/SessionFeed.h"
#include "Ludrel/Usage/Pricing.h"

namespace corvane {

namespace Agg = ludrel::UsageAggregates;

struct Analytics::Lists {
    // Held so that the pointers below, and those of a result, stay valid.
    std::vector<std::shared_ptr<const AgentStore::Prepared>> keep;
    // One entry for each agent asked for, in the order of `keep`. An agent without a store has an
    // empty entry rather than none, so a single-agent key can rely on index 0.
    std::vector<std::vector<const ludrel::SessionSummary*>> sessions;

    Agg::AgentLists spans() const { return Agg::AgentLists(sessions.begin(), sessions.end()); }
};

namespace {

// Static because the compute closures capture the table by reference and read it on a worker, long
// after the getter has returned.
const ludrel::PricingTable& noPrices() {
    static const ludrel::PricingTable table;
    return table;
}

// Rounds down, also before 1970: 7199 s gives 1, 7200 s gives 2 and -1800 s gives -1, where a
// plain cast would give 0. Whole numbers let stamps be compared exactly.
int64_t wholeHours(double t) { return static_cast<int64_t>(std::floor(t / 3600)); }

}  // namespace

Analytics::Analytics(SessionFeed& feed, const AppContext& context, QObject* parent)
    : QObject(parent), feed_(feed), context_(context) {
    // Asked ahead while the first figures could not be made yet (a first run's stores still filling):
    // asked again once they can.
    connect(&feed_, &SessionFeed::dataVersionChanged, this, [this] {
        // Stops acting once an overview is held; from then on only the getters ask for new
        // figures. A repeat while the first run is still under way is turned away by running_.
        if (prewarmed_ && !overview_) prewarm();
    });
}

Analytics::~Analytics() { *alive_ = false; }

Analytics::Stamp Analytics::stamp(bool timeRelative) const {
    const double now = feed_.now();
    Stamp s;
    s.version = feed_.dataVersion();
    s.day = wholeHours(calendar_.startOfDay(now));
    // For other keys the hour stays 0 on both sides of the comparison, so the clock crossing an
    // hour does not make them stale.
    if (timeRelative) s.hour = wholeHours(calendar_.startOfHour(now));
    return s;
}

void Analytics::request(const std::string& key, bool timeRelative, std::optional<ludrel::AgentID> agent,
                        Compute compute, Apply apply) {
    // Figures over stores the index has not filled yet would be false zeros; the end of that read
    // moves the data version on, and the screens ask again.
    if (feed_.readingIndex()) return;
    auto done = computed_.find(key);
    // A first run's stores fill with the agents' first scans: until they are in, figures would read
    // as zeros, and the screens keep saying they are counting.
    if (done == computed_.end() && feed_.awaitingFirstScans()) return;
    const Stamp now = stamp(timeRelative);
    if (done != computed_.end() && done->second == now) return;
    if (running_.count(key)) return;
    // Marked before any delay, so the key counts as running while it waits for its turn as well.
    // Requests in that time are dropped, and start() takes its stamp late enough to cover them.
    running_.insert(key);
    double delay = 0;
    if (done != computed_.end()) {
        auto last = lastStart_.find(key);
        const double since = last == lastStart_.end() ? INFINITY : context_.scheduler->now() - last->second;
        // The gap runs from start to start. With minGap at 2.5, a run started 1 s ago gives a
        // delay of 1.5 s; one started 4 s ago gives -1.5, which becomes 0 and starts at once.
        // Without a recorded start the difference is minus infinity, also 0.
        delay = minGap - since;
        if (!(delay > 0)) delay = 0;
    }
    if (delay == 0) {
        start(key, timeRelative, agent, std::move(compute), std::move(apply));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    context_.scheduler->after(delay, [this, alive, key, timeRelative, agent, compute = std::move(compute),
                                      apply = std::move(apply)]() mutable {
        if (alive.expired()) return;
        start(key, timeRelative, agent, std::move(compute), std::move(apply));
    });
}

void Analytics::start(const std::string& key, bool timeRelative, std::optional<ludrel::AgentID> agent,
                      Compute compute, Apply apply) {
    Scheduler& scheduler = *context_.scheduler;
    lastStart_[key] = scheduler.now();
    // Taken afresh, as the data may have moved on during the delay, and before the lists are read.
    // If the data changes while the worker runs, this stamp no longer matches and the next request
    // computes again.
    const Stamp at = stamp(timeRelative);
    auto lists = std::make_shared<Lists>();
    const std::vector<ludrel::AgentID> agents = agent ? std::vector<ludrel::AgentID>{*agent} : feed_.installedAgents();
    for (ludrel::AgentID a : agents) {
        const AgentStore* store = feed_.existingStore(a);
        // Holding the published list keeps its sessions alive for the worker even if the store
        // publishes another one meanwhile. The null for a missing store keeps the agents'
        // positions.
        lists->keep.push_back(store ? store->listed() : nullptr);
    }
    const double now = feed_.now();
    ++started_;
    std::weak_ptr<bool> alive = alive_;
    // The worker part uses only what it captured, never a member through `this`; the scheduler is
    // captured on its own for that reason, since the cache may be gone by the time the result is
    // ready.
    scheduler.background([this, alive, &scheduler, lists, now, key, at, compute = std::move(compute),
                          apply = std::move(apply)]() mutable {
        for (const auto& prepared : lists->keep) {
            auto& out = lists->sessions.emplace_back();
            if (!prepared) continue;
            out.reserve(prepared->sessions.size());
            for (const ludrel::SessionSummary& s : prepared->sessions) out.push_back(&s);
        }
        std::shared_ptr<const void> result = compute(lists, now);
        scheduler.post([this, alive, key, at, result = std::move(result), apply = std::move(apply)]() mutable {
            if (alive.expired()) return;
            computed_[key] = at;
            // The key is free again before the result is applied, so a newer run can start while
            // this one still waits for scrolling to end.
            running_.erase(key);
            auto work = [alive, result = std::move(result), apply = std::move(apply)] {
                // Checked a second time because the scroll deferral may run this well after the
                // check above.
                if (!alive.expired()) apply(result);
            };
            if (context_.scroll) {
                context_.scroll->afterScroll(QStringLiteral("analytics ") + QString::fromStdString(key), std::move(work));
            } else {
                work();
            }
        });
    });
}

namespace {
// A result that keeps the lists it points into.
template <class T>
std::shared_ptr<const void> holding(std::shared_ptr<const void> lists, T data) {
    // The returned pointer shares ownership of the whole Held but points at `data`. Callers can
    // cast it back to T, and the lists live exactly as long as some copy of the result does.
    struct Held {
        std::shared_ptr<const void> lists;
        T data;
    };
    auto held = std::make_shared<Held>(Held{std::move(lists), std::move(data)});
    return std::shared_ptr<const T>(held, &held->data);
}
}  // namespace

const Analytics::OverviewData* Analytics::overviewData(bool refresh) {
    if (refresh) {
        const ludrel::PricingTable& pricing = context_.pricing ? *context_.pricing : noPrices();
        request(
            "ov", true, std::nullopt,
            [calendar = calendar_, &pricing](std::shared_ptr<const Lists> lists, double now) {
                // The overview's recent sessions point into the lists, hence holding(); the usage
                // and panel results below are stored without them.
                return holding(lists, Agg::overview(lists->spans(), now, calendar, pricing));
            },
            [this](std::shared_ptr<const void> r) {
                overview_ = std::static_pointer_cast<const OverviewData>(r);
                Q_EMIT overviewChanged();
            });
    }
    return overview_.get();
}

const Analytics::UsageData* Analytics::usageData(UsageRange range, bool refresh) {
    const std::string rangeKey = range.key();
    if (refresh) {
        const ludrel::PricingTable& pricing = context_.pricing ? *context_.pricing : noPrices();
        // Only the last 24 hours slide with the clock. The other ranges go stale just with a new
        // data version or a new local day.
        request(
            "u." + rangeKey, range.kind == UsageRange::Kind::last24h, std::nullopt,
            [calendar = calendar_, &pricing, range](std::shared_ptr<const Lists> lists, double now) {
                return std::shared_ptr<const void>(
                    std::make_shared<const UsageData>(Agg::usage(lists->spans(), range, now, calendar, pricing)));
            },
            [this, rangeKey](std::shared_ptr<const void> r) {
                usage_[rangeKey] = std::static_pointer_cast<const UsageData>(r);
                Q_EMIT usageChanged();
            });
    }
    auto it = usage_.find(rangeKey);
    return it == usage_.end() ? nullptr : it->second.get();
}

const Analytics::PanelData* Analytics::panelData(ludrel::AgentID agent) {
    const ludrel::PricingTable& pricing = context_.pricing ? *context_.pricing : noPrices();
    request(
        "p." + std::string(ludrel::rawValue(agent)), true, agent,
        [calendar = calendar_, &pricing](std::shared_ptr<const Lists> lists, double now) {
            // The request names one agent, so the lists have exactly one entry, empty when that
            // agent has no store.
            return std::shared_ptr<const void>(
                std::make_shared<const PanelData>(Agg::panel(lists->sessions.at(0), now, calendar, pricing)));
        },
        [this, agent](std::shared_ptr<const void> r) {
            panels_[agent] = std::static_pointer_cast<const PanelData>(r);
            Q_EMIT panelsChanged();
        });
    auto it = panels_.find(agent);
    return it == panels_.end() ? nullptr : it->second.get();
}

std::optional<Analytics::Totals> Analytics::todayTotals() {
    const ludrel::PricingTable& pricing = context_.pricing ? *context_.pricing : noPrices();
    // Not tied to the hour: the totals count from the start of the local day, which the stamp's
    // day already covers.
    request(
        "today", false, std::nullopt,
        [calendar = calendar_, &pricing](std::shared_ptr<const Lists> lists, double now) {
            std::vector<const ludrel::SessionSummary*> all;
            for (const auto& l : lists->sessions) all.insert(all.end(), l.begin(), l.end());
            return std::shared_ptr<const void>(std::make_shared<const Totals>(
                ludrel::UsageEngine::totals(all, calendar.startOfDay(now), pricing)));
        },
        [this](std::shared_ptr<const void> r) {
            const Totals& t = *std::static_pointer_cast<const Totals>(r);
            // An empty today_ never equals a result, so the first one is announced even when its
            // totals are zero.
            if (today_ == t) return;
            today_ = t;
            Q_EMIT todayChanged();
        });
    return today_;
}

// Harmless to call again: both requests pass through the same checks as a screen's, and the
// constructor's connection relies on that to retry.
void Analytics::prewarm() {
    prewarmed_ = true;
    overviewData(true);
    usageData(UsageRange::days(30), true);
}

}  // namespace corvane

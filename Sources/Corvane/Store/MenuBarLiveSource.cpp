/*
 * Adapts the application's services to the read interface the menu-bar label draws from. Its
 * getters forward to the part that owns the value and keep no copy here, so a listener that hears
 * `changed` has to call them again. Changes travel the other way: signals from the settings,
 * limits, accounts, live tracker, feed and analytics all end in that one signal, which carries no
 * hint of what moved.
 */
#include "Corvane/Store/MenuBarLiveSource.h"

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/Analytics.h"
#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/LiveTracker.h"
#include "Corvane/Store/MenuBarChoices.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionFeed.h"

namespace corvane {

MenuBarLiveSource::MenuBarLiveSource(const AppContext& context, const MenuBarChoices& choices, const LiveTracker& live,
                                     SessionFeed& feed, Analytics* analytics, QObject* parent)
    : QObject(parent), context_(context), choices_(choices), live_(live), feed_(feed), analytics_(analytics) {
    // Emits at once for each incoming signal, so a burst within one turn of the event loop gives
    // as many `changed` signals.
    auto notify = [this] { Q_EMIT changed(); };
    // The connections are bound to the objects the context points to now, while the getters follow
    // its pointers on each call; the two agree only as long as the context keeps the same
    // services.
    connect(context_.prefs, &Preferences::changed, this, notify);
    connect(context_.limits, &LimitsService::changed, this, notify);
    connect(context_.accounts, &AccountsService::foundChanged, this, notify);
    connect(context_.accounts, &AccountsService::loginsChanged, this, notify);
    connect(&live_, &LiveTracker::workingSessionsChanged, this, notify);
    connect(&feed_, &SessionFeed::dataVersionChanged, this, notify);
    connect(&feed_, &SessionFeed::installedAgentsChanged, this, notify);
    connect(&feed_, &SessionFeed::nowChanged, this, notify);
    if (analytics_) connect(analytics_, &Analytics::todayChanged, this, notify);
}

MenuBarMetric MenuBarLiveSource::metric() const { return context_.prefs->menuBarMetric(); }
size_t MenuBarLiveSource::workingCount() const { return live_.workingSessions().size(); }
std::optional<ludrel::AgentID> MenuBarLiveSource::agent() const { return choices_.agent(); }
std::optional<ludrel::AgentAccount> MenuBarLiveSource::account(ludrel::AgentID agent) const {
    return choices_.account(agent);
}
std::vector<std::string> MenuBarLiveSource::pairIDs() const { return choices_.pairIDs(); }
std::string MenuBarLiveSource::limitName(const std::string& id) const { return choices_.limitName(id); }
QColor MenuBarLiveSource::limitColor(const std::string& id) const { return choices_.limitColor(id); }
std::vector<ludrel::LimitWindow> MenuBarLiveSource::windows(const std::string& id) const {
    return context_.limits->windows(id);
}
std::optional<ludrel::LimitWindow> MenuBarLiveSource::tightest() const { return context_.limits->tightest(); }
// Null means there is no entry for `id`. Otherwise the result points into the service's own
// container, so use it at once rather than keep it across a later change of the limits.
const ludrel::LimitsSnapshot* MenuBarLiveSource::snapshot(const std::string& id) const {
    auto it = context_.limits->snapshots.find(id);
    return it == context_.limits->snapshots.end() ? nullptr : &it->second;
}
size_t MenuBarLiveSource::trackedCount(ludrel::AgentID agent) const { return context_.accounts->trackedCount(agent); }
std::vector<ludrel::AgentAccount> MenuBarLiveSource::accounts(ludrel::AgentID agent) const {
    return context_.accounts->accounts(agent);
}
bool MenuBarLiveSource::remoteEnabled(const LimitTarget& target) const { return context_.limits->remoteEnabled(target); }
std::optional<double> MenuBarLiveSource::todayCost() const {
    // Absent analytics and totals not yet known both give none, which a caller can tell from a
    // real cost of 0.
    if (!analytics_) return std::nullopt;
    auto totals = analytics_->todayTotals();
    if (!totals) return std::nullopt;
    return totals->cost;
}
double MenuBarLiveSource::now() const { return feed_.now(); }

}  // namespace corvane

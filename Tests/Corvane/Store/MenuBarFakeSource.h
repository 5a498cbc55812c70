/*
 * Answers the label code's questions about the application from plain fields that a test fills in,
 * so no services, files or signals are needed. Most getters hand back a field or look an id up in
 * a map, and an id or agent that is not there reads as empty, not as an error. The maps are
 * independent: a reading, a snapshot and a tracked account for one id must each be set. Nothing is
 * cached, so a change to a field shows at the next call.
 */
#pragma once
// The menu-bar label's view of the application as a table of values, for the label, tooltip and
// controller tests.

#include <map>
#include <set>

#include "Corvane/Store/MenuBarLabel.h"

namespace corvane::testing {

struct FakeMenuBarSource final : MenuBarLabel::Source {
    MenuBarMetric shownMetric = MenuBarMetric::tightestLimit;
    size_t working = 0;
    std::optional<ludrel::AgentID> followed;
    std::map<ludrel::AgentID, ludrel::AgentAccount> chosen;
    std::vector<std::string> pair;
    std::map<std::string, std::vector<ludrel::LimitWindow>> readings;
    std::map<std::string, ludrel::LimitsSnapshot> snapshots;
    std::map<ludrel::AgentID, std::vector<ludrel::AgentAccount>> tracked;
    std::set<std::string> remote;
    std::optional<double> cost;
    // A fixed moment in Unix seconds. Ages are set relative to it, for example clock - 300 for
    // five minutes ago.
    double clock = 1'750'000'000.0;

    MenuBarMetric metric() const override { return shownMetric; }
    size_t workingCount() const override { return working; }
    std::optional<ludrel::AgentID> agent() const override { return followed; }
    std::optional<ludrel::AgentAccount> account(ludrel::AgentID agent) const override {
        auto it = chosen.find(agent);
        if (it == chosen.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::string> pairIDs() const override { return pair; }
    std::string limitName(const std::string& id) const override { return "Name of " + id; }
    // Derived from the id, so a test can compare a colour with a second call for the same id. The
    // mask keeps the low 24 bits, one byte each for red, green and blue.
    QColor limitColor(const std::string& id) const override { return QColor::fromRgb(uint(std::hash<std::string>{}(id) & 0xffffff)); }
    std::vector<ludrel::LimitWindow> windows(const std::string& id) const override {
        auto it = readings.find(id);
        return it == readings.end() ? std::vector<ludrel::LimitWindow>{} : it->second;
    }
    // Gathers the windows of all ids in the map's sorted order and leaves the choice to the
    // label's own rule, so the fake cannot disagree with it.
    std::optional<ludrel::LimitWindow> tightest() const override {
        std::vector<ludrel::LimitWindow> all;
        for (const auto& [id, list] : readings) all.insert(all.end(), list.begin(), list.end());
        return MenuBarLabel::tightestOf(all);
    }
    // Points into the map: the pointer is good only until that entry is erased, and null means no
    // snapshot.
    const ludrel::LimitsSnapshot* snapshot(const std::string& id) const override {
        auto it = snapshots.find(id);
        return it == snapshots.end() ? nullptr : &it->second;
    }
    size_t trackedCount(ludrel::AgentID agent) const override {
        auto it = tracked.find(agent);
        return it == tracked.end() ? 0 : it->second.size();
    }
    std::vector<ludrel::AgentAccount> accounts(ludrel::AgentID agent) const override {
        auto it = tracked.find(agent);
        return it == tracked.end() ? std::vector<ludrel::AgentAccount>{} : it->second;
    }
    bool remoteEnabled(const LimitTarget& target) const override { return remote.count(target.id()) > 0; }
    std::optional<double> todayCost() const override { return cost; }
    double now() const override { return clock; }

    // A window of the agent (and account tag) at `percent`.
    static ludrel::LimitWindow window(ludrel::AgentID agent, const std::string& label, double percent,
                                      std::optional<std::string> account = std::nullopt) {
        ludrel::LimitWindow w;
        w.agent = agent;
        w.account = std::move(account);
        w.kind = label;
        // One text serves as kind and label, so two windows with different labels also differ in
        // kind.
        w.label = label;
        w.usedPercent = percent;
        return w;
    }
};

}  // namespace corvane::testing

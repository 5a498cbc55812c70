#pragma once
// Each agent's dashboard choices (search, filters, sort, layout, selection, the screens on top), made on
// first use and kept for the rest of the run, so a screen built again finds what the user left there.
// Main thread only.

#include <map>
#include <memory>

#include "Corvane/Store/CoreModel.h"
#include "Corvane/Store/DashboardState.h"

namespace corvane {

class Preferences;

class Dashboards final {
public:
    // `prefs` outlives the choices (a favourites-only filter reads the favourites from it).
    explicit Dashboards(Preferences& prefs) : prefs_(prefs) {}

    DashboardState& of(ludrel::AgentID agent);

private:
    Preferences& prefs_;
    std::map<ludrel::AgentID, std::unique_ptr<DashboardState>> states_;
};

}  // namespace corvane

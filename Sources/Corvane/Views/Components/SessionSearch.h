#pragma once
// What the command palette needs of the app state, and the ranking behind it.
//
// The app state (per-agent stores, live maps, the clock, navigation) belongs to the app layer; the
// palette reaches it through this narrow interface so that it can be driven by the real model or by a
// stand-in in tests and tools.

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionParts.h"
#include "Ludrel/Model/SessionList.h"
#include "Ludrel/Model/SessionSummary.h"

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

class PaletteModel {
public:
    virtual ~PaletteModel() = default;
    // Installed agents in registry order, disabled ones left out.
    virtual std::vector<ludrel::AgentID> installedAgents() const = 0;
    // The agent's sessions in the store's order (most recently updated first).
    virtual const ludrel::SessionList& sessions(ludrel::AgentID agent) const = 0;
    virtual ludrel::LiveState live(ludrel::AgentID agent, const std::string& sessionID) const = 0;
    virtual std::int64_t interactiveCount(ludrel::AgentID agent) const = 0;
    virtual double now() const = 0;
    // The seed text for the next opening; the palette takes it and leaves it empty.
    virtual QString takeSeed() = 0;
    // Writes the conversation tab as the session's first tab, then selects and shows the session.
    virtual void openSession(const std::string& sessionID) = 0;
    // Opens another main window (Ctrl+Return, Ctrl+click) before the session is opened.
    virtual void openNewMainWindow() = 0;
    // Closes the palette (writes the app's palette flag).
    virtual void closePalette() = 0;
};

namespace SessionSearch {
inline constexpr size_t kRecentLimit = 12;
inline constexpr size_t kResultLimit = 30;
// 10 per term found in the lower-cased title, else 1; +5 when the title starts with the first term.
std::int64_t score(const std::vector<std::string>& terms, const std::string& lowerTitle);
// Recent list for no terms, ranked search otherwise (see the palette's ranking rules).
ludrel::SessionList search(const QString& query, const PaletteModel& model);
}  // namespace SessionSearch

}  // namespace corvane

#pragma once
// Keeps the desktop widgets' data current. Once started it builds a snapshot of what the widgets show
// (limit rows, live sessions, today, agent tiles, projects, a year of activity, the weekday × hour
// grid, session cards, published pages) 4 s after the start and then every 20 s; only when the
// snapshot's coarse form differs from the last one written does it write the agents' glyph images and
// "snapshot.json" into the widgets' folder (0700, files 0600, replaced atomically) and ask the widget
// host to read it again: at most once per 300 s, or per 60 s after an urgent change (the first write,
// a newly open session, another list of limit rows, a window crossing the warning threshold or 100 %).
//
// Main thread only; its waits go through the scheduler. The parts it reads outlive it, except that a
// pass finds the feed gone (a QPointer) and then does nothing. A failed write leaves what was written
// last as the base of the next comparison, so the next pass tries again. A scripted run starts nothing
// and writes nothing. The builders are static and keep no state.

#include <QPointer>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"
#include "Corvane/Store/Scheduler.h"
#include "Ludrel/Model/Limits.h"

namespace corvane {

class AgentTheme;
class Analytics;
class LiveTracker;
class MenuBarChoices;
class SessionFeed;
class SessionOperations;
struct AppContext;

class WidgetBridge {
public:
    using WidgetSnapshot = corvwidgets::WidgetSnapshot;

    // What a snapshot is built from; the root state's parts and its services.
    struct Parts {
        SessionFeed& feed;
        const LiveTracker& live;
        const MenuBarChoices& menuBar;
        const SessionOperations& operations;
        Analytics& analytics;
        const AppContext& context;
    };

    static constexpr double firstDelay = 4;
    static constexpr double passInterval = 20;
    static constexpr double insightsInterval = 300;
    static constexpr double reloadInterval = 300;
    static constexpr double urgentReloadInterval = 60;
    static constexpr int glyphPixels = 72;

    WidgetBridge();
    virtual ~WidgetBridge();
    WidgetBridge(const WidgetBridge&) = delete;
    WidgetBridge& operator=(const WidgetBridge&) = delete;

    // Starts (or restarts: one loop runs) after retiring stale widget hosts.
    void start(Parts parts);
    // One pass: build, compare, write, announce.
    void update();

    // ---- Seams, live by default ----
    // Asks the widget host to read the file again: a call on the session bus, nothing when no host runs.
    std::function<void()> reloadAllTimelines;
    // Ends widget hosts of a replaced program and starts the installed one in their place.
    std::function<void()> retireStaleHosts;
    // The widgets' folder; WidgetStore::directory() when empty.
    std::string folder;

    // ---- State, for the diagnostics and tests ----
    const std::optional<WidgetSnapshot>& lastWritten() const { return lastWritten_; }
    const std::set<ludrel::AgentID>& glyphsWritten() const { return glyphsWritten_; }
    int passes() const { return passes_; }
    // When the insight lists were last asked to recompute; minus infinity before the first ask.
    double lastInsightsAsk() const { return lastInsightsAsk_; }
    bool running() const { return timer_ != nullptr; }

    // ---- Builders (static, stateless) ----
    // None while the agents are not yet detected.
    static std::optional<WidgetSnapshot> snapshot(const Parts& parts, bool refreshInsights);
    static std::vector<WidgetSnapshot::Choice> choices(const Parts& parts);
    // The limit rows: the menu-bar agent's first (its pinned login leading), then every installed
    // agent's with a reading; rows with windows before those with only a note.
    static std::vector<WidgetSnapshot::Agent> limitRows(const Parts& parts);
    // The live sessions: working, then open, newest first, at most 8 of each agent and 48 in all.
    static std::vector<WidgetSnapshot::Session> liveSessions(const Parts& parts);
    struct Shown {
        std::vector<WidgetSnapshot::Window> windows;
        std::optional<std::string> note;
        std::optional<double> asOf;
    };
    // What one limit target's row shows; none: no row.
    static std::optional<Shown> limitsShown(const std::vector<ludrel::LimitWindow>& windows,
                                            const std::optional<ludrel::LimitsSnapshot>& snapshot);
    static void insights(const Parts& parts, bool refresh, WidgetSnapshot& into);
    static std::vector<WidgetSnapshot::Card> cards(const Parts& parts, bool showCost);
    static WidgetSnapshot::Palette palette(const AgentTheme& theme);
    static WidgetSnapshot coarse(const WidgetSnapshot& snapshot);
    static bool needsYou(const WidgetSnapshot& from, const WidgetSnapshot& to, double warn);
    // Writes one file of the widgets' folder: replaced atomically, mode 0600, the file synced but not
    // the folder (a crash leaves the previous file or this one, and the next start writes anew).
    static std::error_code writeFile(const std::string& path, std::string_view bytes);

private:
    void schedule(double delay);
    std::string directory() const;
    void writeGlyphs(const std::set<ludrel::AgentID>& agents, const std::string& dir);

    std::optional<Parts> parts_;
    QPointer<SessionFeed> feed_;
    QMetaObject::Connection appearanceWatch_;
    TimerHandle timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<WidgetSnapshot> lastWritten_;
    std::set<ludrel::AgentID> glyphsWritten_;
    double lastReload_;
    bool reloadPending_ = false;
    bool urgentPending_ = false;
    double lastInsightsAsk_;
    int passes_ = 0;
};

}  // namespace corvane

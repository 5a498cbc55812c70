#pragma once
// What the tray item shows for the metric the user chose: the gauge's reading, a short text, the
// limit figures with their detail lines and the tooltips; and where the panel opens for a click.
//
// Everything here is pure: the rules read the state through `MenuBarLabel::Source` (the application's
// is `MenuBarLiveSource`, a test's a table of values) and return values; nothing is cached. The
// tray's own renderer (`GaugeIcon`) draws the result; a renderer that can show text beside the icon
// can use `text` and `figures` as they are.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/SettingsChoices.h"
#include "Ludrel/Model/Limits.h"

namespace corvane::MenuBarLabel {

// The state the rules read. All of it is read afresh on every call.
class Source {
public:
    virtual ~Source() = default;
    virtual MenuBarMetric metric() const = 0;
    virtual size_t workingCount() const = 0;
    // The agent the item follows (MenuBarChoices::agent) and the account it shows of an agent.
    virtual std::optional<ludrel::AgentID> agent() const = 0;
    virtual std::optional<ludrel::AgentAccount> account(ludrel::AgentID agent) const = 0;
    virtual std::vector<std::string> pairIDs() const = 0;
    virtual std::string limitName(const std::string& id) const = 0;
    virtual QColor limitColor(const std::string& id) const = 0;
    // A limit target's windows as they read now; the most used window of every target.
    virtual std::vector<ludrel::LimitWindow> windows(const std::string& id) const = 0;
    virtual std::optional<ludrel::LimitWindow> tightest() const = 0;
    virtual const ludrel::LimitsSnapshot* snapshot(const std::string& id) const = 0;
    virtual size_t trackedCount(ludrel::AgentID agent) const = 0;
    virtual std::vector<ludrel::AgentAccount> accounts(ludrel::AgentID agent) const = 0;
    virtual bool remoteEnabled(const LimitTarget& target) const = 0;
    // The cost of all agents since the start of today; none before the first computation.
    virtual std::optional<double> todayCost() const = 0;
    virtual double now() const = 0;
};

// What the gauge glyph shows: a percent (none: the needle) and whether something is working.
struct Gauge {
    std::optional<double> percent;
    bool working = false;
    // At least 75 %: the glyph's colours show as drawn.
    bool hot() const { return percent && *percent >= 75; }
    bool operator==(const Gauge&) const = default;
};

struct Figure {
    QColor color;
    QString text;
    bool operator==(const Figure&) const = default;
};

struct FigureEntry {
    std::string id;
    Figure figure;
    QString detail;
    bool operator==(const FigureEntry&) const = default;
};

struct Content {
    Gauge gauge;
    QString text;
    std::vector<FigureEntry> figures;
    std::optional<QString> tip;
    // The glyph's limit in words ("Claude Code: Session 42%", with the stale note); empty when the
    // glyph shows no limit.
    QString detail;
    size_t working = 0;  // sessions working now
    bool operator==(const Content&) const = default;
};

// The most used window of a list; the earlier one on a tie; none for an empty list.
std::optional<ludrel::LimitWindow> tightestOf(const std::vector<ludrel::LimitWindow>& windows);
std::optional<ludrel::LimitWindow> tightest(const Source& source, const std::string& id);
// The limit the single-limit displays follow.
std::optional<ludrel::LimitWindow> focused(const Source& source);
// The most used window of the pair shown in the "Two limits" mode.
std::optional<ludrel::LimitWindow> pairWindow(const Source& source);

// The glyph's reading and the text beside it.
std::pair<Gauge, QString> label(const Source& source);
// The limit figures of the "Two limits" and "Every account's limit" modes; empty otherwise.
std::vector<FigureEntry> figures(const Source& source);
// " · updated 5m ago" for a stale reading of the target, else empty.
QString staleNote(const Source& source, const std::string& id);
// The tooltip of the glyph mode for a stale reading; none otherwise.
std::optional<QString> staleTip(const Source& source);
// The whole label in one pass.
Content content(const Source& source);

// The tray item's tooltip: the tray shows no text beside its icon, so the tooltip carries what the
// label would show: the figures' detail lines, the stale tip, or the text said in words.
QString tooltip(const Content& content, MenuBarMetric metric);
// The figure small enough to draw inside the tray icon's ring (a percent's number, the working
// count); empty when there is none or it is wider than three characters.
QString shortFigure(const Content& content, MenuBarMetric metric);

// ---- the panel's rules ----
// One limit target of the followed agent as the panel's card sees it.
struct TargetReading {
    bool windows = false;   // it has windows now
    bool error = false;     // its snapshot carries an error
    bool fetching = false;  // a read of it is under way
};
// Whether the agent's card shows its limits: a target with windows or a failed read; an agent whose
// limits need the user's leave to read its login while that leave is not given; a read under way for
// an agent whose vendor reports limits.
bool showsLimitsCard(ludrel::AgentID agent, const std::vector<TargetReading>& targets, bool consentGiven);
// The selected chip's fill: the brand colour, or in the light appearance the accent when the brand is
// too light to carry white text (luminance above 0.75), shaded to at most 45 % brightness.
QColor chipColor(const QColor& brand, const QColor& accent, bool dark);

// ---- where the panel opens ----
struct ScreenArea {
    QRect frame;    // the whole screen
    QRect visible;  // without the desktop's panels
};

struct Placement {
    QRect window;   // the panel window, in global coordinates
    QRect card;     // the card inside it, window coordinates (its height is the most it may take)
    int maxHeight = 0;
    // The panel opens above the pointer (a tray at the bottom of the screen); the card then hugs
    // the window's bottom edge.
    bool upward = false;
};

inline constexpr int panelWindowWidth = 432, panelCardWidth = 380, panelMargin = 26, panelMinHeight = 200;

// The panel for a click at `pointer` (none: no position known, as on Wayland: the top right of the
// first screen). The screen is the first whose frame holds the pointer, else the first; the card is
// centred under the pointer and kept 6 px inside the visible area (the right edge wins when the area
// is narrower than the card); the window reaches from 5 px past the pointer (or the desktop's panel)
// to 4 px before the visible area's far edge, and is at least 200 px high where the area allows. The
// window lies inside the visible area on every edge: its clear margin shrinks on an edge's side.
Placement place(std::optional<QPoint> pointer, const std::vector<ScreenArea>& screens);

}  // namespace corvane::MenuBarLabel

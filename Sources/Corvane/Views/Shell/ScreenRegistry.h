#pragma once
// What the main window shows for each sidebar item: one entry per kind of item (overview, usage,
// settings, an agent), each building the item's screen over the root state, and the onboarding
// sheet's content. A kind without an entry gets a titled stand-in screen.
//
// A screen is built the same way each time: its state in Store (the screen's choices, `recompute`
// from the stores, a change signal), a narrow model interface the view reads and calls, and a view
// under Views that paints from the model's snapshot; the entry wires the three (see README.md).

#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "Ludrel/Model/SessionSummary.h"
#include "Corvane/Store/Navigation.h"

namespace corvane {

class AppModel;

class ScreenRegistry final {
public:
    using Builder = std::function<QWidget*(const SidebarItem&, AppModel&)>;

    // The application's screens.
    static std::shared_ptr<const ScreenRegistry> standard();

    // Sets the entry of a kind of item, replacing the one it had.
    void add(SidebarItem::Kind kind, Builder builder);
    bool has(SidebarItem::Kind kind) const { return builders_.count(kind) > 0; }
    // The item's screen with the item's theme; the stand-in when its kind has no entry or the entry
    // built nothing.
    QWidget* build(const SidebarItem& item, AppModel& model) const;

    // The onboarding sheet's content over the root state; none: no sheet.
    std::function<QWidget*(AppModel&)> onboarding;

private:
    std::map<SidebarItem::Kind, Builder> builders_;
};

// The title of a sidebar item: "Overview", "Usage", "Settings" or the agent's name.
QString itemTitle(const SidebarItem& item);

}  // namespace corvane

#pragma once
// The widget kinds the host offers, in gallery order: kind string, gallery name and description,
// sizes, whether the user picks agents for it (and from which list), and whether its entries tick
// every minute. The one table of these facts.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"

#include <span>
#include <string_view>
#include <vector>

namespace corvwidgets::host {

// Which agents a configurable kind offers for selection.
enum class AgentQuery { none, limits, sessions, tiles };

struct WidgetKind {
    std::string_view kind;
    std::string_view name;
    std::string_view description;
    std::vector<WidgetFamily> sizes;
    AgentQuery query = AgentQuery::none;
    bool ticking = false;
    bool offersShown = false;  // "Show: Newest / Favorites"

    bool supports(WidgetFamily family) const;
};

const std::vector<WidgetKind>& widgetKinds();
const WidgetKind* widgetKind(std::string_view kind);

}  // namespace corvwidgets::host

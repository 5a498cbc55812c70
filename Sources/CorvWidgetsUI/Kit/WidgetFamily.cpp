/*
 * Maps the widget families to their stored names and back.
 */
#include "CorvWidgetsUI/Kit/WidgetFamily.h"

namespace corvwidgets {

std::string_view familyName(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::small: return "small";
    case WidgetFamily::medium: return "medium";
    case WidgetFamily::large: return "large";
    case WidgetFamily::extraLarge: return "extraLarge";
    }
    return "small";
}

// Searches through familyName, so both directions agree. The match is exact and case-sensitive:
// "Large" finds nothing.
std::optional<WidgetFamily> familyNamed(std::string_view name) {
    for (WidgetFamily f : allFamilies)
        if (familyName(f) == name) return f;
    return std::nullopt;
}

}  // namespace corvwidgets

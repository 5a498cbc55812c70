#pragma once
// The four widget sizes and the one table of their sizes in points, and the context every widget
// view is painted in (appearance and the time taken as now).

#include <QSizeF>
#include <array>
#include <optional>
#include <string_view>

namespace corvwidgets {

enum class WidgetFamily { small, medium, large, extraLarge };

inline constexpr std::array<WidgetFamily, 4> allFamilies{WidgetFamily::small, WidgetFamily::medium,
                                                         WidgetFamily::large, WidgetFamily::extraLarge};

inline QSizeF familySize(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::small: return {170, 170};
    case WidgetFamily::medium: return {364, 170};
    case WidgetFamily::large: return {364, 382};
    case WidgetFamily::extraLarge: return {796, 382};
    }
    return {170, 170};
}

// The stored names: "small", "medium", "large", "extraLarge".
std::string_view familyName(WidgetFamily family);
std::optional<WidgetFamily> familyNamed(std::string_view name);

// The margin between a widget's edge and its content.
inline constexpr double kContentMargin = 14;

struct WidgetContext {
    bool dark = false;
    double now = 0;
};

}  // namespace corvwidgets

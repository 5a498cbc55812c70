/*
 * Turns a palette's hex strings into colours for one appearance and supplies the fixed state
 * tones.
 */
#include "CorvWidgetsUI/Kit/WidgetColors.h"

#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/StatusInk.h"

namespace corvwidgets {

using corvane::hexColor;

std::vector<QColor> gradient(const WidgetSnapshot::Palette& palette, bool dark) {
    const auto& list = dark ? palette.dark : palette.light;
    // accentColor and WidgetBackdrop call front() unchecked and rely on this entry.
    if (list.empty()) return {hexColor(palette.brand)};
    std::vector<QColor> out;
    out.reserve(list.size());
    for (const auto& text : list) out.push_back(hexColor(text));
    return out;
}

QColor accentColor(const WidgetSnapshot::Palette& palette, bool dark) {
    // Entry 0 is for light, 1 for dark; a list of one or three entries falls back to the gradient.
    if (palette.accent && palette.accent->size() == 2) return hexColor((*palette.accent)[dark ? 1 : 0]);
    return gradient(palette, dark).front();
}

namespace Tone {
QColor running() {
    // Made on the first call, not at program start, and then reused, as are the other tones.
    static const QColor c = corvane::StatusInk::running();
    return c;
}
QColor waiting() {
    static const QColor c = corvane::StatusInk::waiting();
    return c;
}
QColor open() {
    static const QColor c = corvane::StatusInk::open();
    return c;
}
QColor warning() {
    static const QColor c = hexColor("#FF9F0A");
    return c;
}
QColor danger() {
    static const QColor c = hexColor("#FF453A");
    return c;
}
std::optional<QColor> forPercent(double percent) {
    // The higher threshold is tested first: 92 gives danger, 89.9 warning and 74.9 none.
    if (percent >= 90) return danger();
    if (percent >= 75) return warning();
    return std::nullopt;
}
}  // namespace Tone

}  // namespace corvwidgets

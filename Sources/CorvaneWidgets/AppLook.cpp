/*
 * Stores the app's theme and the chosen appearance as overrides on a window, then sets the
 * matching palette, background filling and font on it.
 */
#include "CorvaneWidgets/AppLook.h"

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fonts.h"

#include <QWidget>

namespace corvwidgets::host {

void wearAppLook(QWidget* window, bool dark) {
    const corvane::Appearance appearance = dark ? corvane::Appearance::dark : corvane::Appearance::light;
    corvane::setThemeOverride(window, &corvane::Themes::corv());
    corvane::setAppearanceOverride(window, appearance);
    // Built from the same theme and appearance as the overrides above, so the three have to change
    // together.
    window->setPalette(corvane::themePalette(corvane::Themes::corv(), appearance));
    window->setAutoFillBackground(true);
    window->setFont(corvane::Fonts::font(13));
}

}  // namespace corvwidgets::host

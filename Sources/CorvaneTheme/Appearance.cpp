#include "CorvaneTheme/Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/HexColor.h"

namespace corvane {

AdaptiveColor adaptiveColor(std::string_view light, std::string_view dark) {
    return {hexColor(light), hexColor(dark)};
}

AppearanceState& AppearanceState::shared() {
    static AppearanceState* state = new AppearanceState;
    return *state;
}

namespace {
// The effective appearance last announced.
Appearance& announced() {
    static Appearance a = Appearance::light;
    return a;
}
}  // namespace

void AppearanceState::setForced(std::optional<Appearance> forced) {
    // "System" after a forced look follows the application palette set just before; the effective
    // appearance can change with the forced choice unchanged, and widgets that keep colours must hear it.
    const std::optional<Appearance> forcedBefore = forced_;
    const Appearance before = announced();
    forced_ = forced;
    announced() = current();
    if (forced == forcedBefore && announced() == before) return;
    Q_EMIT changed();
    if (qApp)
        for (QWidget* w : QApplication::topLevelWidgets()) w->update();
}

Appearance AppearanceState::current() const {
    if (forced_) return *forced_;
    // Qt 6.4 has no colour-scheme hint; the desktop's window colour tells light from dark.
    if (qApp) {
        QColor window = QGuiApplication::palette().color(QPalette::Window);
        if (window.lightness() < 128) return Appearance::dark;
    }
    return Appearance::light;
}

Appearance appearanceOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant v = w->property("corvAppearance");
        if (v.isValid()) return v.toInt() == int(Appearance::dark) ? Appearance::dark : Appearance::light;
    }
    return AppearanceState::shared().current();
}

void setAppearanceOverride(QWidget* widget, std::optional<Appearance> appearance) {
    if (!widget) return;
    widget->setProperty("corvAppearance", appearance ? QVariant(int(*appearance)) : QVariant());
    syncThemePalette(widget);
    widget->update();
    for (QWidget* child : widget->findChildren<QWidget*>()) child->update();
}

}  // namespace corvane

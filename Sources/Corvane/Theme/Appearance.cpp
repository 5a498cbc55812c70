/*
 * Resolves whether a widget appears light or dark. The nearest widget with a valid corvAppearance
 * property decides, starting from the widget itself and going up its parents. With none set, the
 * shared state answers from its forced appearance or else the application palette. Changes to
 * either setting request repaints.
 */
#include "Corvane/Theme/Appearance.h"

#include "Corvane/Theme/HexColor.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace corvane {

AdaptiveColor adaptiveColor(std::string_view light, std::string_view dark) {
    return {hexColor(light), hexColor(dark)};
}

AppearanceState& AppearanceState::shared() {
    static AppearanceState* state = new AppearanceState;
    return *state;
}

void AppearanceState::setForced(std::optional<Appearance> forced) {
    if (forced == forced_) return;
    forced_ = forced;
    emit changed();
    if (qApp)
        for (QWidget* w : QApplication::topLevelWidgets()) w->update();
}

Appearance AppearanceState::current() const {
    if (forced_) return *forced_;
    // Qt 6.4 has no colour-scheme hint; the desktop's window colour tells light from dark.
    if (qApp) {
        QColor window = QGuiApplication::palette().color(QPalette::Window);
        // Lightness runs from 0 to 255, so 128 is the midpoint: a grey window of 32 reads as dark,
        // one of 240 as light.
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
    // An invalid QVariant removes the dynamic property, so passing no appearance makes
    // appearanceOf look to the parents again.
    widget->setProperty("corvAppearance", appearance ? QVariant(int(*appearance)) : QVariant());
    widget->update();
    for (QWidget* child : widget->findChildren<QWidget*>()) child->update();
}

}  // namespace corvane

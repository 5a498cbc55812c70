/*
 * Answers where a menu or tooltip may lie, asking a replaceable provider first and the Qt screens
 * otherwise.
 */
#include "Corvane/Views/Overlay/PopupScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace corvane::PopupScreen {

namespace {

PopupScreen::Provider& provider() {
    static PopupScreen::Provider p;
    return p;
}

}  // namespace

QRectF available(const QWidget* window, const QPointF& at) {
    if (provider()) return provider()(window, at);
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::screenAt(at.toPoint());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // The fallback spans 1e7 to each side of the origin, so keeping a popup inside it moves
    // nothing in practice.
    return screen ? QRectF(screen->availableGeometry()) : QRectF(-1e7, -1e7, 2e7, 2e7);
}

void setProvider(Provider p) { provider() = std::move(p); }

}  // namespace corvane::PopupScreen

/*
 * Draws a chip with an optional icon, a title and a chevron, and asks a callback to open a menu
 * for it. A mouse click and the menu keys both end in `open_(request())`, and an empty callback
 * makes them do nothing. The request is built anew for each opening, so the anchor follows the
 * button when it has moved or been resized.
 */
#include "Corvane/Views/Components/DropdownButton.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>
#include <QKeyEvent>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/ChipControl.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Overlay/PopupMenu.h"

namespace corvane {

DropdownButton::DropdownButton(std::optional<std::string> icon, QString title,
                               std::function<void(const PopupRequest&)> open, QWidget* parent)
    : ChipControl(parent), icon_(std::move(icon)), title_(std::move(title)), open_(std::move(open)) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (open_) open_(request());
    });
}

PopupRequest DropdownButton::request() const {
    QWidget* w = window();
    QPoint origin = w ? mapTo(w, QPoint(0, 0)) : QPoint(0, 0);
    // The theme goes out as a pointer to the object `themeOf` refers to, not as a copy.
    return {QRect(origin, size()), w, &themeOf(this)};
}

std::vector<ChipControl::Part> DropdownButton::parts() const {
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    std::vector<Part> out;
    if (icon_) out.push_back({icon_, {}, {}, style_.iconSize, Weight::semibold, t.muted.in(a)});
    out.push_back({std::nullopt, title_, style_.label, 0, Weight::regular, t.text.in(a)});
    out.push_back({std::string("chevron.up.chevron.down"), {}, {}, style_.chevronSize, Weight::bold, t.muted.in(a)});
    return out;
}

void DropdownButton::paintBackground(QPainter& p, const QRectF& r) {
    ChipBackground::paint(p, r, themeOf(this), appearanceOf(this), hover_, false, std::nullopt, style_.radius);
}

namespace {
// Shift and the keypad flag are not tested, so Shift+Return and the keypad's Enter open the menu
// too, while Ctrl+Return goes to the base class.
bool opensMenu(const QKeyEvent* event) {
    const int k = event->key();
    return (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}
}  // namespace

void DropdownButton::keyPressEvent(QKeyEvent* event) {
    if (!opensMenu(event)) return ChipControl::keyPressEvent(event);
    // At the press, not the release: the menu that opens takes the keys from here on.
    if (!event->isAutoRepeat() && open_) open_(request());
    // Repeats of a held key are accepted as well, but open nothing.
    event->accept();
}

void DropdownButton::keyReleaseEvent(QKeyEvent* event) {
    // The base class sees neither half of a menu key, so it cannot make a second opening out of
    // the release.
    if (!opensMenu(event)) return ChipControl::keyReleaseEvent(event);
    event->accept();
}

}  // namespace corvane

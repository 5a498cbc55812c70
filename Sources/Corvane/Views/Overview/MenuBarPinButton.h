#pragma once
// The pin beside a limit or an account that puts its figure into the tray item: filled in the accent
// colour while the item shows it, otherwise muted, lighter with a faint circle under the pointer. Its
// tooltip says what a click does in the item's current mode; the card decides what the click does.

#include <QWidget>
#include <functional>

#include "Corvane/Store/LimitCardModel.h"

namespace corvane {

class MenuBarPinButton final : public QWidget {
public:
    MenuBarPinButton(PinState state, std::function<void()> pick, QWidget* parent = nullptr);
    const PinState& state() const { return state_; }
    bool hovered() const { return hover_; }
    // The icon's colour as painted now.
    QColor iconColor() const;
    QSize sizeHint() const override { return QSize(24, 22); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PinState state_;
    std::function<void()> pick_;
    bool hover_ = false;
};

}  // namespace corvane

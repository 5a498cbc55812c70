#pragma once
// The buttons of the overlay's dialogs, sheets and popovers: primary, secondary or destructive.

#include <QAbstractButton>

#include "CorvaneTheme/Metrics.h"

namespace corvane {

// The sizes of a dialog's button; a primary one is filled with the theme's accent, a destructive one
// with its danger colour, a secondary one with its surface (elevated when hovered) and border.
struct OverlayButtonStyle {
    double textSize = Metrics::Type::body;
    int padX = 14;  // on each side of the title
    int height = 34;
    double radius = Metrics::Radius::row;
    double borderWidth = 0.7;  // the secondary kind's outline
    double hoverFill = 0.88;   // the filled kinds' fill while hovered
    double disabledOpacity = 0.45;
    double pressScale = 0.97;
    double pressOpacity = 0.85;
    int titleSlack = 12;  // the room the title gives up before it is elided
};

class OverlayButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { primary, secondary, destructive };
    OverlayButton(const QString& title, Kind kind, QWidget* parent = nullptr, OverlayButtonStyle style = {});
    QSize sizeHint() const override;
    Kind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Kind kind_;
    OverlayButtonStyle style_;
    bool hover_ = false;
};

}  // namespace corvane

#pragma once
// The toolbar's round symbol button: a glass circle with the symbol in the selection's tint, lit while its
// option is on.

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include "CorvaneTheme/Metrics.h"

namespace corvane {

// The sizes of a round symbol button; the glass and the symbol's resting ink are the appearance's
// primary colour at these shares.
struct CircleButtonStyle {
    int diameter = 36;
    double symbolSize = Metrics::Icon::medium;
    double borderWidth = 0.5;
    double border = 0.1;
    double plainFill = 0.08;  // without the glass
    QColor glassLight = QColor(255, 255, 255, 150);
    QColor glassDark = QColor(255, 255, 255, 18);
    double ink = 0.85;
    double disabledOpacity = 0.35;
};

class CircleButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit CircleButton(QWidget* parent = nullptr, CircleButtonStyle style = {});
    void setSymbol(const QString& symbol);
    void setTint(const QColor& tint);
    void setLit(bool lit);  // drawn in the tint even when not hovered
    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override { return {style_.diameter, style_.diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CircleButtonStyle style_;
    QString symbol_;
    QColor tint_;
    bool lit_ = false;
    bool hover_ = false;
};

}  // namespace corvane

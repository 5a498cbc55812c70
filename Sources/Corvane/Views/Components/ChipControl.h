#pragma once
// The frame shared by the chip-shaped controls of filter bars and tool rows (dropdown, check toggle, chip
// button), and the chip background in its four looks.

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"

#include <QAbstractButton>
#include <functional>
#include <optional>
#include <string>

class QVariantAnimation;

namespace corvane {

namespace ChipBackground {
// Radius 9, 0.7 pt inside border: surface/border, elevated/border when hovered, tint (else accent) at 17 %
// (24 % hovered) without a border when active.
void paint(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance appearance, bool hover, bool active,
           std::optional<QColor> tint = std::nullopt);
QColor fill(const AgentTheme& theme, Appearance appearance, bool hover, bool active, std::optional<QColor> tint);
}  // namespace ChipBackground

// Shared frame of the three chip controls: 32 pt high, 11 pt side padding, 6 pt between label parts.
class ChipControl : public QAbstractButton {
public:
    explicit ChipControl(QWidget* parent = nullptr);
    bool hovered() const { return hover_; }
    void setHoveredForTesting(bool on) { hover_ = on; update(); }
    QSize sizeHint() const override;

protected:
    struct Part {
        std::optional<std::string> symbol;
        QString text;
        QFont font;
        double symbolSize = 0;
        Weight symbolWeight = Weight::regular;
        QColor color;
    };
    virtual std::vector<Part> parts() const = 0;
    virtual void paintBackground(QPainter& p, const QRectF& r) = 0;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool hover_ = false;
};

}  // namespace corvane

#pragma once
// The frame shared by the chip-shaped controls of filter bars and tool rows (dropdown, check toggle, chip
// button), and the chip background in its four looks.

#include <QAbstractButton>
#include <functional>
#include <optional>
#include <string>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

class QVariantAnimation;

namespace corvane {

namespace ChipBackground {
// Rounded by `radius`, 0.7 pt inside border: surface/border, elevated/border when hovered, tint (else accent) at 17 %
// (24 % hovered) without a border when active.
void paint(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance appearance, bool hover, bool active,
           std::optional<QColor> tint = std::nullopt, double radius = Metrics::Radius::chip);
QColor fill(const AgentTheme& theme, Appearance appearance, bool hover, bool active, std::optional<QColor> tint);
}  // namespace ChipBackground

// The sizes of a chip: height, side padding, room between label parts, corner radius, and the type
// and symbol sizes of its parts.
struct ChipStyle {
    double height = 32;
    double padding = 11;
    double gap = Metrics::Space::s;
    double radius = Metrics::Radius::chip;
    QFont label = Fonts::font(Metrics::Type::body, Weight::medium);
    QFont strongLabel = Fonts::font(Metrics::Type::body, Weight::semibold);  // a chip button's title
    double iconSize = Metrics::Icon::compact;  // the leading symbol
    double checkSize = Metrics::Icon::regular;  // a check toggle's box
    double chevronSize = Metrics::Icon::tag;    // a dropdown's up-down chevron
};

// Shared frame of the three chip controls, sized by a ChipStyle (the default unless the owner passes one).
class ChipControl : public QAbstractButton {
public:
    explicit ChipControl(QWidget* parent = nullptr);
    const ChipStyle& chipStyle() const { return style_; }
    void setChipStyle(const ChipStyle& style);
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
    ChipStyle style_;
};

}  // namespace corvane

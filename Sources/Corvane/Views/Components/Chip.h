#pragma once
// A one-line tag in a small rounded box.

#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

struct ChipLookParams {
    std::optional<std::string> icon;
    QString text;
    std::optional<QColor> tint;
    bool filled = false;
    bool mono = false;
};

// The sizes of a tag; its ink is the tint or the theme's secondary text, on the tint (filled) or the
// inset colour faintly.
struct ChipLookStyle {
    QFont font = Fonts::font(Metrics::Type::footnote, Weight::medium);
    QFont monoFont = Fonts::font(Metrics::Type::footnote, Weight::medium, FontDesign::monospaced);
    double iconSize = Metrics::Icon::tag;
    double padX = 7;  // on each side
    double padY = 3.5;
    double radius = Metrics::Radius::tag;
    double filledAlpha = 0.17;  // of the tint
    double plainAlpha = 0.85;   // of the inset colour

    const QFont& fontFor(const ChipLookParams& chip) const { return chip.mono ? monoFont : font; }
    // The style every tag takes unless its owner passes one.
    static const ChipLookStyle& standard();
};

namespace ChipLook {
QSizeF size(const ChipLookParams& chip, const ChipLookStyle& style = ChipLookStyle::standard());
void paint(QPainter& p, const QRectF& rect, const ChipLookParams& chip, const AgentTheme& theme, Appearance appearance,
           const ChipLookStyle& style = ChipLookStyle::standard());
}  // namespace ChipLook

class Chip final : public QWidget {
public:
    explicit Chip(ChipLookParams look, QWidget* parent = nullptr, ChipLookStyle style = ChipLookStyle::standard());
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ChipLookParams look_;
    ChipLookStyle style_;
};


}  // namespace corvane

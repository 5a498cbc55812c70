#pragma once
// A scroll bar whose knob takes a theme colour, widens when the pointer is over it and draws no track
// and no arrows. Every scroll area of the app installs it on both of its bars, so no stock grey bar
// stands beside the themed ones; installing again only changes the tint.

#include <QColor>
#include <QProxyStyle>
#include <QRectF>
#include <optional>

class QAbstractScrollArea;
class QScrollBar;

namespace corvane {

class ThemedScroller final : public QProxyStyle {
public:
    // No tint: the label colour of the appearance the bar is drawn in, so a theme switch needs no call.
    explicit ThemedScroller(std::optional<QColor> tint = std::nullopt);
    std::optional<QColor> tint() const { return tint_; }
    // Returns whether the colour changed (the bar is then repainted).
    bool setTint(const std::optional<QColor>& tint);
    // The colour the knob is drawn in on `bar` (before the knob's alpha).
    QColor ink(const QWidget* bar) const;

    // The knob for a slider part `k` of a vertical bar whose right edge is at `barRight`: 5.5 pt (8
    // hovering) wide, 3 pt in from the right edge and both ends, never shorter than wide; empty for no
    // height.
    static QRectF knob(const QRectF& k, double barRight, bool hovering);
    // The same for a horizontal bar whose bottom edge is at `barBottom`.
    static QRectF horizontalKnob(const QRectF& k, double barBottom, bool hovering);
    static double knobAlpha(bool hovering) { return hovering ? 0.75 : 0.55; }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;

private:
    std::optional<QColor> tint_;
};

// Installs (or re-tints) the themed scroller on one bar; nothing for a null bar.
ThemedScroller* installThemedScroller(QScrollBar* bar, const std::optional<QColor>& tint = std::nullopt);
// Installs it on both bars of the area and returns the vertical one's; nothing for a null area.
ThemedScroller* installThemedScroller(QAbstractScrollArea* area, const std::optional<QColor>& tint = std::nullopt);
// The themed scroller a bar draws with, also under a style sheet's wrapper style; none for a stock bar.
ThemedScroller* themedScrollerOf(const QScrollBar* bar);

}  // namespace corvane

#pragma once
// A vertical scroll bar whose knob takes a theme colour, widens when the pointer is over it and draws no
// track. Installed on a scroll area; installing again only changes the tint.

#include <QColor>
#include <QProxyStyle>
#include <QRectF>

class QAbstractScrollArea;
class QScrollBar;

namespace corvane {

class ThemedScroller final : public QProxyStyle {
public:
    explicit ThemedScroller(QColor tint);
    QColor tint() const { return tint_; }
    // Returns whether the colour changed (the bar is then repainted).
    bool setTint(const QColor& tint);

    // The knob for a slider part `k` of a bar whose right edge is at `barRight`: 5.5 pt (8 hovering)
    // wide, 3 pt in from the right edge and both ends, never shorter than wide; empty for no height.
    static QRectF knob(const QRectF& k, double barRight, bool hovering);
    static double knobAlpha(bool hovering) { return hovering ? 0.75 : 0.55; }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;

private:
    QColor tint_;
};

// Installs (or re-tints) the themed scroller on the area's vertical bar; nothing for a null area.
ThemedScroller* installThemedScroller(QAbstractScrollArea* area, const QColor& tint);

}  // namespace corvane

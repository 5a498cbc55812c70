#pragma once
// Capsule bars: the neutral track, the fill that never draws thinner than a dot, the usage bar with its
// thresholds and pace tick, and the indeterminate sweep.

#include <QBrush>
#include <QWidget>
#include <optional>

#include "CorvaneTheme/AgentTheme.h"

class QVariantAnimation;

namespace corvane {

namespace ProgressTrack {
QColor trackColor(Appearance appearance);  // white 10 % dark, black 8 % light
double innerWidth(double trackWidth, double inset);
// The track capsule over `rect` (height thickness + 2 * inset); `fill` paints into the inner capsule,
// clipped to it, given the inner rectangle.
void paint(QPainter& p, const QRectF& rect, double thickness, double inset, Appearance appearance,
           const std::function<void(QPainter&, const QRectF&)>& fill, bool fillInside = false);
}  // namespace ProgressTrack

namespace ProgressFill {
// The fill capsule's rectangle relative to the inner area's left edge: at least `thickness` wide and
// slid left when the filled length is shorter, so only that length shows. Empty for fraction <= 0.
QRectF rect(double fraction, double innerWidth, double thickness);
void paint(QPainter& p, const QRectF& inner, double fraction, const QBrush& style);
}  // namespace ProgressFill

// The pace tick of a usage bar and the bar's preferred width; the track's thickness and inset are the
// bar's own arguments, the colours the theme's.
struct UsageBarStyle {
    double tickWidth = 1.5;
    double tickOverhang = 1;  // above and below the track
    double tickInk = 0.55;    // share of the text colour
    double tickHitSlop = 3;   // how far from the tick the pointer still shows its help
    int preferredWidth = 120;
};

namespace UsageBarLook {
enum class Fill { gradient, warning, danger };
double fraction(double percent);  // 0 for <= 0 and for NaN; capped at 1
Fill fill(double percent);        // >= 90 danger, >= 75 warning (non-finite reads as 0)
// The tick's centre x within a track of width W, or none without a (finite) marker.
std::optional<double> markerX(std::optional<double> marker, double trackWidth, double inset);
void paint(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance appearance, double percent,
           double height, std::optional<double> marker, double inset, double shownFraction = -1,
           const UsageBarStyle& style = {});
}  // namespace UsageBarLook

class UsageBar final : public QWidget {
public:
    UsageBar(double percent, double height = 6, std::optional<double> marker = std::nullopt, double inset = 0,
             QWidget* parent = nullptr, UsageBarStyle style = {});
    void setPercent(double percent);  // the fill moves with the smooth spring
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    UsageBarStyle style_;
    double percent_, height_, inset_;
    std::optional<double> marker_;
    double shown_;
    QVariantAnimation* anim_;
};


}  // namespace corvane

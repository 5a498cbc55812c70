/*
 * Turns a flat list of daily values into a grid read column by column: index i stands at column i
 * / 7, row i % 7. Painting and `hit` share that mapping and the same pitch, so the ringed cell is
 * the one under the pointer. `setGrid` keeps the current hover and rebuilds the caption from the
 * new values. The legend is shaded by the same `color` function as the cells.
 */
#include "Corvane/Views/Usage/HeatmapView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

namespace {
constexpr double kLegendHeight = 12, kSwatch = 10;
const double kFractions[] = {0, 0.25, 0.5, 0.75, 1};
}  // namespace

HeatmapView::Geometry HeatmapView::Geometry::forWidth(double width) {
    Geometry g;
    // The width holds 52 full pitches plus one last cell of 0.8 pitch, hence 52.8; the height is 6
    // pitches plus a cell, hence 6.8. At 528 wide the pitch is 10, the cell 8, the radius 1.76 and
    // the height 68.
    g.pitch = width / 52.8;
    g.cell = 0.8 * g.pitch;
    g.radius = std::min(0.22 * g.cell, 2.5);
    g.height = width * 6.8 / 52.8;
    return g;
}

HeatmapView::HeatmapView(QWidget* parent)
    : CanvasCard(QStringLiteral("Year in agents"), "square.grid.3x3.fill", 528, parent) {
    // Called here and not in the base constructor, because `caption` is pure virtual there and can
    // be dispatched only once this class is under construction.
    syncHeader();
}

void HeatmapView::setGrid(const ludrel::UsageEngine::HeatGrid& grid) {
    grid_ = grid;
    syncHeader();
    update();
}

std::optional<int> HeatmapView::hit(QPointF pos, double width, int64_t todayIndex) {
    const double p = std::max(width, 1.0) / 52.8;
    // Negatives must go before the casts: int() truncates toward zero, so -0.5 would otherwise
    // count as column or row 0.
    if (pos.x() < 0 || pos.y() < 0) return std::nullopt;
    // The gap to the right of and below a cell counts as that cell. At 528 wide, the point (25,
    // 31) gives column 2, row 3 and so index 17.
    const int column = int(pos.x() / p), row = int(pos.y() / p);
    const int index = column * 7 + row;
    if (row > 6 || column > columns - 1 || index > todayIndex) return std::nullopt;
    return index;
}

QColor HeatmapView::color(int64_t value, int64_t maxValue, const AgentTheme& theme, Appearance appearance) {
    if (value < 1)
        return appearance == Appearance::dark ? QColor::fromRgbF(1, 1, 1, 0.06f) : QColor::fromRgbF(0, 0, 0, 0.065f);
    // The square root lifts small values: a quarter of the maximum gives t = 0.5 and an opacity of
    // 0.59. The divisor is at least 1, so an all-zero grid cannot divide by zero.
    const double t = std::min(1.0, std::sqrt(double(value) / double(std::max<int64_t>(maxValue, 1))));
    return Paint::alpha(theme.accent.in(appearance), 0.18 + 0.82 * t);
}

QString HeatmapView::summary() const {
    return QString::asprintf("%lld active days · %.0f hours", static_cast<long long>(grid_.activeDays), grid_.hours);
}

std::optional<QString> HeatmapView::hoverText() const {
    // The hover outlives `setGrid`, so the index is checked against the present values before it
    // is used.
    if (!hover_ || *hover_ >= int(grid_.values.size())) return std::nullopt;
    const double day = ludrel::Calendar::current().startOfDay(grid_.start, *hover_);
    const int64_t v = grid_.values[size_t(*hover_)];
    return Fmt::day(day) + QStringLiteral(" · ") + (v > 0 ? Fmt::duration(double(v)) + QStringLiteral(" active") : QStringLiteral("no activity"));
}

double HeatmapView::below() const { return gap + kLegendHeight; }

void HeatmapView::pointAt(std::optional<QPointF> canvasPos) {
    std::optional<int> next = canvasPos ? hit(*canvasPos, width(), grid_.todayIndex) : std::nullopt;
    // With no values there is no day to read out, whatever `todayIndex` says.
    if (grid_.values.empty()) next.reset();
    moveHover(hover_, next);
}

void HeatmapView::paintCanvas(QPainter& p, const QRectF& canvas, const AgentTheme& t, Appearance a) {
    const Geometry g = Geometry::forWidth(canvas.width());
    if (!grid_.values.empty()) {
        // Stops at today or at the last value, whichever comes first, so later days stay blank.
        const int64_t last = std::min<int64_t>(int64_t(grid_.values.size()) - 1, grid_.todayIndex);
        p.setPen(Qt::NoPen);
        for (int64_t i = 0; i <= last; ++i) {
            QRectF r(canvas.left() + double(i / 7) * g.pitch, canvas.top() + double(i % 7) * g.pitch, g.cell, g.cell);
            p.setBrush(color(grid_.values[size_t(i)], grid_.maxValue, t, a));
            p.drawRoundedRect(r, g.radius, g.radius);
        }
        if (hover_) {
            const int i = *hover_;
            QRectF r(canvas.left() + double(i / 7) * g.pitch, canvas.top() + double(i % 7) * g.pitch, g.cell, g.cell);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Paint::alpha(t.text.in(a), 0.75), 1.2));
            p.drawRoundedRect(r.adjusted(-1.5, -1.5, 1.5, 1.5), g.radius + 1, g.radius + 1);
        }
    }
    // Legend at the right: "Less", five swatches, "More".
    const QFont font = Fonts::font(Metrics::Type::caption2);
    // This row fills the room that `below` reserves: one gap, then the legend's height.
    const double y = canvas.bottom() + gap;
    const QString less = QStringLiteral("Less"), more = QStringLiteral("More");
    const double wMore = Paint::textWidth(more, font), wLess = Paint::textWidth(less, font);
    double x = width() - wMore;
    Paint::text(p, QRectF(x, y, wMore, kLegendHeight), more, font, t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter, false);
    x -= 4;
    p.setPen(Qt::NoPen);
    // Laid out from the right edge leftwards, so the strongest swatch comes first and the empty
    // one ends up next to "Less". With a maximum of 3600 the values are 3600, 2700, 1800, 900 and
    // 0.
    for (int k = 4; k >= 0; --k) {
        x -= kSwatch;
        const auto v = int64_t(double(grid_.maxValue) * kFractions[k]);
        p.setBrush(color(v, grid_.maxValue, t, a));
        p.drawRoundedRect(QRectF(x, y + 1, kSwatch, kSwatch), 2.5, 2.5);
        x -= 4;
    }
    x -= wLess;
    Paint::text(p, QRectF(x, y, wLess, kLegendHeight), less, font, t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter, false);
}

}  // namespace corvane

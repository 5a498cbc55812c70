/*
 * Draws a fixed grid of 7 rows by 24 hours, scaling each dot against the largest count in the
 * grid. `pitch` ties it together: canvas height, dot centres and `hit` all derive from it, so they
 * must keep using the same width and label column. The hover is stored as (row, hour), and its
 * count is looked up when the caption is built, so new data updates the read-out under a resting
 * pointer.
 */
#include "Corvane/Views/Usage/PunchcardView.h"

#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

// At the preferred width of 514 this is (514 - 34) / 24 = 20, and the canvas is 160 high. Below a
// width of 226 the floor of 8 applies and the grid becomes wider than the card.
double PunchcardView::pitch(double width) { return std::max((width - labelColumn) / 24, 8.0); }

double PunchcardView::diameter(int64_t value, int64_t maximum, double pitch) {
    // Runs from 0.3 of the pitch for a zero count to 0.76 for the maximum: 6 to 15.2 points at a
    // pitch of 20. Neighbouring dots therefore never touch.
    return (double(value) * 0.46 / double(std::max<int64_t>(maximum, 1)) + 0.3) * pitch;
}

double PunchcardView::opacity(int64_t value, int64_t maximum) {
    return double(value) * 0.75 / double(std::max<int64_t>(maximum, 1)) + 0.25;
}

int64_t PunchcardView::maximum(const ludrel::UsageEngine::Punch& grid) {
    int64_t m = 0;
    for (const auto& row : grid)
        for (int64_t v : row) m = std::max(m, v);
    // At least 1, so that an empty grid still gives a usable divisor.
    return m < 2 ? 1 : m;
}

std::optional<std::pair<int, int>> PunchcardView::hit(QPointF pos, double width) {
    const double c = pitch(std::max(width, 1.0));
    // Tested before the casts, which would truncate a small negative offset to hour or row 0.
    if (pos.x() < labelColumn || pos.y() < 0) return std::nullopt;
    // At 514 wide, the point (95, 50) gives hour int(61 / 20) = 3 and row 2. The hour labels lie
    // below row 6, so pointing at them yields none.
    const int hour = int((pos.x() - labelColumn) / c), day = int(pos.y() / c);
    if (hour > 23 || day > 6) return std::nullopt;
    return std::make_pair(day, hour);
}

QString PunchcardView::readOut(const QString& weekday, int hour, int64_t count) {
    return weekday + QStringLiteral(" ") + QString::asprintf("%02d:00", hour) + QStringLiteral(" · ") +
           Fmt::count(count) + (count == 1 ? QStringLiteral(" prompt") : QStringLiteral(" prompts"));
}

PunchcardView::PunchcardView(QWidget* parent)
    : CanvasCard(QStringLiteral("When you work with agents"), "clock", 514, parent) {
    // Sunday first, as the grid's rows are.
    const QLocale locale;
    // Qt numbers weekdays from 1 for Monday to 7 for Sunday, so 7 leads.
    for (int d : {7, 1, 2, 3, 4, 5, 6}) weekdays_ << locale.dayName(d, QLocale::ShortFormat);
    syncHeader();
}

void PunchcardView::setGrid(const ludrel::UsageEngine::Punch& grid) {
    grid_ = grid;
    syncHeader();
    update();
}

std::optional<QString> PunchcardView::hoverText() const {
    if (!hover_) return std::nullopt;
    const auto [day, hour] = *hover_;
    return readOut(weekdays_.value(day), hour, grid_[size_t(day)][size_t(hour)]);
}

void PunchcardView::pointAt(std::optional<QPointF> canvasPos) {
    moveHover(hover_, canvasPos ? hit(*canvasPos, width()) : std::nullopt);
}

void PunchcardView::paintCanvas(QPainter& p, const QRectF& canvas, const AgentTheme& t, Appearance a) {
    const double c = pitch(canvas.width());
    const int64_t m = maximum(grid_);
    const QFont dayFont = Fonts::font(Metrics::Type::caption2), hourFont = Fonts::font(9);
    for (int k = 0; k < 7; ++k)
        Paint::text(p, QRectF(canvas.left(), canvas.top() + k * c, labelColumn, c), weekdays_.value(k), dayFont,
                    t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter, false);
    const QColor empty = a == Appearance::dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.08f);
    for (int r = 0; r < 7; ++r) {
        for (int h = 0; h < 24; ++h) {
            const int64_t v = grid_[size_t(r)][size_t(h)];
            const double d = diameter(v, m, c);
            const QPointF centre(canvas.left() + labelColumn + h * c + c / 2, canvas.top() + r * c + c / 2);
            // Reset for each dot, because the hover ring below leaves its own pen set.
            p.setPen(Qt::NoPen);
            // A zero count takes the neutral colour instead of the accent, which would still show
            // at opacity 0.25.
            p.setBrush(v != 0 ? Paint::alpha(t.accent.in(a), opacity(v, m)) : empty);
            p.drawEllipse(centre, d / 2, d / 2);
            if (hover_ && hover_->first == r && hover_->second == h) {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(Paint::alpha(t.text.in(a), 0.7), 1.2));
                p.drawEllipse(centre, d / 2 + 2, d / 2 + 2);
            }
        }
    }
    for (int h = 0; h < 24; h += 3) {
        // Centred in the 20 points that `canvasHeight` adds under the seven rows.
        const QPointF centre(canvas.left() + labelColumn + h * c + c / 2, canvas.top() + 7 * c + 10);
        Paint::text(p, QRectF(centre.x() - 15, centre.y() - 7, 30, 14), QLocale().toString(h), hourFont, t.muted.in(a),
                    Qt::AlignCenter, false);
    }
}

}  // namespace corvane

/*
 * Rounds chart times to local hours or days, places a card beside a bar, and paints that card. The
 * geometry functions hold no state: dates pass through as seconds since the epoch, read as local
 * time. The card takes its size from its rows, draws itself once into a pixmap and copies that
 * pixmap on later paints. New content, a style or palette change, or another size, scale, theme or
 * appearance leads to a fresh drawing. The height in sizeHint() and the layout in paintCard() must
 * follow the same steps.
 */
#include "Corvane/Views/Components/ChartHover.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QValueAxis>
#include <cmath>

#include "Corvane/Views/Overlay/ScrollActivity.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

namespace ChartHoverGeometry {

// Rounds down to the local clock hour or calendar day: 14:37:20 becomes 14:00 for hours and the
// day's first moment for days. If Qt yields an invalid date-time, the input comes back unchanged.
double bucketStart(double date, Unit unit) {
    // Floor keeps dates before the epoch rounding downwards: -0.0005 s becomes -1 ms, where a
    // plain cast would give 0.
    QDateTime dt = QDateTime::fromMSecsSinceEpoch(std::int64_t(std::floor(date * 1000)), Qt::LocalTime);
    if (unit == Unit::hour) {
        QTime t = dt.time();
        dt.setTime(QTime(t.hour(), 0));
    } else {
        dt = dt.date().startOfDay(Qt::LocalTime);
    }
    return dt.isValid() ? dt.toMSecsSinceEpoch() / 1000.0 : date;
}

double bucketEnd(double start, Unit unit) {
    QDateTime dt = QDateTime::fromMSecsSinceEpoch(std::int64_t(std::floor(start * 1000)), Qt::LocalTime);
    // An hour is 3600 elapsed seconds, so start must already lie on the hour for the result to be
    // a boundary. A day goes through the calendar, because a day with a clock change may last 23
    // or 25 hours and a fixed 86400 s would miss midnight.
    QDateTime end = unit == Unit::hour ? dt.addSecs(3600) : dt.date().addDays(1).startOfDay(Qt::LocalTime);
    return end.isValid() ? end.toMSecsSinceEpoch() / 1000.0 : start;
}

bool inBand(QPointF pos, const QRectF& plot) {
    double x = pos.x() - plot.left();
    return x >= 0 && x <= plot.width() && pos.y() >= plot.top() - 4 && pos.y() <= plot.bottom() + 4;
}

double cardLeft(double overlayWidth, const QRectF& plot, double x1, double x2, const ChartHoverCardStyle& s) {
    // x1 and x2 are offsets from the plot's left edge and may come in either order, as only their
    // middle and distance count.
    double mid = plot.left() + (x1 + x2) / 2, half = std::abs(x2 - x1) / 2;
    double right = mid + half + s.gap;
    // With plot.left() at 40, a bar from 300 to 320 and the default style, mid is 350, half 10 and
    // right 370, so an overlay of 566 or more takes the card on the right. An overlay of 500 puts
    // it at 350 - 10 - 10 - 196 = 134. The width here excludes the shadow margins that sizeHint()
    // adds.
    double left = overlayWidth >= right + s.width ? right : mid - half - s.gap - s.width;
    return std::max(0.0, left);
}

QString title(double start, Unit unit, const QLocale& locale) {
    QDateTime dt = QDateTime::fromMSecsSinceEpoch(std::int64_t(std::floor(start * 1000)), Qt::LocalTime);
    if (unit == Unit::hour) {
        QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
        return locale.toString(dt, QStringLiteral("ddd ")) + locale.toString(dt.time(), timeFormat);
    }
    return locale.toString(dt, QStringLiteral("ddd d MMM"));
}

}  // namespace ChartHoverGeometry

// ---- card ------------------------------------------------------------------------------------------------

ChartHoverCard::ChartHoverCard(QString title, std::vector<ChartHoverRow> rows, std::function<QString(double)> format,
                               QWidget* parent, ChartHoverCardStyle style)
    : QWidget(parent), title_(std::move(title)), rows_(std::move(rows)), format_(std::move(format)), style_(std::move(style)) {
    // Mouse events go to the widget beneath, so a card under the pointer does not take the hover
    // from the chart.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

void ChartHoverCard::setContent(QString title, std::vector<ChartHoverRow> rows) {
    title_ = std::move(title);
    rows_ = std::move(rows);
    // paintEvent() compares no text or values, and the size may stay the same when rows change, so
    // the old image has to be dropped here.
    painted_ = QPixmap();
    resize(sizeHint());
    update();
}

void ChartHoverCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) painted_ = QPixmap();
    QWidget::changeEvent(event);
}

QSize ChartHoverCard::sizeHint() const {
    const ChartHoverCardStyle& s = style_;
    const double rowH = Paint::lineHeight(s.rowFont);
    double h = 2 * s.padding + Paint::lineHeight(s.titleFont);
    h += double(rows_.size()) * (rowH + s.rowGap);
    // Two rows and a total need three row heights, four gaps and the rule's space; the fourth gap
    // is the one under the title.
    if (rows_.size() >= 2) h += s.ruleSpace + s.rowGap + rowH + s.rowGap;
    return QSize(int(s.width + 2 * s.marginX), int(std::ceil(h)) + int(s.marginTop + s.marginBottom));
}

void ChartHoverCard::paintEvent(QPaintEvent*) {
    const AgentTheme& theme = themeOf(this);
    const Appearance appearance = appearanceOf(this);
    const double scale = devicePixelRatioF();
    // The image is in device pixels: 224 by 101 at scale 1.5 gives 336 by 152 after rounding.
    const QSize pixels = (QSizeF(size()) * scale).toSize();
    if (painted_.isNull() || painted_.size() != pixels || painted_.devicePixelRatio() != scale ||
        paintedIn_ != appearance || paintedTheme_ != &theme) {
        painted_ = QPixmap(pixels);
        // Set before the painter opens, so that paintCard() works in logical units at any scale.
        painted_.setDevicePixelRatio(scale);
        // A new pixmap has undefined contents, and the margins must start out transparent for the
        // shadow.
        painted_.fill(Qt::transparent);
        QPainter card(&painted_);
        paintCard(card);
        paintedIn_ = appearance;
        paintedTheme_ = &theme;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, painted_);
}

void ChartHoverCard::paintCard(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    bool dark = a == Appearance::dark;
    const ChartHoverCardStyle& s = style_;
    const double rowH = Paint::lineHeight(s.rowFont);
    QRectF card(s.marginX, s.marginTop, s.width, height() - (s.marginTop + s.marginBottom));
    Paint::shadow(p, card, s.radius, s.shadowBlur, QPointF(0, s.shadowY), dark ? s.shadowDark : s.shadowLight);
    p.fillPath(Paint::rounded(card, s.radius), dark ? s.baseDark : s.baseLight);
    p.fillPath(Paint::rounded(card, s.radius), Paint::alpha(t.elevated.in(a), dark ? s.elevatedDark : s.elevatedLight));
    Paint::strokeInside(p, card, s.radius, s.borderWidth, dark ? s.borderDark : s.borderLight);
    QRectF c = card.adjusted(s.padding, s.padding, -s.padding, -s.padding);
    double y = c.top();
    double th = Paint::lineHeight(s.titleFont);
    Paint::text(p, QRectF(c.left(), y, c.width(), th), title_, s.titleFont, t.text.in(a));
    y += th + s.rowGap;
    double total = 0;
    for (const ChartHoverRow& r : rows_) {
        total += r.value;
        p.fillPath(Paint::rounded(QRectF(c.left(), y + (rowH - s.swatch) / 2, s.swatch, s.swatch), s.swatchRadius), r.color);
        QString v = format_ ? format_(r.value) : QString::number(r.value);
        // The value is measured first because the name gets what is left: in the default style,
        // the content width less 17 for swatch and gap, the value's width and 8 more, but not
        // below zero.
        double vw = Paint::textWidth(v, s.valueFont);
        Paint::text(p, QRectF(c.right() - vw, y, vw, rowH), v, s.valueFont, t.text.in(a), Qt::AlignRight | Qt::AlignVCenter, false);
        const double nameLeft = s.swatch + s.swatchGap;
        Paint::text(p, QRectF(c.left() + nameLeft, y, std::max(0.0, c.width() - nameLeft - vw - s.valueGap), rowH), r.name,
                    s.rowFont, t.text2.in(a));
        y += rowH + s.rowGap;
    }
    // This condition must match the one in sizeHint(), or the total falls outside the card or
    // leaves an empty strip.
    if (rows_.size() >= 2) {
        p.fillRect(QRectF(c.left(), y + s.ruleOffset, c.width(), s.ruleWidth), t.border.in(a));
        y += s.ruleSpace + s.rowGap;
        QString v = format_ ? format_(total) : QString::number(total);
        double vw = Paint::textWidth(v, s.totalFont);
        Paint::text(p, QRectF(c.left(), y, c.width() - vw - s.valueGap, rowH), QStringLiteral("Total"), s.rowFont, t.text2.in(a));
        Paint::text(p, QRectF(c.right() - vw, y, vw, rowH), v, s.totalFont, t.text.in(a), Qt::AlignRight | Qt::AlignVCenter, false);
    }
}

}  // namespace corvane

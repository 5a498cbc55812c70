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
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

namespace ChartHoverGeometry {

double bucketStart(double date, Unit unit) {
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
    QDateTime end = unit == Unit::hour ? dt.addSecs(3600) : dt.date().addDays(1).startOfDay(Qt::LocalTime);
    return end.isValid() ? end.toMSecsSinceEpoch() / 1000.0 : start;
}

bool inBand(QPointF pos, const QRectF& plot) {
    double x = pos.x() - plot.left();
    return x >= 0 && x <= plot.width() && pos.y() >= plot.top() - 4 && pos.y() <= plot.bottom() + 4;
}

double cardLeft(double overlayWidth, const QRectF& plot, double x1, double x2) {
    double mid = plot.left() + (x1 + x2) / 2, half = std::abs(x2 - x1) / 2;
    double right = mid + half + 10;
    double left = overlayWidth >= right + 196 ? right : mid - half - 10 - 196;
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

namespace {
QFont rowFont() { return Fonts::font(Metrics::Type::callout); }
QFont valueFont(bool bold) {
    // Inter's default figures are tabular already, so columns of values line up.
    QFont f = Fonts::font(Metrics::Type::callout, bold ? Weight::bold : Weight::semibold);
    return f;
}
double rowH() { return Paint::lineHeight(rowFont()); }
}  // namespace

ChartHoverCard::ChartHoverCard(QString title, std::vector<ChartHoverRow> rows, std::function<QString(double)> format,
                               QWidget* parent)
    : QWidget(parent), title_(std::move(title)), rows_(std::move(rows)), format_(std::move(format)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

QSize ChartHoverCard::sizeHint() const {
    double h = 24 + Paint::lineHeight(Fonts::font(Metrics::Type::callout, Weight::semibold));
    h += double(rows_.size()) * (rowH() + 7);
    if (rows_.size() >= 2) h += 2.5 + 7 + rowH() + 7;
    // Room around the card for its shadow.
    return QSize(196 + 28, int(std::ceil(h)) + 34);
}

void ChartHoverCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    bool dark = a == Appearance::dark;
    QRectF card(14, 8, 196, height() - 34);
    Paint::shadow(p, card, 12, 14, QPointF(0, 6), dark ? 0.4 : 0.14);
    p.fillPath(Paint::rounded(card, 12), dark ? QColor(30, 31, 36) : QColor(250, 250, 252));
    p.fillPath(Paint::rounded(card, 12), Paint::alpha(t.elevated.in(a), dark ? 0.55 : 0.7));
    Paint::strokeInside(p, card, 12, 0.6, dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(0, 0, 0, 0.08f));
    QRectF c = card.adjusted(12, 12, -12, -12);
    double y = c.top();
    double th = Paint::lineHeight(Fonts::font(Metrics::Type::callout, Weight::semibold));
    Paint::text(p, QRectF(c.left(), y, c.width(), th), title_, Fonts::font(Metrics::Type::callout, Weight::semibold), t.text.in(a));
    y += th + 7;
    double total = 0;
    for (const ChartHoverRow& r : rows_) {
        total += r.value;
        p.fillPath(Paint::rounded(QRectF(c.left(), y + (rowH() - 9) / 2, 9, 9), 2), r.color);
        QString v = format_ ? format_(r.value) : QString::number(r.value);
        double vw = Paint::textWidth(v, valueFont(false));
        Paint::text(p, QRectF(c.right() - vw, y, vw, rowH()), v, valueFont(false), t.text.in(a), Qt::AlignRight | Qt::AlignVCenter, false);
        Paint::text(p, QRectF(c.left() + 17, y, std::max(0.0, c.width() - 17 - vw - 8), rowH()), r.name, rowFont(), t.text2.in(a));
        y += rowH() + 7;
    }
    if (rows_.size() >= 2) {
        p.fillRect(QRectF(c.left(), y + 1, c.width(), 0.5), t.border.in(a));
        y += 2.5 + 7;
        QString v = format_ ? format_(total) : QString::number(total);
        double vw = Paint::textWidth(v, valueFont(true));
        Paint::text(p, QRectF(c.left(), y, c.width() - vw - 8, rowH()), QStringLiteral("Total"), rowFont(), t.text2.in(a));
        Paint::text(p, QRectF(c.right() - vw, y, vw, rowH()), v, valueFont(true), t.text.in(a), Qt::AlignRight | Qt::AlignVCenter, false);
    }
}

}  // namespace corvane

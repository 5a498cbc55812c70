#include "CorvaneTheme/MarkMotion.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace corvane::MarkMotion {
namespace {

// 0 before `from`, 1 after `to`, eased between.
double phase(double t, double from, double to) {
    if (t <= from) return 0;
    if (t >= to) return 1;
    const double x = (t - from) / (to - from);
    return 1 - std::pow(1 - x, 3);  // ease-out
}

double easeInOut(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x < 0.5 ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3) / 2;
}

// A dot popping into place: grown a little past its size, then settled back.
double pop(double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    if (x < 0.6) return 1.18 * (1 - std::pow(1 - x / 0.6, 3));
    return 1.18 - 0.18 * easeInOut((x - 0.6) / 0.4);
}

QColor withAlpha(QColor c, double share) {
    c.setAlphaF(float(std::clamp(c.alphaF() * share, 0.0, 1.0)));
    return c;
}

}  // namespace

void paintProduct(QPainter& p, const QRectF& square, double seconds) {
    const double t = std::fmod(std::fmod(seconds, productLoop) + productLoop, productLoop);
    const double u = square.width() / 256.0;  // the icon's own units
    auto at = [&](double x, double y) { return QPointF(square.left() + x * u, square.top() + y * u); };
    auto box = [&](double x, double y, double w, double h) { return QRectF(at(x, y), QSizeF(w * u, h * u)); };

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The tile and its sheen, as in the still icon.
    const QRectF tile = box(16, 16, 224, 224);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, QColor(0x74, 0x66, 0xF4));
    fill.setColorAt(1, QColor(0x44, 0x34, 0xC8));
    p.setBrush(fill);
    p.drawRoundedRect(tile, 52 * u, 52 * u);
    QLinearGradient sheen(tile.topLeft(), QPointF(tile.left(), tile.top() + 112 * u));
    sheen.setColorAt(0, QColor(255, 255, 255, 56));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawRoundedRect(box(16, 16, 224, 112), 52 * u, 52 * u);

    // Everything below the chevron clears together near the end of the loop.
    const double clear = 1 - phase(t, 3.9, 4.5);

    // The prompt: the chevron stays; its line types out, a caret at its end while it grows.
    QPen chevron(Qt::white, 14 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(chevron);
    p.setBrush(Qt::NoBrush);
    QPainterPath ch;
    ch.moveTo(at(62, 70));
    ch.lineTo(at(90, 92));
    ch.lineTo(at(62, 114));
    p.drawPath(ch);
    p.setPen(Qt::NoPen);
    const double typed = phase(t, 0.3, 1.1);
    const double line = 14 + 76 * typed;
    if (typed > 0) {
        p.setBrush(withAlpha(Qt::white, clear));
        p.drawRoundedRect(box(104, 85, line, 14), 7 * u, 7 * u);
    }
    const bool caretOn = t < 1.1 ? std::fmod(t, 0.4) < 0.26 : t < 3.9 && std::fmod(t - 1.1, 0.8) < 0.5;
    if (caretOn && clear > 0) {
        p.setBrush(withAlpha(QColor(0xB9, 0xF0, 0xD8), clear));
        p.drawRoundedRect(box(104 + (typed > 0 ? line + 6 : 0), 83, 6, 18), 3 * u, 3 * u);
    }

    // The two session rows, one after the other: the bar slides in from the left while it fades in,
    // the dot pops into place.
    struct Row {
        double y, width, start;
        QColor dot, bar;
    };
    const Row rows[] = {{150, 102, 1.1, QColor(0xB9, 0xF0, 0xD8), withAlpha(Qt::white, 0.82)},
                        {186, 72, 1.5, withAlpha(Qt::white, 0.6), withAlpha(Qt::white, 0.6)}};
    for (const Row& r : rows) {
        const double in = phase(t, r.start, r.start + 0.6);
        if (in <= 0 || clear <= 0) continue;
        p.setBrush(withAlpha(r.bar, in * clear));
        p.drawRoundedRect(box(92 - 16 * (1 - in), r.y - 7, r.width, 14), 7 * u, 7 * u);
        const double radius = 8 * pop(std::clamp((t - r.start) / 0.45, 0.0, 1.0));
        p.setBrush(withAlpha(r.dot, clear));
        p.drawEllipse(at(70, r.y), radius * u, radius * u);
    }
    // The first row's dot is live: a ring spreads from it while the rows stand.
    if (t > 1.7 && t < 3.9) {
        const double beat = std::fmod(t - 1.7, 1.1) / 1.1;
        const double ring = 8 + 12 * beat;
        p.setBrush(withAlpha(QColor(0xB9, 0xF0, 0xD8), 0.5 * (1 - beat)));
        p.drawEllipse(at(70, 150), ring * u, ring * u);
    }
    p.restore();
}

void paintMaker(QPainter& p, const QRectF& square, double seconds, Appearance appearance) {
    const double t = std::clamp(seconds, 0.0, makerLength);
    const QColor ink = appearance == Appearance::dark ? QColor(0xF2, 0xEF, 0xE8) : QColor(0x1F, 0x1D, 0x1A);
    const QColor accent(0xE2, 0x72, 0x5B);
    const double fade = 1 - phase(t, 1.45, makerLength);
    if (fade <= 0) return;
    // A settle after the tail: the mark swells a little and comes back.
    const double settle = t > 1.05 && t < 1.45 ? std::sin((t - 1.05) / 0.4 * M_PI) * 0.06 : 0;
    const double side = square.width() * 0.62 * (1 + settle);
    const QRectF ring(square.center().x() - side / 2, square.center().y() - side / 2, side, side);
    const double stroke = square.width() * 0.085;

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(p.opacity() * fade);
    p.setBrush(Qt::NoBrush);
    // The ring drawn round in one stroke from the top, clockwise.
    const double drawn = easeInOut(t / 0.9);
    if (drawn > 0) {
        p.setPen(QPen(ink, stroke, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, 90 * 16, -int(std::round(drawn * 360 * 16)));
    }
    // Its tail, out of the ring's lower right.
    const double tail = phase(t, 0.8, 1.1);
    if (tail > 0) {
        const QPointF from = ring.center() + QPointF(side * 0.22, side * 0.22);
        const QPointF to = from + QPointF(side * 0.3, side * 0.3) * tail;
        p.setPen(QPen(accent, stroke, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(from, to);
    }
    p.restore();
}

}  // namespace corvane::MarkMotion

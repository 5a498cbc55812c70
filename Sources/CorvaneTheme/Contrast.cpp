/*
 * Measures the contrast between two colours from their linear-light luminance and shifts an ink
 * towards black or white until it can be read on a given ground. Ratios run from 1 for equal
 * colours to 21 for black on white. Alpha plays no part in them, so a translucent colour has to be
 * flattened with over first.
 */
#include "CorvaneTheme/Contrast.h"

#include <algorithm>
#include <cmath>

namespace corvane::Contrast {

namespace {
double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}
}  // namespace

double luminance(const QColor& color) {
    const QColor c = color.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& below) {
    const QColor t = top.toRgb(), b = below.toRgb();
    QColor out = mix(b, t, t.alphaF());
    out.setAlpha(255);
    return out;
}

QColor readable(const QColor& ink, const QColor& ground, double minimum) {
    QColor solid = ink.toRgb();
    solid.setAlpha(255);
    if (ratio(solid, ground) >= minimum) return solid;
    // Black reaches at least 4.58 on any ground lighter than the middle grey, white on any darker one.
    const QColor end = luminance(ground) > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
    // Bisects the share of black or white mixed in. hi only ever moves to a share that passed, so
    // returning it gives nearly the smallest change, to within a millionth.
    double lo = 0, hi = 1;
    for (int i = 0; i < 20; ++i) {
        const double mid = (lo + hi) / 2;
        (ratio(mix(solid, end, mid), ground) >= minimum ? hi : lo) = mid;
    }
    return mix(solid, end, hi);
}

}  // namespace corvane::Contrast

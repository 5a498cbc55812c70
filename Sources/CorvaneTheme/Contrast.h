#pragma once
// How well one colour reads on another, by the contrast ratio of their relative luminances (the measure
// accessibility guidelines use: 4.5 for body text, 3 for large text and symbols).

#include <QColor>

namespace corvane::Contrast {

// Relative luminance of an sRGB colour, channels linearised; alpha is ignored.
double luminance(const QColor& color);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ratio(const QColor& a, const QColor& b);
// `top` painted over the opaque `below` (source over).
QColor over(const QColor& top, const QColor& below);
// `ink` itself when it reaches `minimum` on the opaque `ground`; else the nearest mix of it with black
// (on a light ground) or white (on a dark one) that does, so the hue stays recognisable.
QColor readable(const QColor& ink, const QColor& ground, double minimum = 4.5);

}  // namespace corvane::Contrast

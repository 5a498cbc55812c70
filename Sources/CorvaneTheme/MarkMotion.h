#pragma once
// The brand marks in motion, painted rather than played from movie files:
//   - the product mark's loop: the application's icon whose prompt types itself out, whose two session
//     rows slide in below it one after the other, the live dot pulsing, before all of it clears again;
//     the sidebar's app card and the onboarding's welcome show it;
//   - the maker's mark, played once when the maker's name is clicked: a ring drawn round in one stroke,
//     its tail, a small settle, then it fades; in dark ink on light appearance and light ink on dark.
// Each is a pure function of the time, so a widget paints it from its own clock and a test any moment.

#include <QRectF>

#include "CorvaneTheme/Appearance.h"

class QPainter;

namespace corvane::MarkMotion {

inline constexpr double productLoop = 4.8;  // seconds; the frame at the end equals the first
inline constexpr double makerLength = 1.8;  // seconds of the maker's one play

// The product mark `seconds` into its loop (any value: it repeats), laid out in `square` as the
// application's icon is (its tile keeps the icon's margin).
void paintProduct(QPainter& p, const QRectF& square, double seconds);

// The maker's mark `seconds` into its play, 0 … makerLength (clamped), in `square`.
void paintMaker(QPainter& p, const QRectF& square, double seconds, Appearance appearance);

}  // namespace corvane::MarkMotion

#pragma once
// Named symbols (the names the screens use, e.g. "magnifyingglass", "checkmark.circle.fill") drawn from
// the vendored line icons. The one mapping from names to icons is Resources/icons/symbols.tsv.
//
// A symbol at point size S occupies an S x S square. Weight thickens the strokes. Masks are alpha-only
// images at a pixel scale; one mask serves every colour. Safe to use from any thread.

#include "CorvaneTheme/Fonts.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <string>
#include <string_view>

class QPainter;

namespace corvane::Symbols {

// Whether the table maps the name to an icon.
bool has(std::string_view name);
// Width of the symbol in points, rounded up; the point size itself for every symbol (also an unknown one,
// whose room is kept so that layouts do not jump when a name is mistyped).
double width(std::string_view name, double pointSize);
// The symbol's coverage at `pointSize` x `scale` pixels square (Format_Alpha8), or a null image for an
// unknown name or a size below one pixel. Cached per (name, size, weight, scale).
QImage mask(std::string_view name, double pointSize, Weight weight, double scale);
// Draws the symbol centred in `rect` at `pointSize`, filled with `color`. An unknown name draws the
// fallback mark (a dashed rounded square) when `fallback` is set, else nothing. Returns whether the
// named symbol was drawn.
bool draw(QPainter& painter, const QRectF& rect, std::string_view name, double pointSize, Weight weight,
          const QColor& color, bool fallback = true);
// Every name in the table, in table order (for the contact sheet and tests).
std::vector<std::string> names();

}  // namespace corvane::Symbols

#pragma once
// The glass card look every screen lays its content on.
//
// GlassCard is a painter, not a widget: session cards, rows, tiles and pills call it from their own
// paintEvent so that a grid of hundreds of cards costs one paint per card. The caller owns hover and
// selection.

#include <QWidget>
#include <optional>
#include <string>

#include "Ludrel/Model/AgentID.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

struct GlassCardStyle {
    // A 3-pt band down the left edge, inside the corners: the accent faintly, or the theme's gradient.
    enum class Edge { none, accent, gradient };
    double radius = Metrics::Radius::card;
    bool hover = false;
    bool selected = false;
    bool shadow = true;
    Edge edge = Edge::none;
};

namespace GlassCard {
// Fill, optional shadow, accent wash and border of a card occupying `rect`.
void paint(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance appearance,
           const GlassCardStyle& style);
// A card that sits on another surface (a panel, a sheet, a strip of figures): no shadow, no hover.
void paintFlat(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance appearance, double radius);
// The fill colour alone (what tests and the opaque switch look at).
QColor fill(const AgentTheme& theme, Appearance appearance, bool hover);
}  // namespace GlassCard

}  // namespace corvane

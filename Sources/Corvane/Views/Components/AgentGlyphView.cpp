/*
 * Fixes the widget's size once, at construction, and leaves the drawing to AgentGlyph::paint, with
 * the appearance looked up afresh at each paint.
 */
#include "Corvane/Views/Components/AgentGlyphView.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

AgentGlyphView::AgentGlyphView(std::optional<ludrel::AgentID> agent, double size, QWidget* parent)
    : QWidget(parent), agent_(agent), size_(size) {
    setFixedSize(sizeHint());
    if (agent) setAccessibleName(AgentGlyph::accessibleName(*agent));
}

QSize AgentGlyphView::sizeHint() const {
    // Rounded up so that a fractional size is not cut off: 13.5 gives a widget 14 wide, with the
    // glyph still painted into 13.5.
    int s = int(std::ceil(size_));
    return QSize(s, s);
}

void AgentGlyphView::paintEvent(QPaintEvent*) {
    if (!agent_) return;
    QPainter p(this);
    AgentGlyph::paint(p, QRectF(0, 0, size_, size_), *agent_, appearanceOf(this));
}

}  // namespace corvane

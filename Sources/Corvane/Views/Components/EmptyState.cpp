/*
 * Measures and paints a mark, a title and a wrapped message as one centred column. `messageBox`
 * wraps the message for a given width, `contentHeight` adds the other parts to it, and both the
 * size hints and `paintEvent` rely on that sum. A change to the spacing in `paintEvent` has to be
 * made in `contentHeight` too, or the column is no longer centred.
 */
#include "Corvane/Views/Components/EmptyState.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

EmptyState::EmptyState(std::string icon, QString title, QString message, std::optional<ludrel::AgentID> agent,
                       QWidget* parent, EmptyStateStyle style)
    : QWidget(parent), icon_(std::move(icon)), title_(std::move(title)), message_(std::move(message)), agent_(agent),
      style_(std::move(style)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QRectF EmptyState::messageBox(double width) const {
    QFontMetricsF m(style_.messageFont);
    // At a width of 460 with the default style, 460 - 2 * 40 gives just the 380 cap; at 300 the
    // message wraps at 220, and below 80 the width stops at 0. The height of 1e6 leaves the text
    // free to grow downwards.
    double w = std::min(style_.messageWidth, std::max(0.0, width - 2 * style_.margin));
    return m.boundingRect(QRectF(0, 0, w, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, message_);
}

double EmptyState::contentHeight(double width) const {
    const EmptyStateStyle& s = style_;
    // An agent's glyph takes the place of the symbol, and `icon_` is then not used.
    double top = agent_ ? s.glyph + s.glyphGap : Paint::lineHeight(s.symbolFont);
    double title = Paint::lineHeight(s.titleFont);
    double msg = std::ceil(messageBox(width).height());
    return top + s.gap + title + s.gap + msg;
}

QSize EmptyState::sizeHint() const { return QSize(style_.width, heightForWidth(style_.width)); }

int EmptyState::heightForWidth(int width) const { return int(std::ceil(contentHeight(width) + 2 * style_.margin)); }

void EmptyState::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    const EmptyStateStyle& s = style_;
    double w = width();
    // With 200 of content, a height of 400 starts the column at 100; a height of 240 would give
    // 20, so the margin of 40 wins.
    double y = std::max(s.margin, (height() - contentHeight(w)) / 2);
    if (agent_) {
        AgentGlyph::paint(p, QRectF(w / 2 - s.glyph / 2, y, s.glyph, s.glyph), *agent_, a);
        y += s.glyph + s.glyphGap;
    } else {
        double h = Paint::lineHeight(s.symbolFont);
        Symbols::draw(p, QRectF(0, y, w, h), icon_, s.symbol, Weight::light, t.muted.in(a));
        y += h;
    }
    y += s.gap;
    double th = Paint::lineHeight(s.titleFont);
    Paint::text(p, QRectF(s.margin, y, std::max(0.0, w - 2 * s.margin), th), title_, s.titleFont, t.text.in(a),
                Qt::AlignHCenter | Qt::AlignVCenter);
    y += th + s.gap;
    QRectF box = messageBox(w);
    p.setFont(s.messageFont);
    p.setPen(t.muted.in(a));
    // The extra unit of height keeps a fractional text box from cutting off the last line.
    p.drawText(QRectF((w - box.width()) / 2, y, box.width(), box.height() + 1), Qt::AlignHCenter | Qt::TextWordWrap,
               message_);
}

}  // namespace corvane

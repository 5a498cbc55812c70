/*
 * Lays out one header line from left to right: glyph or symbol, title, chip, time, with an absent
 * part taking no room. The constructor fixes the height and places the glyph as a child widget
 * that paints itself, while paintEvent draws the rest. sizeHint adds up the same widths that
 * paintEvent steps through, so a change to the spacing belongs in both.
 */
#include "Corvane/Views/Conversation/TurnHeader.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "Ludrel/Providers/ProviderRegistry.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/AgentGlyphView.h"

namespace corvane {
QString TurnHeader::agentTitle(ludrel::AgentID agent) {
    const ludrel::AgentProvider* provider = ludrel::ProviderRegistry::provider(agent);
    return provider ? QString::fromStdString(provider->descriptor().shortName) : QStringLiteral("Agent");
}

TurnHeader::TurnHeader(QString title, Tone color, std::optional<std::string> icon, std::optional<ludrel::AgentID> agent,
                       std::optional<QString> subtitle, std::optional<double> time, QWidget* parent,
                       TurnHeaderStyle style)
    : QWidget(parent), title_(std::move(title)), color_(color), icon_(std::move(icon)), agent_(agent),
      subtitle_(std::move(subtitle)), time_(time), style_(std::move(style)) {
    const TurnHeaderStyle& s = style_;
    if (agent_) {
        // An agent takes precedence over an icon. The glyph is centred: height 20 and glyphSize 16
        // put it at y = 2.
        auto* glyph = new AgentGlyphView(*agent_, s.glyphSize, this);
        glyph->setGeometry(0, int((s.height - s.glyphSize) / 2), int(s.glyphSize), int(s.glyphSize));
    }
    setFixedHeight(s.height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString TurnHeader::timeText() const { return time_ ? Fmt::time(time_) : QString(); }

QSize TurnHeader::sizeHint() const {
    const TurnHeaderStyle& s = style_;
    // A symbol is drawn at symbolSize but reserves glyphSize, so titles line up whichever of the
    // two stands before them.
    double w = agent_ || icon_ ? s.glyphSize + s.gap : 0;
    w += QFontMetricsF(s.titleFont).horizontalAdvance(title_);
    if (subtitle_) w += s.gap + QFontMetricsF(s.chipFont).horizontalAdvance(*subtitle_) + 2 * s.chipPadX;
    if (time_) w += s.gap + QFontMetricsF(s.timeFont).horizontalAdvance(timeText());
    // Rounding up and two spare pixels cover fractional text widths and the extra pixel the
    // title's rectangle gets.
    return {int(std::ceil(w)) + 2, s.height};
}

void TurnHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QColor colour = toneColor(color_, t, a);
    const TurnHeaderStyle& s = style_;
    double x = 0;
    if (agent_) {
        x += s.glyphSize + s.gap;
    } else if (icon_) {
        Symbols::draw(p, QRectF(0, (s.height - s.symbolSize) / 2.0, s.symbolSize, s.symbolSize), *icon_, s.symbolSize,
                      Weight::bold, colour);
        x += s.glyphSize + s.gap;
    }
    p.setFont(s.titleFont);
    p.setPen(colour);
    const double tw = QFontMetricsF(s.titleFont).horizontalAdvance(title_);
    p.drawText(QRectF(x, 0, tw + 1, s.height), Qt::AlignVCenter | Qt::AlignLeft, title_);
    x += tw + s.gap;
    if (subtitle_) {
        QFontMetricsF fm(s.chipFont);
        // With a font 14 high and chipPadY 1.5 the chip is 17 high and starts at (20 - 14 - 3) / 2
        // = 1.5; half the height as corner radius gives it round ends.
        const QRectF chip(x, (s.height - fm.height() - 2 * s.chipPadY) / 2, fm.horizontalAdvance(*subtitle_) + 2 * s.chipPadX,
                          fm.height() + 2 * s.chipPadY);
        QPainterPath capsule;
        capsule.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        p.fillPath(capsule, t.inset.in(a));
        p.setFont(s.chipFont);
        p.setPen(t.muted.in(a));
        p.drawText(chip, Qt::AlignCenter, *subtitle_);
        x += chip.width() + s.gap;
    }
    if (time_) {
        p.setFont(s.timeFont);
        p.setPen(t.muted.in(a));
        // The time gets whatever width is left, so in a narrow widget it is the part that is cut
        // first.
        p.drawText(QRectF(x, 0, width() - x, s.height), Qt::AlignVCenter | Qt::AlignLeft, timeText());
    }
}

}  // namespace corvane

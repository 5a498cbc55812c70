#include "Corvane/Views/Conversation/TurnHeader.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "Ludrel/Providers/ProviderRegistry.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fmt.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/AgentGlyphView.h"

namespace corvane {
namespace {
constexpr double glyphSize = 16;
constexpr double gap = 6;
constexpr int headerHeight = 20;
}  // namespace

QString TurnHeader::agentTitle(ludrel::AgentID agent) {
    const ludrel::AgentProvider* provider = ludrel::ProviderRegistry::provider(agent);
    return provider ? QString::fromStdString(provider->descriptor().shortName) : QStringLiteral("Agent");
}

TurnHeader::TurnHeader(QString title, Tone color, std::optional<std::string> icon, std::optional<ludrel::AgentID> agent,
                       std::optional<QString> subtitle, std::optional<double> time, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), color_(color), icon_(std::move(icon)), agent_(agent),
      subtitle_(std::move(subtitle)), time_(time) {
    if (agent_) {
        auto* glyph = new AgentGlyphView(*agent_, glyphSize, this);
        glyph->setGeometry(0, int((headerHeight - glyphSize) / 2), int(glyphSize), int(glyphSize));
    }
    setFixedHeight(headerHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString TurnHeader::timeText() const { return time_ ? Fmt::time(time_) : QString(); }

QSize TurnHeader::sizeHint() const {
    double w = agent_ || icon_ ? glyphSize + gap : 0;
    w += QFontMetricsF(Fonts::font(Metrics::Type::subheadline, Weight::bold)).horizontalAdvance(title_);
    if (subtitle_) w += gap + QFontMetricsF(Fonts::mono(10.5, Weight::medium)).horizontalAdvance(*subtitle_) + 12;
    if (time_) w += gap + QFontMetricsF(Fonts::font(Metrics::Type::caption)).horizontalAdvance(timeText());
    return {int(std::ceil(w)) + 2, headerHeight};
}

void TurnHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QColor colour = toneColor(color_, t, a);
    double x = 0;
    if (agent_) {
        x += glyphSize + gap;
    } else if (icon_) {
        Symbols::draw(p, QRectF(0, (headerHeight - 10) / 2.0, 10, 10), *icon_, 10, Weight::bold, colour);
        x += glyphSize + gap;
    }
    QFont titleFont = Fonts::font(Metrics::Type::subheadline, Weight::bold);
    p.setFont(titleFont);
    p.setPen(colour);
    const double tw = QFontMetricsF(titleFont).horizontalAdvance(title_);
    p.drawText(QRectF(x, 0, tw + 1, headerHeight), Qt::AlignVCenter | Qt::AlignLeft, title_);
    x += tw + gap;
    if (subtitle_) {
        QFont chipFont = Fonts::mono(10.5, Weight::medium);
        QFontMetricsF fm(chipFont);
        const QRectF chip(x, (headerHeight - fm.height() - 3) / 2, fm.horizontalAdvance(*subtitle_) + 12, fm.height() + 3);
        QPainterPath capsule;
        capsule.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        p.fillPath(capsule, t.inset.in(a));
        p.setFont(chipFont);
        p.setPen(t.muted.in(a));
        p.drawText(chip, Qt::AlignCenter, *subtitle_);
        x += chip.width() + gap;
    }
    if (time_) {
        p.setFont(Fonts::font(Metrics::Type::caption));
        p.setPen(t.muted.in(a));
        p.drawText(QRectF(x, 0, width() - x, headerHeight), Qt::AlignVCenter | Qt::AlignLeft, timeText());
    }
}

}  // namespace corvane

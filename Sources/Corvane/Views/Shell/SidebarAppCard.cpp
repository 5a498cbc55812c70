#include "Corvane/Views/Shell/SidebarAppCard.h"

#include <QMouseEvent>
#include <QPainter>

#include "Corvane/Store/AppVersion.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"

namespace corvane {

namespace {
QString version() { return appVersion(); }
}  // namespace

SidebarAppCard::SidebarAppCard(QWidget* parent, SidebarAppCardStyle style) : QWidget(parent), style_(std::move(style)) {
    setFixedHeight(style_.height);
    setMouseTracking(true);
    setObjectName("SidebarAppCard");
    setAccessibleName(accessibilityText(version()));
    Tooltips::attach(this, QStringLiteral("Quenmoor"));
}

QString SidebarAppCard::accessibilityText(const QString& v) {
    return QStringList{QStringLiteral("Tovarin"), QStringLiteral("version ") + v, QStringLiteral("by Quenmoor")}.join(
        QStringLiteral(", "));
}

void SidebarAppCard::playMark() {
    if (playing_) return;
    // Without the maker's movie the play is over as soon as it starts.
    playing_ = true;
    playing_ = false;
}

QRectF SidebarAppCard::nameRect() const {
    return {textLeft(), style_.nameTop, QFontMetricsF(style_.nameFont).horizontalAdvance(QStringLiteral("Quenmoor")) + 2,
            style_.nameHeight};
}

void SidebarAppCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceOf(this);
    const AgentTheme& corv = Themes::corv();
    const SidebarAppCardStyle& s = style_;
    // The still product mark: the app's gradient tile with its initial.
    const QRectF mark(s.inset + (s.markColumn - s.markSize) / 2, (s.height - s.markSize) / 2.0, s.markSize, s.markSize);
    p.setPen(Qt::NoPen);
    p.setBrush(corv.gradient(mark, a));
    p.drawRoundedRect(mark, s.markRadius, s.markRadius);
    p.setPen(Qt::white);
    p.setFont(s.initialFont);
    p.drawText(mark, Qt::AlignCenter, QStringLiteral("T"));
    const QColor primary = primaryColor(a);
    const QColor secondary = alpha(primary, s.secondaryInk);
    const double x = textLeft();
    p.setFont(s.captionFont);
    p.setPen(secondary);
    p.drawText(QRectF(x, s.byTop, width() - x, s.lineHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("by"));
    QFont name = s.nameFont;
    name.setLetterSpacing(QFont::AbsoluteSpacing, s.nameTracking);
    p.setFont(name);
    p.setPen(alpha(primary, s.nameInk));
    p.drawText(nameRect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quenmoor"));
    p.setFont(s.captionFont);
    p.setPen(secondary);
    p.drawText(QRectF(x, s.versionTop, width() - x, s.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("v") + version());
}

void SidebarAppCard::mouseMoveEvent(QMouseEvent* event) {
    setCursor(nameRect().contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SidebarAppCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && nameRect().contains(event->position())) playMark();
}

}  // namespace corvane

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

SidebarAppCard::SidebarAppCard(QWidget* parent) : QWidget(parent) {
    setFixedHeight(54);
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
    QFont f = Fonts::mono(Metrics::Type::subheadline, Weight::medium);
    return {14 + 46 + 10, 16, QFontMetricsF(f).horizontalAdvance(QStringLiteral("Quenmoor")) + 2, 16};
}

void SidebarAppCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceOf(this);
    const AgentTheme& corv = Themes::corv();
    // The still product mark: the app's gradient tile with its initial.
    const QRectF mark(14 + 4, (54 - 38) / 2.0, 38, 38);
    p.setPen(Qt::NoPen);
    p.setBrush(corv.gradient(mark, a));
    p.drawRoundedRect(mark, 10, 10);
    p.setPen(Qt::white);
    p.setFont(Fonts::font(Metrics::Type::title, Weight::bold));
    p.drawText(mark, Qt::AlignCenter, QStringLiteral("T"));
    const QColor primary = primaryColor(a);
    const QColor secondary = alpha(primary, 0.55);
    const double x = 14 + 46 + 10;
    p.setFont(Fonts::font(Metrics::Type::caption2));
    p.setPen(secondary);
    p.drawText(QRectF(x, 4, width() - x, 13), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("by"));
    QFont name = Fonts::mono(Metrics::Type::subheadline, Weight::medium);
    name.setLetterSpacing(QFont::AbsoluteSpacing, -0.23);
    p.setFont(name);
    p.setPen(alpha(primary, 0.85));
    p.drawText(nameRect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quenmoor"));
    p.setFont(Fonts::font(Metrics::Type::caption2));
    p.setPen(secondary);
    p.drawText(QRectF(x, 35, width() - x, 13), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("v") + version());
}

void SidebarAppCard::mouseMoveEvent(QMouseEvent* event) {
    setCursor(nameRect().contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SidebarAppCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && nameRect().contains(event->position())) playMark();
}

}  // namespace corvane

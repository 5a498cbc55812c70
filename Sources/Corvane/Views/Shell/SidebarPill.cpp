/*
 * Paints the sidebar's selection over its rows and animates it from one row to the next. moveTo()
 * records where the pill was and what it now belongs to; the animation then drives progress_, and
 * each repaint blends position and colour from that. The target rectangle is asked of the sidebar
 * each time instead of being stored, so the pill follows a row that scrolls or is resized. Since
 * the pill hides the labels under it, it has the rows paint them again in its own ink.
 */
#include "Corvane/Views/Shell/SidebarPill.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "Ludrel/Providers/ProviderRegistry.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Shell/SidebarAppCard.h"
#include "Corvane/Views/Shell/SidebarInk.h"
#include "Corvane/Views/Shell/SidebarView.h"

namespace corvane {

// In the light appearance a brand colour with luminance above 0.75 gives way to the accent: 0.8 is
// replaced there, yet kept in dark. The ink is chosen from the finished fill, not the brand,
// because selectionShade() comes in between: above 0.62 it is near-black, otherwise white.
PillColors pillColors(const SidebarItem& item, Appearance appearance) {
    QColor brand, accent;
    if (item.isAgent()) {
        const AgentTheme& t = Themes::of(item.agentID);
        brand = t.brand;
        accent = t.accent.in(appearance);
    } else {
        brand = accent = Themes::corv().accent.in(appearance);
    }
    QColor base = brand;
    if (appearance == Appearance::light && luminance(brand) > 0.75) base = accent;
    PillColors c;
    c.fill = selectionShade(base);
    c.ink = luminance(c.fill) > 0.62 ? hexColor("#15171C") : QColor(Qt::white);
    return c;
}

SidebarPill::SidebarPill(SidebarView& sidebar, SidebarPillStyle style)
    : QWidget(&sidebar), sidebar_(sidebar), style_(style), anim_(new QVariantAnimation(this)) {
    // The pill lies on top of the rows, so clicks and hovering have to pass through it to reach
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName("SidebarPill");
    anim_->setDuration(340);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Starts quickly and settles gently. The segment must end at (1, 1) for the curve to be
    // complete.
    curve.addCubicBezierSegment(QPointF(0.2, 0.85), QPointF(0.25, 1.0), QPointF(1, 1));
    anim_->setEasingCurve(curve);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
}

bool SidebarPill::sliding() const { return anim_->state() == QAbstractAnimation::Running; }

// Null while nothing is shown or the sidebar has no rectangle for the item; then nothing is
// painted.
QRectF SidebarPill::targetRect() const {
    if (!shown_) return {};
    return sidebar_.rowRect(*shown_).value_or(QRectF());
}

// progress_ is already eased, so a straight blend is enough: from y = 100 to y = 180 at 0.5 gives
// 140. A null target wins even in mid-slide.
QRectF SidebarPill::pillRect() const {
    const QRectF target = targetRect();
    if (target.isNull() || progress_ >= 1 || fromRect_.isNull()) return target;
    const double t = progress_;
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return {lerp(fromRect_.x(), target.x()), lerp(fromRect_.y(), target.y()), lerp(fromRect_.width(), target.width()),
            lerp(fromRect_.height(), target.height())};
}

// Blends each channel like pillRect() blends the edges: red 0.2 to 0.8 at 0.25 gives 0.35. The
// progress test comes first because fromColor_ keeps its old value after a slide.
QColor SidebarPill::pillColor() const {
    const QColor target = shown_ ? pillColors(*shown_, appearanceOf(this)).fill : QColor();
    if (progress_ >= 1 || !fromColor_.isValid()) return target;
    const double t = progress_;
    return QColor::fromRgbF(float(fromColor_.redF() + (target.redF() - fromColor_.redF()) * t),
                            float(fromColor_.greenF() + (target.greenF() - fromColor_.greenF()) * t),
                            float(fromColor_.blueF() + (target.blueF() - fromColor_.blueF()) * t));
}

QRectF SidebarPill::areaOf(const SidebarItem& item) const {
    // The list's rows show only inside its viewport; the Settings row below it only where it stands.
    if (item == SidebarItem::settings()) return sidebar_.rowRect(item).value_or(QRectF());
    // The viewport's geometry is relative to the scroll area, so its corner is mapped to the
    // sidebar; the size needs no mapping.
    const QRect vp = sidebar_.list()->viewport()->geometry();
    return QRectF(QPointF(sidebar_.list()->mapTo(&sidebar_, vp.topLeft())), QSizeF(vp.size()));
}

QRectF SidebarPill::clipRect() const {
    const QRectF b(rect());
    const QRect vp = sidebar_.list()->viewport()->geometry();
    const double top = sidebar_.list()->mapTo(&sidebar_, vp.topLeft()).y();
    // QRect's bottom is its last row of pixels, hence the + 1: a viewport at 50 with height 400
    // reports 449, and its edge is 450. Without a Settings row this edge stands.
    double bottom = sidebar_.list()->mapTo(&sidebar_, vp.bottomLeft()).y() + 1;
    if (auto s = sidebar_.rowRect(SidebarItem::settings())) bottom = s->bottom();
    return {b.left(), top, b.width(), std::max(0.0, bottom - top)};
}

// Slides only from a visible pill with a known rectangle to a different item. In all other cases
// it settles at once, so naming the current item again in mid-slide ends the slide.
void SidebarPill::moveTo(const SidebarItem& item) {
    const bool slide = shown_ && !(*shown_ == item) && isVisible() && !targetRect().isNull();
    if (slide) {
        // From what is on screen now, also in the middle of a slide.
        fromRect_ = pillRect();
        // Both values must be read before shown_ and progress_ change, as pillRect() and
        // pillColor() work from those.
        fromColor_ = pillColor();
        shown_ = item;
        anim_->stop();
        progress_ = 0;
        anim_->start();
    } else {
        shown_ = item;
        anim_->stop();
        progress_ = 1;
        fromRect_ = QRectF();
    }
    update();
}

void SidebarPill::paintEvent(QPaintEvent*) {
    const QRectF pill = pillRect();
    if (pill.isNull() || pill.width() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Settled, the pill shows only in its row's area (a row scrolled past the list's edge is not under
    // the footer); sliding between the list and Settings, across both.
    p.setClipRect(sliding() || !shown_ ? clipRect() : clipRect().intersected(areaOf(*shown_)));
    const SidebarPillStyle& s = style_;
    const QPainterPath shape = roundedPath(pill, s.radius);
    paintGlossyFill(p, shape, pill, pillColor(), s.sheenAlpha);
    QLinearGradient rim(pill.topLeft(), pill.bottomLeft());
    // The opacities become 0 to 255 alpha, cut to whole numbers: 0.3 gives 76 and 0.05 gives 12.
    rim.setColorAt(0, QColor(255, 255, 255, int(255 * s.rimTop)));
    rim.setColorAt(1, QColor(255, 255, 255, int(255 * s.rimBottom)));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), s.rimWidth));
    // A stroke straddles its path, so the path is moved in by half its width, 0.3, to keep the rim
    // inside the fill; the radius shrinks equally to keep the corners parallel.
    const double in = s.rimWidth / 2;
    p.drawPath(roundedPath(pill.adjusted(in, in, -in, -in), s.radius - in));
    // The labels the pill covers, in their ink, masked to the pill.
    p.setClipPath(shape, Qt::IntersectClip);
    // In mid-slide the pill can touch several rows, so each one it meets is painted, in the ink
    // for that row's own item rather than the target's.
    for (SidebarRow* row : sidebar_.rows()) {
        const auto r = sidebar_.rowRect(row->item());
        if (!r || !r->intersects(pill)) continue;
        p.save();
        // Set before the translation, because areaOf() answers in sidebar coordinates. The clip
        // can only shrink, so save() and restore() give the next row the pill's full shape again.
        p.setClipRect(areaOf(row->item()), Qt::IntersectClip);
        p.translate(r->topLeft());
        row->paintLabel(p, QRectF(QPointF(0, 0), r->size()), pillColors(row->item(), appearanceOf(this)).ink);
        p.restore();
    }
}

}  // namespace corvane

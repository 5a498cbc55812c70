/*
 * Builds and paints the sidebar: rows for the fixed screens and the installed agents, a pill that
 * marks the selected one, and a footer for indexing and updates. The pill is a single widget laid
 * over the whole sidebar, and it paints the labels it covers a second time in its own ink, which
 * is why SidebarRow::paintLabel is used by both. A click goes to SidebarView::select, which shows
 * the choice at once through pending_ and passes it to the AppModel from a zero timer. Signals of
 * the model and its stores lead back to repaints, rebuildAgents or refreshFooter.
 */
#include "Corvane/Views/Shell/Sidebar.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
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
#include "Corvane/Store/AppModel.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/BrandLogos.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/HexColor.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Shell/ScreenActivity.h"
#include "Corvane/Views/Shell/SidebarAppCard.h"

namespace corvane {

namespace {
const QColor kGreen = hexColor("#34C759");

// An agent without a registered provider is shown by its raw id, so a row has a label in either
// case.
QString agentName(ludrel::AgentID id) {
    if (const auto* p = ludrel::ProviderRegistry::provider(id)) return QString::fromStdString(p->descriptor().name);
    return QString::fromUtf8(ludrel::rawValue(id).data(), int(ludrel::rawValue(id).size()));
}

QColor secondary(Appearance a) { return alpha(primaryColor(a), 0.55); }
}  // namespace

PillColors pillColors(const SidebarItem& item, Appearance appearance) {
    QColor brand, accent;
    if (item.isAgent()) {
        const AgentTheme& t = Themes::of(item.agentID);
        brand = t.brand;
        accent = t.accent.in(appearance);
    } else {
        // The fixed screens belong to no agent, so the app's own accent serves as both brand and
        // accent.
        brand = accent = Themes::corv().accent.in(appearance);
    }
    QColor base = brand;
    // A very light brand would hardly show on a light sidebar. With a luminance of 0.8 in light
    // appearance the accent is used; in dark appearance the same brand stays.
    if (appearance == Appearance::light && luminance(brand) > 0.75) base = accent;
    PillColors c;
    c.fill = selectionShade(base);
    // The ink is chosen from the finished fill, not from the brand: a fill with a luminance of 0.7
    // gets the dark ink, one with 0.5 gets white.
    c.ink = luminance(c.fill) > 0.62 ? hexColor("#15171C") : QColor(Qt::white);
    return c;
}

// The order of the tests is the priority, since a row has room for one mark. With 2 working and 40
// interactive sessions the row shows the working mark; with 0 and 40 it shows the session count.
EndMark endMark(bool indexingAndEmpty, int64_t working, int64_t interactive) {
    if (indexingAndEmpty) return EndMark::spinner;
    if (working >= 1) return EndMark::working;
    if (interactive >= 1) return EndMark::sessions;
    return EndMark::none;
}

std::vector<PopupItem> agentRowMenu(AppModel& model, ludrel::AgentID agent) {
    std::vector<PopupItem> items;
    // The actions may run long after the menu was made, so they hold a QPointer and do nothing if
    // the model is gone by then.
    QPointer<AppModel> m(&model);
    items.push_back(PopupItem::make(QStringLiteral("Refresh"), [m, agent] { if (m) m->rescan(agent); },
                                    QStringLiteral("arrow.clockwise")));
    // The website entry appears only for a provider whose descriptor has a homepage; otherwise the
    // menu is just "Refresh".
    if (const auto* p = ludrel::ProviderRegistry::provider(agent); p && p->descriptor().homepage) {
        const QUrl url(QString::fromStdString(*p->descriptor().homepage));
        items.push_back(PopupItem::make(QStringLiteral("Open Website"), [url] { QDesktopServices::openUrl(url); },
                                        QStringLiteral("safari")));
    }
    return items;
}

// ---- SidebarRow ----

SidebarRow::SidebarRow(SidebarView& sidebar, SidebarItem item, QWidget* parent)
    : QWidget(parent), sidebar_(sidebar), item_(item) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (item.isAgent()) {
        setObjectName(QStringLiteral("row:") + QString::fromUtf8(ludrel::rawValue(item.agentID).data()));
        // The menu is made by a callback each time it is asked for. Only agent rows get one.
        ContextMenus::attach(
            this, [this] { return agentRowMenu(sidebar_.model(), item_.agentID); }, &Themes::of(item.agentID));
    } else {
        setObjectName(item.kind == SidebarItem::Kind::overview ? "row:overview"
                      : item.kind == SidebarItem::Kind::usage  ? "row:usage"
                                                               : "row:settings");
    }
    // For the fixed rows the accessible name is the object name without its first four characters,
    // so "row:usage" becomes "usage". A new prefix would have to keep that length.
    setAccessibleName(item.isAgent() ? agentName(item.agentID) : objectName().mid(4));
}

QSize SidebarRow::sizeHint() const { return {200, 36}; }

// Paints icon, title and end mark into `rect`. The row calls it without an ink for its normal
// look; the pill calls it with the ink that suits its fill. Positions must depend only on `rect`
// and the model, or the two passes would not line up.
void SidebarRow::paintLabel(QPainter& p, const QRectF& rect, const std::optional<QColor>& ink) const {
    const Appearance a = appearanceOf(this);
    AppModel& model = sidebar_.model();
    const QColor text = ink ? *ink : primaryColor(a);
    const QRectF content = rect.adjusted(8, 0, -8, 0);
    double x = content.left();
    QString title;
    if (!item_.isAgent()) {
        const char* symbol = item_.kind == SidebarItem::Kind::overview ? "gauge.with.dots.needle.67percent"
                             : item_.kind == SidebarItem::Kind::usage  ? "chart.bar.xaxis"
                                                                       : "gearshape";
        title = item_.kind == SidebarItem::Kind::overview ? QStringLiteral("Overview")
                : item_.kind == SidebarItem::Kind::usage  ? QStringLiteral("Usage")
                                                          : QStringLiteral("Settings");
        Symbols::draw(p, QRectF(x, content.top(), 26, content.height()), symbol, 15, Weight::semibold,
                      ink ? *ink : Themes::corv().accent.in(a));
    } else {
        title = agentName(item_.agentID);
        AgentGlyph::paint(p, QRectF(x, content.center().y() - 13, 26, 26), item_.agentID, a);
    }
    // The icon column is 26 wide with a gap of 9. In a row 220 wide the content runs from 8 to
    // 212, so the title starts at 43.
    x += 26 + 9;
    // End mark first, so the title knows its room.
    double endWidth = 0;
    const QFont countFont = Fonts::font(12, Weight::semibold, FontDesign::rounded);
    if (!item_.isAgent()) {
        const int64_t working = int64_t(model.workingSessions().size());
        // Of the fixed rows only the overview has an end mark: the number of working sessions
        // across the model, left out when it is zero.
        if (item_.kind == SidebarItem::Kind::overview && working >= 1) {
            const QString n = QString::number(working);
            const double tw = QFontMetricsF(countFont).horizontalAdvance(n);
            // A dot of 6, a gap of 3 and the number. The text therefore starts at ex + 9, and both
            // sums have to change together.
            endWidth = 6 + 3 + tw;
            const double ex = content.right() - endWidth;
            p.setPen(Qt::NoPen);
            p.setBrush(kGreen);
            p.drawEllipse(QRectF(ex, content.center().y() - 3, 6, 6));
            p.setFont(countFont);
            p.setPen(ink ? alpha(*ink, 0.85) : secondary(a));
            p.drawText(QRectF(ex + 9, content.top(), tw + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft, n);
        }
    } else if (AgentStore* store = model.existingStore(item_.agentID)) {
        // The spinner stands in only until the first session is found. An agent that is indexed
        // again while it has sessions keeps its normal mark.
        const bool indexingEmpty = model.indexing().count(item_.agentID) && store->sessions().empty();
        switch (endMark(indexingEmpty, store->workingCount(), store->stats().interactive)) {
            case EndMark::spinner:
                endWidth = 0;  // the row's spinner widget draws itself
                break;
            case EndMark::working: {
                const bool claude = item_.agentID == ludrel::AgentID::claude;
                const QString n = QString::number(store->workingCount());
                const QFont f = Fonts::font(12, Weight::bold, FontDesign::rounded);
                const double tw = QFontMetricsF(f).horizontalAdvance(n);
                // One agent has a wider mark. Its 13 and 5 put the number 18 after the start of
                // the mark, the 10 and 4 of the others put it 14 after; the same sums are used for
                // the width and for the text position.
                const double dotW = claude ? 13 : 10;
                endWidth = dotW + (claude ? 5 : 4) + tw;
                const double ex = content.right() - endWidth;
                LiveDotLook::paint(p, QRectF(ex, content.center().y() - 5, dotW, 10), ludrel::LiveState::running, 5);
                p.setFont(f);
                p.setPen(ink ? *ink : (claude ? ClaudeSpark::color() : kGreen));
                p.drawText(QRectF(ex + dotW + (claude ? 5 : 4), content.top(), tw + 1, content.height()),
                           Qt::AlignVCenter | Qt::AlignLeft, n);
                break;
            }
            case EndMark::sessions: {
                const QString n = QString::number(store->stats().interactive);
                const QFont f = Fonts::font(12, Weight::medium, FontDesign::rounded);
                const double tw = QFontMetricsF(f).horizontalAdvance(n);
                // The width of the number is reported as endWidth, so that the title below stops
                // short of it.
                endWidth = tw;
                p.setFont(f);
                p.setPen(ink ? alpha(*ink, 0.85) : secondary(a));
                p.drawText(QRectF(content.right() - tw, content.top(), tw + 1, content.height()),
                           Qt::AlignVCenter | Qt::AlignLeft, n);
                break;
            }
            case EndMark::none:
                break;
        }
    }
    const QFont f = Fonts::font(14);
    p.setFont(f);
    p.setPen(text);
    // The title gets what is left after the mark and a gap of 4. With the content ending at 212, a
    // mark of 22 and the title at 43, that is 143. A very narrow row gives a negative number,
    // which is clamped to 0 before it is used.
    const double room = content.right() - endWidth - 4 - x;
    p.drawText(QRectF(x, content.top(), std::max(0.0, room), content.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(title, Qt::ElideRight, std::max(0.0, room)));
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool selected = sidebar_.shown() == item_;
    // The selected row has no hover fill, because the pill already marks it.
    if (hover_ && !selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(primaryColor(appearanceOf(this)), 0.07));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // The label is painted in its normal colours for the selected row too; the pill above covers
    // it and paints it again.
    paintLabel(p, QRectF(rect()), std::nullopt);
}

void SidebarRow::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QWidget::enterEvent(event);
}

void SidebarRow::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QWidget::leaveEvent(event);
}

void SidebarRow::mouseReleaseEvent(QMouseEvent* event) {
    // The row reacts on release and only with the pointer still inside, so a press can be called
    // off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) sidebar_.select(item_);
    QWidget::mouseReleaseEvent(event);
}

// Ignoring the event lets Qt pass it on to the parent widget.
void SidebarRow::contextMenuEvent(QContextMenuEvent* event) { event->ignore(); }

// ---- SidebarPill ----

SidebarPill::SidebarPill(SidebarView& sidebar) : QWidget(&sidebar), sidebar_(sidebar), anim_(new QVariantAnimation(this)) {
    // The pill covers the whole sidebar, so without this attribute it would take the clicks and
    // hover meant for the rows below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName("SidebarPill");
    anim_->setDuration(340);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Qt needs the last segment of a Bézier curve to end at (1, 1), or the animation would not
    // arrive at its end value.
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

// The target is asked from the layout each time and not stored, so the pill follows scrolling and
// resizing on its next repaint. The result is a null rectangle if no item is set or its row is not
// visible.
QRectF SidebarPill::targetRect() const {
    if (!shown_) return {};
    return sidebar_.rowRect(*shown_).value_or(QRectF());
}

QRectF SidebarPill::pillRect() const {
    const QRectF target = targetRect();
    if (target.isNull() || progress_ >= 1 || fromRect_.isNull()) return target;
    const double t = progress_;
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return {lerp(fromRect_.x(), target.x()), lerp(fromRect_.y(), target.y()), lerp(fromRect_.width(), target.width()),
            lerp(fromRect_.height(), target.height())};
}

QColor SidebarPill::pillColor() const {
    const QColor target = shown_ ? pillColors(*shown_, appearanceOf(this)).fill : QColor();
    // Without a valid start colour there is nothing to mix, so the target colour is used directly.
    if (progress_ >= 1 || !fromColor_.isValid()) return target;
    const double t = progress_;
    return QColor::fromRgbF(float(fromColor_.redF() + (target.redF() - fromColor_.redF()) * t),
                            float(fromColor_.greenF() + (target.greenF() - fromColor_.greenF()) * t),
                            float(fromColor_.blueF() + (target.blueF() - fromColor_.blueF()) * t));
}

// Limits the pill to the band from the top of the list's viewport down to the bottom of the
// settings row. The top edge keeps the pill of a row scrolled out above from showing over what
// lies there; the bottom takes in the settings row, which is outside the list.
QRectF SidebarPill::clipRect() const {
    const QRectF b(rect());
    const QRect vp = sidebar_.list()->viewport()->geometry();
    const double top = sidebar_.list()->mapTo(&sidebar_, vp.topLeft()).y();
    // QRect::bottomLeft lies on the last row of pixels, so 1 is added to get the edge below it.
    double bottom = sidebar_.list()->mapTo(&sidebar_, vp.bottomLeft()).y() + 1;
    if (auto s = sidebar_.rowRect(SidebarItem::settings())) bottom = s->bottom();
    return {b.left(), top, b.width(), std::max(0.0, bottom - top)};
}

void SidebarPill::moveTo(const SidebarItem& item) {
    // A slide needs an earlier item that differs from the new one, a visible pill and a row to
    // start from. If one of these is missing, as on the first call, the pill is put in place
    // directly.
    const bool slide = shown_ && !(*shown_ == item) && isVisible() && !targetRect().isNull();
    if (slide) {
        // From what is on screen now, also in the middle of a slide.
        fromRect_ = pillRect();
        // Rectangle and colour must be read before shown_ and progress_ change, as pillRect() and
        // pillColor() compute their results from both.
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
    // There is nothing to paint while the item has no visible row, for instance before the first
    // layout.
    if (pill.isNull() || pill.width() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(clipRect());
    const QPainterPath shape = roundedPath(pill, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(pillColor());
    p.drawPath(shape);
    QLinearGradient sheen(pill.topLeft(), pill.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 26));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawPath(shape);
    QLinearGradient rim(pill.topLeft(), pill.bottomLeft());
    rim.setColorAt(0, QColor(255, 255, 255, int(255 * 0.3)));
    rim.setColorAt(1, QColor(255, 255, 255, int(255 * 0.05)));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), 0.6));
    // The outline is moved in by 0.3, half of its 0.6 pen, so the stroke stays inside the fill.
    // The radius shrinks by the same amount, from 10 to 9.7.
    p.drawPath(roundedPath(pill.adjusted(0.3, 0.3, -0.3, -0.3), 9.7));
    // The labels the pill covers, in their ink, masked to the pill.
    p.setClipPath(shape, Qt::IntersectClip);
    // Any row that the pill touches is painted, not just the selected one, so a pill lying between
    // two rows recolours exactly the part of each label that it covers. The clip set above is
    // added to the one for the list band.
    for (SidebarRow* row : sidebar_.rows()) {
        const auto r = sidebar_.rowRect(row->item());
        if (!r || !r->intersects(pill)) continue;
        p.save();
        // paintLabel gets a rectangle that starts at zero, as in the row's own paint event, so the
        // painter is moved to the row's place first.
        p.translate(r->topLeft());
        row->paintLabel(p, QRectF(QPointF(0, 0), r->size()), pillColors(row->item(), appearanceOf(this)).ink);
        p.restore();
    }
}

// ---- SidebarFooter ----

SidebarFooter::SidebarFooter(QWidget* parent) : QWidget(parent), box_(new QVBoxLayout(this)) {
    box_->setContentsMargins(12, 0, 12, 10);
    box_->setSpacing(8);
    setObjectName("SidebarFooter");
    rebuild();
}

void SidebarFooter::setState(const UpdateStatus& status, bool indexing) {
    // Nothing is rebuilt when all the compared values are equal, which spares the cards and the
    // spinner on repeated calls. A new field that the footer shows has to be added to this test,
    // or a change of it alone would go unnoticed.
    if (status.staged == status_.staged && status.available == status_.available &&
        status.laterFor == status_.laterFor && status.restarting == status_.restarting && indexing == indexing_) {
        return;
    }
    status_ = status;
    indexing_ = indexing;
    rebuild();
}

bool SidebarFooter::showsRestartCard() const { return status_.showRestart(); }
bool SidebarFooter::showsAvailableRow() const { return status_.showAvailable(); }

// Gives the text that the status line shows, or an empty string while that line is hidden.
// FooterLine paints the same two texts, so a change of wording belongs in both.
QString SidebarFooter::statusText() const {
    if (!status_.showStatus(indexing_)) return {};
    return indexing_ ? QStringLiteral("Indexing…") : QStringLiteral("Up to date");
}

namespace {

class FooterLine final : public QWidget {
public:
    FooterLine(bool indexing, QWidget* parent) : QWidget(parent), indexing_(indexing) {
        setFixedHeight(18);
        if (indexing) {
            auto* spin = new Spinner(Spinner::Size::mini, this);
            // Spinner and checkmark share the space left of x = 18, so the text starts at the same
            // place in both states.
            spin->move(2, 4);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = secondary(appearanceOf(this));
        if (!indexing_) Symbols::draw(p, QRectF(0, 2, 14, 14), "checkmark.circle", 11, Weight::regular, c);
        p.setFont(Fonts::font(11));
        p.setPen(c);
        p.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   indexing_ ? QStringLiteral("Indexing…") : QStringLiteral("Up to date"));
    }

private:
    bool indexing_;
};

// "Update available" row and the restart card share the green look.
class UpdateCard final : public QWidget {
public:
    UpdateCard(SidebarFooter* footer, const UpdateStatus& s, bool restart) : QWidget(footer), restart_(restart) {
        // A missing version turns into an empty string, so the card can still be made.
        version_ = restart ? s.staged.value_or(QString()) : s.available.value_or(QString());
        restarting_ = s.restarting;
        setCursor(Qt::PointingHandCursor);
        // The height of 72 leaves room for the buttons: they start at 46 and are 20 high, which
        // ends them at 66. The row without buttons needs only 46.
        setFixedHeight(restart ? 72 : 46);
        setObjectName(restart ? "RestartCard" : "UpdateAvailable");
        if (restart) {
            setToolTip(QStringLiteral("What’s new in Tovarin ") + version_);  // the platform's help tag
            setAccessibleName(QStringLiteral("Restart to update to Tovarin ") + version_);
        }
        footer_ = footer;
    }
    // Painting and hit testing both call this, so the clickable area is the painted one. The left
    // edge of 33 matches the left edge of the text, and the width follows the current label, which
    // is longer while restarting.
    QRectF restartButton() const {
        const QFont f = Fonts::font(11, Weight::semibold);
        const double w = QFontMetricsF(f).horizontalAdvance(restarting_ ? "Restarting…" : "Restart") + 20;
        return {9 + 24, 9 + 30 + 7, w, 20};
    }
    // Placed from the right edge of the restart button, so it moves along when that label changes.
    QRectF laterButton() const {
        const QRectF r = restartButton();
        return {r.right() + 6, r.top(), QFontMetricsF(Fonts::font(11, Weight::medium)).horizontalAdvance("Later") + 12,
                20};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = appearanceOf(this);
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(kGreen, 0.12));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        Symbols::draw(p, QRectF(9, 9, 16, 28), "arrow.down.circle.fill", 14, Weight::regular, kGreen);
        p.setPen(primaryColor(a));
        p.setFont(Fonts::font(11.5, Weight::semibold));
        const QRectF textR(9 + 16 + 8, 9, width() - 9 - 33, 15);
        p.drawText(textR, Qt::AlignVCenter | Qt::AlignLeft,
                   restart_ ? QStringLiteral("Restart to update") : QStringLiteral("Update available"));
        p.setFont(Fonts::font(10.5));
        p.setPen(secondary(a));
        p.drawText(textR.translated(0, 15), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(p.font()).elidedText(QStringLiteral("Tovarin ") + version_, Qt::ElideRight,
                                                      textR.width()));
        // The plain "Update available" row ends here, as it has no buttons.
        if (!restart_) return;
        const QRectF rb = restartButton();
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(kGreen, restarting_ ? 0.6 : 1.0));
        p.drawRoundedRect(rb, rb.height() / 2, rb.height() / 2);
        p.setPen(Qt::white);
        p.setFont(Fonts::font(11, Weight::semibold));
        p.drawText(rb, Qt::AlignCenter, restarting_ ? QStringLiteral("Restarting…") : QStringLiteral("Restart"));
        p.setPen(restarting_ ? alpha(secondary(a), 0.5) : secondary(a));
        p.setFont(Fonts::font(11, Weight::medium));
        p.drawText(laterButton(), Qt::AlignCenter, QStringLiteral("Later"));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const QPointF pos = e->position();
        // The buttons are tested before the rest of the card. While a restart is running a click
        // on them is taken but sends nothing, so it neither restarts twice nor opens the update.
        if (restart_ && restartButton().contains(pos)) {
            if (!restarting_) emit footer_->restart();
        } else if (restart_ && laterButton().contains(pos)) {
            if (!restarting_) emit footer_->later();
        } else if (pos.y() < 9 + 30 || !restart_) {
            emit footer_->openUpdate();
        }
    }

private:
    SidebarFooter* footer_ = nullptr;
    QString version_;
    bool restart_;
    bool restarting_ = false;
};

}  // namespace

void SidebarFooter::rebuild() {
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    // The widget goes through deleteLater because a rebuild may be set off by a signal that a card
    // sends from its own mouse handler.
    while (QLayoutItem* it = box_->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
    // At most one card is shown, and the restart card goes before the available row. The status
    // line is decided on its own below.
    if (status_.showRestart()) {
        box_->addWidget(new UpdateCard(this, status_, true));
    } else if (status_.showAvailable()) {
        box_->addWidget(new UpdateCard(this, status_, false));
    }
    if (status_.showStatus(indexing_)) box_->addWidget(new FooterLine(indexing_, this));
}

// ---- SidebarView ----

SidebarView::SidebarView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("SidebarView");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Made without a parent, as setWidget below hands it to the scroll area.
    listContent_ = new QWidget();
    listContent_->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(listContent_);
    list->setContentsMargins(10, 4, 10, 4);
    list->setSpacing(2);
    for (const SidebarItem& item : {SidebarItem::overview(), SidebarItem::usage()}) {
        auto* r = new SidebarRow(*this, item, listContent_);
        navRows_.emplace_back(r);
        list->addWidget(r);
    }
    auto* header = new QLabel(QStringLiteral("Agents"), listContent_);
    header->setFont(Fonts::font(12, Weight::semibold));
    header->setContentsMargins(8, 14, 0, 4);
    header->setObjectName("AgentsHeader");
    list->addWidget(header);
    // The agents have a layout of their own, so rebuildAgents can append rows without knowing
    // where the header and the note stand in the list.
    agentBox_ = new QVBoxLayout();
    agentBox_->setSpacing(2);
    list->addLayout(agentBox_);
    emptyNote_ = new QLabel(QStringLiteral("No agents found yet"), listContent_);
    emptyNote_->setContentsMargins(8, 0, 0, 0);
    emptyNote_->setFont(Fonts::font(12));
    list->addWidget(emptyNote_);
    list->addStretch(1);
    scroll_->setWidget(listContent_);
    listContent_->setAutoFillBackground(false);  // setWidget turned it on
    outer->addWidget(scroll_, 1);

    auto* bottom = new QWidget(this);
    auto* bottomBox = new QVBoxLayout(bottom);
    bottomBox->setContentsMargins(0, 4, 0, 0);
    bottomBox->setSpacing(8);
    // The settings row and the footer are outside the scroll area and so stay in view however long
    // the list of agents is.
    auto* settingsWrap = new QHBoxLayout();
    settingsWrap->setContentsMargins(10, 0, 10, 0);
    settingsRow_ = new SidebarRow(*this, SidebarItem::settings(), bottom);
    settingsWrap->addWidget(settingsRow_);
    bottomBox->addLayout(settingsWrap);
    bottomBox->addWidget(new SidebarAppCard(bottom));
    footer_ = new SidebarFooter(bottom);
    bottomBox->addWidget(footer_);
    outer->addWidget(bottom, 0);

    // The pill is a child of the sidebar and not of the list, because it has to reach the settings
    // row as well. It is made after the other children and raised, so it lies above the rows.
    pill_ = new SidebarPill(*this);
    pill_->setGeometry(rect());
    pill_->raise();

    // The two labels take their colour from a palette and not from a paint event here, so it must
    // be set again on each change of appearance.
    const auto colours = [this] {
        QPalette pal = palette();
        const Appearance a = appearanceOf(this);
        pal.setColor(QPalette::WindowText, secondary(a));
        findChild<QLabel*>("AgentsHeader")->setPalette(pal);
        emptyNote_->setPalette(pal);
    };
    colours();
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, colours);

    connect(&model_, &AppModel::selectionChanged, this, [this] {
        // The model's own selection counts from here on. Clearing pending_ first matters, since
        // movePill() and the repainted rows ask shown().
        pending_.reset();
        movePill();
        for (SidebarRow* r : rows()) r->update();
    });
    connect(&model_, &AppModel::installedAgentsChanged, this, &SidebarView::rebuildAgents);
    connect(&model_, &AppModel::detectedChanged, this, &SidebarView::rebuildAgents);
    connect(&model_, &AppModel::indexingChanged, this, [this] {
        rebuildAgents();
        refreshFooter();
    });
    // The pill is updated along with the rows, because it holds a painted copy of the labels it
    // covers.
    connect(&model_, &AppModel::workingSessionsChanged, this, [this] {
        for (SidebarRow* r : rows()) r->update();
        pill_->update();
    });
    // A store's signals are connected when the model announces it. Changed sessions go through
    // rebuildAgents and not just a repaint, as the first session found has to end the row's
    // spinner.
    connect(&model_, &AppModel::storeCreated, this, [this](ludrel::AgentID agent) {
        AgentStore& s = model_.store(agent);
        auto repaint = [this] {
            for (SidebarRow* r : rows()) r->update();
            pill_->update();
        };
        connect(&s, &AgentStore::statsChanged, this, repaint);
        connect(&s, &AgentStore::workingCountChanged, this, repaint);
        connect(&s, &AgentStore::sessionsChanged, this, [this] { rebuildAgents(); });
    });
    // Scrolling moves the rows under the pill without any event for the pill itself, so it is
    // repainted here to follow.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, pill_, [this] { pill_->update(); });
    listContent_->installEventFilter(this);
    rebuildAgents();
    refreshFooter();
    // Rows have no final place until the layout has run and the sidebar is shown, so the first
    // placement waits for the event loop.
    QTimer::singleShot(0, this, [this] { movePill(); });
}

// A choice that has not yet reached the model comes before the model's selection. Code that paints
// the selection should ask this and not the model.
SidebarItem SidebarView::shown() const { return pending_ ? *pending_ : model_.selection(); }

void SidebarView::select(const SidebarItem& item) {
    if (item == shown()) return;
    // The new choice shows at once, while the model hears of it only after the click handler has
    // returned. Work that selectionChanged sets off therefore does not run inside the row's mouse
    // event.
    pending_ = item;
    movePill();
    for (SidebarRow* r : rows()) r->update();
    // The timer goes away with the sidebar, and the QPointer covers the case that the model is
    // gone first.
    QPointer<AppModel> m(&model_);
    QTimer::singleShot(0, this, [m, item] {
        if (m) m->setSelection(item);
    });
}

SidebarRow* SidebarView::row(const SidebarItem& item) const {
    for (SidebarRow* r : rows()) {
        if (r->item() == item) return r;
    }
    return nullptr;
}

// Lists the rows from top to bottom: fixed screens, agents, settings. Rows that have been deleted
// have null pointers and are left out.
std::vector<SidebarRow*> SidebarView::rows() const {
    std::vector<SidebarRow*> out;
    for (const auto& r : navRows_) {
        if (r) out.push_back(r);
    }
    for (const auto& r : agentRows_) {
        if (r) out.push_back(r);
    }
    out.push_back(settingsRow_);
    return out;
}

// Gives the row's rectangle in the sidebar's coordinates, whatever widget the row sits in. Empty
// means that there is no such row, or that it is hidden or has no width yet, and the pill then has
// nowhere to go.
std::optional<QRectF> SidebarView::rowRect(const SidebarItem& item) const {
    SidebarRow* r = row(item);
    if (!r || !r->isVisible() || r->width() <= 0) return std::nullopt;
    return QRectF(r->mapTo(const_cast<SidebarView*>(this), QPoint(0, 0)), QSizeF(r->size()));
}

void SidebarView::setUpdateStatus(const UpdateStatus& status) {
    update_ = status;
    refreshFooter();
}

// One agent being indexed is enough for the footer to say so.
void SidebarView::refreshFooter() { footer_->setState(update_, !model_.indexing().empty()); }

void SidebarView::rebuildAgents() {
    const std::vector<ludrel::AgentID>& agents = model_.installedAgents();
    // Keep rows that stay; rebuild only when the list of agents changed.
    bool same = agents.size() == agentRows_.size();
    // Compares place by place, so a changed order counts as a change just like an added agent. A
    // row that has already been deleted also fails the test.
    for (size_t i = 0; same && i < agents.size(); ++i) {
        same = agentRows_[i] && agentRows_[i]->item() == SidebarItem::agent(agents[i]);
    }
    if (!same) {
        for (auto& r : agentRows_) {
            // Deferred, so that a row is not destroyed while one of its own event handlers may
            // still be running.
            if (r) r->deleteLater();
        }
        agentRows_.clear();
        for (ludrel::AgentID id : agents) {
            auto* r = new SidebarRow(*this, SidebarItem::agent(id), listContent_);
            agentRows_.emplace_back(r);
            agentBox_->addWidget(r);
        }
    }
    // Indexing spinners sit at the row's end.
    for (auto& r : agentRows_) {
        if (!r) continue;
        AgentStore* store = model_.existingStore(r->item().agentID);
        // An agent that is being indexed but has no store yet also gets a spinner, since there are
        // no sessions to show for it.
        const bool spin = model_.indexing().count(r->item().agentID) && (!store || store->sessions().empty());
        auto* spinner = r->findChild<Spinner*>();
        if (spin && !spinner) {
            spinner = new Spinner(Spinner::Size::mini, r);
            // Keeps the margin of 8 at the right for a spinner 10 wide and centres it in the row
            // height of 36: in a row 220 wide it lands at x = 202, y = 13. A new row may not have
            // its final width yet; eventFilter repeats the move once the list is laid out.
            spinner->move(r->width() - 8 - 10, (36 - 10) / 2);
            spinner->show();
        } else if (!spin && spinner) {
            spinner->deleteLater();
        }
        r->update();
    }
    // The note waits for detection to finish, so an empty list is not reported while agents are
    // still being looked for.
    emptyNote_->setVisible(agents.empty() && model_.detected());
    // New rows get their geometry only after this call, so the pill is placed on the next turn of
    // the event loop.
    QTimer::singleShot(0, this, [this] { movePill(); });
}

void SidebarView::movePill() {
    // The pill must cover the whole sidebar, as its painting uses the sidebar's coordinates. It is
    // raised again because rows made since then would otherwise lie above it.
    pill_->setGeometry(rect());
    pill_->raise();
    pill_->moveTo(shown());
}

void SidebarView::paintEvent(QPaintEvent*) {
    // A light veil over the window backdrop, the same from the list down to the footer.
    QPainter p(this);
    const Appearance a = appearanceOf(this);
    p.fillRect(rect(), a == Appearance::dark ? QColor(0, 0, 0, 70) : QColor(255, 255, 255, 110));
    // A hairline along the right edge sets the sidebar off from the detail pane.
    p.fillRect(QRectF(width() - 0.5, 0, 0.5, height()), alpha(primaryColor(a), 0.1));
}

void SidebarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The pill is in no layout, so its size has to be kept in step by hand.
    pill_->setGeometry(rect());
    pill_->raise();
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event) {
    // Both events mean that rows may have moved or changed width. The spinners are in no layout
    // and are put back at the row's end, and the pill is repainted over its row.
    if (watched == listContent_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        for (auto& r : agentRows_) {
            if (auto* s = r ? r->findChild<Spinner*>() : nullptr) s->move(r->width() - 8 - 10, (36 - 10) / 2);
        }
        pill_->update();
    }
    // The event is only watched and then passed on, so the list still handles its own resize and
    // layout.
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvane

/*
 * Draws one line of the sidebar, an agent or one of the fixed pages, and turns clicks and keys
 * into a selection. The row holds no counts itself: at each paint it reads the sidebar's feed and
 * live tracker, so a change there shows at the next repaint. All label drawing goes through
 * paintLabel(), which the row calls in its normal colours and the selection pill calls again with
 * an ink. The layout runs from the right: the end mark reports its width, a warning may add to it,
 * and the title is elided into what is left.
 */
#include "Corvane/Views/Shell/SidebarRow.h"

#include "CorvaneTheme/Fmt.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Corvane/Store/LiveTracker.h"
#include "Corvane/Store/SessionFeed.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Components/OpenExternal.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Shell/SidebarAppCard.h"
#include "Corvane/Views/Shell/SidebarInk.h"
#include "Corvane/Views/Shell/SidebarView.h"
#include "Corvane/Views/Components/Spinner.h"

namespace corvane {

// One mark at most, in this order of importance. With 2 working and 40 interactive sessions the
// row shows the 2, and the 40 returns once none is working.
EndMark endMark(bool indexingAndEmpty, int64_t working, int64_t interactive) {
    if (indexingAndEmpty) return EndMark::spinner;
    if (working >= 1) return EndMark::working;
    if (interactive >= 1) return EndMark::sessions;
    return EndMark::none;
}

// Built for one agent from what its provider offers. The entries are run later, when the feed may
// be gone, so they hold a QPointer and do nothing once it is null; the agent id and the address
// are captured by value.
std::vector<PopupItem> agentRowMenu(SessionFeed& feed, ludrel::AgentID agent) {
    std::vector<PopupItem> items;
    QPointer<SessionFeed> f(&feed);
    items.push_back(PopupItem::make(QStringLiteral("Refresh"), [f, agent] { if (f) f->rescan(agent); },
                                    QStringLiteral("arrow.clockwise")));
    // The entry is left out when the agent has no provider or the provider names no homepage.
    if (const auto* p = ludrel::ProviderRegistry::provider(agent); p && p->descriptor().homepage) {
        const QUrl url(QString::fromStdString(*p->descriptor().homepage));
        items.push_back(PopupItem::make(QStringLiteral("Open Website"), [url] { openExternal(url); },
                                        QStringLiteral("safari")));
    }
    return items;
}

SidebarRow::SidebarRow(SidebarView& sidebar, SidebarItem item, QWidget* parent, SidebarRowStyle style)
    : QWidget(parent), sidebar_(sidebar), item_(item), style_(std::move(style)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(style_.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row takes focus from the Tab key but not from a click; keyPressEvent() moves the focus
    // on to other rows by an explicit setFocus().
    setFocusPolicy(Qt::TabFocus);
    setProperty("corvFocusRadius", style_.radius);
    if (item.isAgent()) {
        setObjectName(QStringLiteral("row:") + QString::fromUtf8(ludrel::rawValue(item.agentID).data()));
        // The menu is passed as a function, so its entries are made when that is called, not while
        // the row is being constructed.
        ContextMenus::attach(
            this, [this] { return agentRowMenu(sidebar_.feed(), item_.agentID); }, &Themes::of(item.agentID));
    } else {
        setObjectName(item.kind == SidebarItem::Kind::overview ? "row:overview"
                      : item.kind == SidebarItem::Kind::usage  ? "row:usage"
                                                               : "row:settings");
    }
    // Needs the object name set above: for the fixed pages mid(4) cuts off "row:", so "row:usage"
    // is announced as "usage".
    setAccessibleName(item.isAgent() ? SidebarInk::agentName(item.agentID) : objectName().mid(4));
}

QSize SidebarRow::sizeHint() const { return {style_.width, style_.height}; }

// Holds the reason an agent's data could not be read. Fixed pages, agents without an installation
// entry and readable ones all give nullopt, and so no warning mark.
std::optional<QString> SidebarRow::unreadable() const {
    if (!item_.isAgent()) return std::nullopt;
    const auto& installations = sidebar_.feed().installations();
    const auto it = installations.find(item_.agentID);
    if (it == installations.end() || !it->second.unreadable) return std::nullopt;
    return QString::fromStdString(*it->second.unreadable);
}

// Returns how much of the content's right end is taken, counted from its right edge to the left
// edge of the progress text. Without a spinner child or a progress entry it draws no text and
// returns 0.
double SidebarRow::paintScanProgress(QPainter& p, const QRectF& rect, const QRectF& content, const std::optional<QColor>& ink) const {
    const Appearance a = appearanceOf(this);
    const SessionFeed& feed = sidebar_.feed();
    const SidebarRowStyle& s = style_;
    double endWidth = 0;
    // The row's spinner widget draws itself; the pill covers it, so its copy draws one.
    const Spinner* spin = findChild<Spinner*>();
    // Drawn just for the pill's copy, with the widget's own place and phase, so the copy lines up
    // with the spinner it covers. The geometry is relative to the row and therefore moved by the
    // corner of rect.
    if (ink && spin && spin->isVisible())
        Spinner::paint(p, QRectF(spin->geometry()).translated(rect.topLeft()), *ink, spin->phase());
    // The first scan's progress before the spinner: files read of those found so far.
    const auto counted = feed.scanProgress().find(item_.agentID);
    if (spin && counted != feed.scanProgress().end()) {
        // The read count is held to the total, so 12 read of 10 found shows as "10/10".
        const QString n = Fmt::count(std::min(counted->second.read, counted->second.total)) + "/" +
                          Fmt::count(counted->second.total);
        const QFont& f = s.sessionsFont;
        const double tw = QFontMetricsF(f).horizontalAdvance(n);
        // The text ends one gap before the spinner. If the spinner stands at 190, the gap is 6 and
        // the text 40 wide, it starts at 144; with the content ending at 210 the method returns
        // 66, which covers the spinner too.
        const double ex = rect.left() + spin->geometry().left() - s.titleGap - tw;
        endWidth = content.right() - ex;
        p.setFont(f);
        p.setPen(ink ? alpha(*ink, s.countInk) : SidebarInk::secondary(a));
        p.drawText(QRectF(ex, content.top(), tw + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft, n);
    }
    return endWidth;
}

// Paints the mark flush with the content's right edge and returns its width, 0 for none, which
// paintLabel() then keeps clear of the title. A null ink means the row's normal colours, a set one
// the pill's copy.
double SidebarRow::paintEndMark(QPainter& p, const QRectF& rect, const QRectF& content, const std::optional<QColor>& ink) const {
    const Appearance a = appearanceOf(this);
    const SessionFeed& feed = sidebar_.feed();
    const SidebarRowStyle& s = style_;
    double endWidth = 0;
    const QFont& countFont = s.countFont;
    if (!item_.isAgent()) {
        const int64_t working = int64_t(sidebar_.liveTracker().workingSessions().size());
        // Among the fixed pages the overview alone carries a mark, the number of working sessions
        // across the live tracker, and that only from 1 up.
        if (item_.kind == SidebarItem::Kind::overview && working >= 1) {
            const QString n = QString::number(working);
            const double tw = QFontMetricsF(countFont).horizontalAdvance(n);
            endWidth = s.greenDot + s.greenDotGap + tw;
            const double ex = content.right() - endWidth;
            p.setPen(Qt::NoPen);
            p.setBrush(SidebarInk::green());
            p.drawEllipse(QRectF(ex, content.center().y() - s.greenDot / 2, s.greenDot, s.greenDot));
            p.setFont(countFont);
            p.setPen(ink ? alpha(*ink, s.countInk) : SidebarInk::secondary(a));
            p.drawText(QRectF(ex + s.greenDot + s.greenDotGap, content.top(), tw + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft, n);
        }
    } else if (AgentStore* store = feed.existingStore(item_.agentID)) {
        // The spinner is for an agent that has nothing to show yet. Indexing again with sessions
        // already in the store leaves the counts in place. An agent without a store gets no mark.
        const bool indexingEmpty = feed.indexing().count(item_.agentID) && store->sessions().empty();
        switch (endMark(indexingEmpty, store->workingCount(), store->stats().interactive)) {
            case EndMark::spinner:
                endWidth = paintScanProgress(p, rect, content, ink);
                break;
            case EndMark::working: {
                const bool sparks = ludrel::agentTraits(item_.agentID).look.runningSpark;
                const QString n = QString::number(store->workingCount());
                const QFont& f = s.workingFont;
                const double tw = QFontMetricsF(f).horizontalAdvance(n);
                // The symbol's size and gap depend on whether this agent's sessions are marked by
                // a spark or by a dot, and so does the width returned.
                const double dotW = sparks ? s.sparkSize : s.liveDot;
                const double dotGap = sparks ? s.sparkGap : s.liveDotGap;
                endWidth = dotW + dotGap + tw;
                const double ex = content.right() - endWidth;
                const auto& spark = ClaudeSparkFrames::frames();
                // The label holds a still picture, the first frame. If no frames are available,
                // the live dot is painted in its place.
                if (sparks && !spark.empty()) {
                    p.drawImage(QRectF(ex, content.center().y() - dotW / 2, dotW, dotW), spark.front());
                } else {
                    LiveDotLook::paint(p, QRectF(ex, content.center().y() - s.liveDot / 2, dotW, s.liveDot),
                                       ludrel::LiveState::running, s.liveDotRadius);
                }
                p.setFont(f);
                // On the pill the working number takes the ink at full strength, unlike the
                // session count, which is faded by countInk.
                p.setPen(ink ? *ink : (sparks ? ClaudeSpark::color() : SidebarInk::green()));
                p.drawText(QRectF(ex + dotW + dotGap, content.top(), tw + 1, content.height()),
                           Qt::AlignVCenter | Qt::AlignLeft, n);
                break;
            }
            case EndMark::sessions: {
                const QString n = QString::number(store->stats().interactive);
                const QFont& f = s.sessionsFont;
                const double tw = QFontMetricsF(f).horizontalAdvance(n);
                endWidth = tw;
                p.setFont(f);
                p.setPen(ink ? alpha(*ink, s.countInk) : SidebarInk::secondary(a));
                // The rectangle is one wider than the measured text, so that rounding does not cut
                // the last digit.
                p.drawText(QRectF(content.right() - tw, content.top(), tw + 1, content.height()),
                           Qt::AlignVCenter | Qt::AlignLeft, n);
                break;
            }
            case EndMark::none:
                break;
        }
    }
    return endWidth;
}

// Draws into the rectangle it is given, not the widget's own, because the pill calls it with a
// painter moved to the row. Both calls must lay out alike, or the text would jump where the pill's
// edge crosses it; the ink may therefore change colours but not positions.
void SidebarRow::paintLabel(QPainter& p, const QRectF& rect, const std::optional<QColor>& ink) const {
    const Appearance a = appearanceOf(this);
    const QColor text = ink ? *ink : primaryColor(a);
    const SidebarRowStyle& s = style_;
    const QRectF content = rect.adjusted(s.padX, 0, -s.padX, 0);
    double x = content.left();
    QString title;
    if (!item_.isAgent()) {
        const char* symbol = item_.kind == SidebarItem::Kind::overview ? "gauge.with.dots.needle.67percent"
                             : item_.kind == SidebarItem::Kind::usage  ? "chart.bar.xaxis"
                                                                       : "gearshape";
        title = item_.kind == SidebarItem::Kind::overview ? QStringLiteral("Overview")
                : item_.kind == SidebarItem::Kind::usage  ? QStringLiteral("Usage")
                                                          : QStringLiteral("Settings");
        Symbols::draw(p, QRectF(x, content.top(), s.glyph, content.height()), symbol, s.symbolSize, Weight::semibold,
                      ink ? *ink : Themes::corv().accent.in(a));
    } else {
        title = SidebarInk::agentName(item_.agentID);
        // Unlike the symbols of the fixed pages, the agent's glyph is given no ink, so it is asked
        // for in the same way on the pill and off it.
        AgentGlyph::paint(p, QRectF(x, content.center().y() - s.glyph / 2, s.glyph, s.glyph), item_.agentID, a);
    }
    x += s.glyph + s.glyphGap;
    // End mark first, so the title knows its room.
    double endWidth = paintEndMark(p, rect, content, ink);
    // The warning mark stands between the title and the end mark, so it shows whatever the counts say.
    if (unreadable()) {
        // Begins at the left edge of the end mark.
        double right = content.right() - endWidth;
        // A spinner without a progress text reports no width, so its position has to be checked
        // here, or the warning would land on top of it.
        if (const Spinner* spin = findChild<Spinner*>(); spin && spin->isVisible())
            right = std::min(right, rect.left() + spin->geometry().left());
        // The gap is needed only when something stands to the right. With the content ending at
        // 210, an end mark of 20, a gap of 6 and a mark of 12, the warning spans 172 to 184.
        if (right < content.right()) right -= s.titleGap;
        Symbols::draw(p, QRectF(right - s.warningSize, content.top(), s.warningSize, content.height()),
                      "exclamationmark.triangle", s.warningSize, Weight::semibold,
                      ink ? *ink : Themes::of(item_.agentID).warning.in(a));
        // From here the taken width includes the warning: 210 - 172 = 38 in that example.
        endWidth = content.right() - (right - s.warningSize);
    }
    const QFont& f = s.titleFont;
    p.setFont(f);
    p.setPen(text);
    // Goes negative in a very narrow row, hence the clamping to 0 in the drawing and the eliding.
    const double room = content.right() - endWidth - s.titleGap - x;
    p.drawText(QRectF(x, content.top(), std::max(0.0, room), content.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(title, Qt::ElideRight, std::max(0.0, room)));
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool selected = sidebar_.shown() == item_;
    // The selected row gets no hover wash, as the pill marks it already. Its label is still
    // painted in normal colours; the pill draws its own copy above.
    if (hover_ && !selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(primaryColor(appearanceOf(this)), style_.hoverWash));
        p.drawRoundedRect(QRectF(rect()), style_.radius, style_.radius);
    }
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
    // A press that is dragged off the row and released elsewhere selects nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) sidebar_.select(item_);
    QWidget::mouseReleaseEvent(event);
}

// Moves focus and selection together through the rows in the order rows() gives. Keys with Ctrl,
// Alt or Meta, and keys not handled here, go to QWidget, which leaves them for the parent; Shift
// is not among those tested, so Shift+Down moves as Down does.
void SidebarRow::keyPressEvent(QKeyEvent* event) {
    const std::vector<SidebarRow*> rows = sidebar_.rows();
    const auto at = std::find(rows.begin(), rows.end(), this);
    if (at == rows.end() || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    SidebarRow* to = nullptr;
    switch (event->key()) {
        // There is no wrapping: at the first row Up stays put, as Down does at the last, and that
        // row is selected again.
        case Qt::Key_Up: to = at == rows.begin() ? this : *(at - 1); break;
        case Qt::Key_Down: to = at + 1 == rows.end() ? this : *(at + 1); break;
        case Qt::Key_Home: to = rows.front(); break;
        case Qt::Key_End: to = rows.back(); break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter: to = this; break;
        default: QWidget::keyPressEvent(event); return;
    }
    to->setFocus(Qt::TabFocusReason);
    // Selection follows the focus at once, so Space and Return matter mainly for a row reached
    // with Tab, which has the focus but is not selected.
    sidebar_.select(to->item());
    // A row outside the scrolled content, such as Settings below the list, is skipped, since the
    // scroll area cannot bring it into view. Others are scrolled in with 4 to spare above or
    // below.
    if (auto* scroll = sidebar_.list(); scroll && scroll->widget()->isAncestorOf(to)) scroll->ensureWidgetVisible(to, 0, 4);
    event->accept();
}

// Ignored so that Qt offers the event to the parent widget. An agent's menu is the one attached in
// the constructor; the fixed pages attach none.
void SidebarRow::contextMenuEvent(QContextMenuEvent* event) { event->ignore(); }

}  // namespace corvane

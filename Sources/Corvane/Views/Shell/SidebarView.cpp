/*
 * Builds the sidebar as a scrolling list above a fixed bottom block, with the highlight pill as a
 * separate child laid over both. Signals from the navigation, the feed, its stores and the live
 * tracker end in one of three steps: rebuildAgents() for the agent rows, refreshFooter() for the
 * footer, or a plain repaint of rows and pill. The pill follows shown(), so a pending click and a
 * settled selection take the same path through movePill(). Work that needs final row positions is
 * queued with a zero timer, because the layouts place rows only once control is back in the event
 * loop.
 */
#include "Corvane/Views/Shell/SidebarView.h"
#include "Corvane/Probe/DevProbe.h"

#include "CorvaneTheme/Fmt.h"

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
#include "Corvane/Store/LiveTracker.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/SessionFeed.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Shell/SidebarAppCard.h"
#include "Corvane/Views/Shell/SidebarInk.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Components/ThemedScroller.h"

namespace corvane {

// ---- SidebarView ----

SidebarView::SidebarView(NavigationState& navigation, SessionFeed& feed, LiveTracker& live, QWidget* parent)
    : QWidget(parent), navigation_(navigation), feed_(feed), live_(live) {
    setObjectName("SidebarView");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The list content takes the viewport's width, so rows stretch and shrink with the sidebar,
    // and the horizontal bar is not needed.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    installThemedScroller(scroll_);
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
    header->setFont(Fonts::font(Metrics::Type::callout, Weight::semibold));
    header->setContentsMargins(8, 14, 0, 4);
    header->setObjectName("AgentsHeader");
    list->addWidget(header);
    // Agent rows get a nested layout of their own, so rebuilt rows land between the header and the
    // note whatever else the list holds.
    agentBox_ = new QVBoxLayout();
    agentBox_->setSpacing(2);
    list->addLayout(agentBox_);
    emptyNote_ = new QLabel(QStringLiteral("No agents found yet"), listContent_);
    emptyNote_->setContentsMargins(8, 0, 0, 0);
    emptyNote_->setFont(Fonts::font(Metrics::Type::callout));
    list->addWidget(emptyNote_);
    // Takes up the spare height, which keeps the rows packed at the top when the list is short.
    list->addStretch(1);
    scroll_->setWidget(listContent_);
    listContent_->setAutoFillBackground(false);  // setWidget turned it on
    outer->addWidget(scroll_, 1);

    auto* bottom = new QWidget(this);
    auto* bottomBox = new QVBoxLayout(bottom);
    bottomBox->setContentsMargins(0, 4, 0, 0);
    bottomBox->setSpacing(8);
    settingsWrap_ = new QHBoxLayout();
    settingsWrap_->setContentsMargins(10, 0, 10, 0);
    settingsRow_ = new SidebarRow(*this, SidebarItem::settings(), bottom);
    settingsWrap_->addWidget(settingsRow_);
    bottomBox->addLayout(settingsWrap_);
    bottomBox->addWidget(new SidebarAppCard(bottom));
    footer_ = new SidebarFooter(bottom);
    bottomBox->addWidget(footer_);
    outer->addWidget(bottom, 0);

    // Parented to the sidebar and not to the list, since it also has to reach the Settings row,
    // which lies outside the scroll area. It is in no layout, so its geometry is set by hand here,
    // in movePill() and in resizeEvent().
    pill_ = new SidebarPill(*this);
    pill_->setGeometry(rect());
    pill_->raise();

    // The palette holds plain colours worked out for one appearance, so this runs once now and
    // again at each appearance change.
    const auto colours = [this] {
        QPalette pal = palette();
        const Appearance a = appearanceOf(this);
        pal.setColor(QPalette::WindowText, SidebarInk::secondary(a));
        findChild<QLabel*>("AgentsHeader")->setPalette(pal);
        emptyNote_->setPalette(pal);
    };
    colours();
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, colours);

    connect(&navigation_, &NavigationState::selectionChanged, this, [this] {
        // Must come before movePill(): while pending_ is set, shown() returns it and the pill
        // would ignore the selection that just arrived, for example one made outside the sidebar.
        pending_.reset();
        movePill();
        for (SidebarRow* r : rows()) r->update();
    });
    connect(&feed_, &SessionFeed::installedAgentsChanged, this, &SidebarView::rebuildAgents);
    connect(&feed_, &SessionFeed::detectedChanged, this, &SidebarView::rebuildAgents);
    connect(&feed_, &SessionFeed::installationsChanged, this, &SidebarView::rebuildAgents);
    // Indexing decides both a row's spinner and the footer's state, so both are brought up to
    // date.
    connect(&feed_, &SessionFeed::indexingChanged, this, [this] {
        rebuildAgents();
        refreshFooter();
    });
    // Progress changes neither the set of agents nor the spinners, so a repaint is enough. The
    // pill repaints too because it draws its own copy of the label.
    connect(&feed_, &SessionFeed::scanProgressChanged, this, [this] {
        refreshFooter();
        for (SidebarRow* r : rows()) r->update();
        pill_->update();
    });
    connect(&live_, &LiveTracker::workingSessionsChanged, this, [this] {
        for (SidebarRow* r : rows()) r->update();
        pill_->update();
    });
    // Each store is wired when the feed announces it. Count changes only repaint, but a change of
    // sessions goes through rebuildAgents(), because the first session to arrive ends that row's
    // spinner.
    connect(&feed_, &SessionFeed::storeCreated, this, [this](ludrel::AgentID agent) {
        AgentStore& s = feed_.store(agent);
        auto repaint = [this] {
            for (SidebarRow* r : rows()) r->update();
            pill_->update();
        };
        connect(&s, &AgentStore::statsChanged, this, repaint);
        connect(&s, &AgentStore::workingCountChanged, this, repaint);
        connect(&s, &AgentStore::sessionsChanged, this, [this] { rebuildAgents(); });
    });
    // Scrolling moves the rows under the pill without moving the pill itself, so it has to be
    // repainted to stay with its row.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, pill_, [this] { pill_->update(); });
    // The list's bar, shown when its rows overflow, takes its width from the rows: the Settings row
    // below keeps to the same right edge, so the highlight is as wide wherever it stands.
    scroll_->verticalScrollBar()->installEventFilter(this);
    // eventFilter() uses pill_, settingsWrap_ and the agent rows, so the filters go in after those
    // members are set.
    listContent_->installEventFilter(this);
    rebuildAgents();
    refreshFooter();
    QTimer::singleShot(0, this, [this] { movePill(); });
}

SidebarItem SidebarView::shown() const { return pending_ ? *pending_ : navigation_.selection(); }

void SidebarView::select(const SidebarItem& item) {
    // Compares with what is shown, not with the navigation, so a second click on a pending row
    // queues nothing. Clicking B and then A within one turn queues both writes in that order, and
    // A is the last to be written.
    if (item == shown()) return;
    pending_ = item;
    movePill();
    for (SidebarRow* r : rows()) r->update();
    // The timer is dropped if the sidebar goes first, as it is the context object; the QPointer
    // covers the navigation going first. The item is captured by value because the caller's
    // reference may be gone by then.
    QPointer<NavigationState> navigation(&navigation_);
    QTimer::singleShot(0, this, [navigation, item] {
        if (navigation) navigation->setSelection(item);
    });
}

// Gives null for an item without a row, such as an agent that is no longer installed.
SidebarRow* SidebarView::row(const SidebarItem& item) const {
    for (SidebarRow* r : rows()) {
        if (r->item() == item) return r;
    }
    return nullptr;
}

// Lists the rows from top to bottom: the two fixed ones, the agents in the feed's order, then
// Settings. Rows already destroyed have a null QPointer and are left out.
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

std::optional<QRectF> SidebarView::rowRect(const SidebarItem& item) const {
    SidebarRow* r = row(item);
    // A row scrolled out of view still counts as visible to Qt, so the rectangle can lie outside
    // the list's viewport.
    if (!r || !r->isVisible() || r->width() <= 0) return std::nullopt;
    return QRectF(r->mapTo(const_cast<SidebarView*>(this), QPoint(0, 0)), QSizeF(r->size()));
}

void SidebarView::setUpdateStatus(const UpdateStatus& status) {
    update_ = status;
    refreshFooter();
}

void SidebarView::refreshFooter() {
    // All indexing agents together; each row shows its own.
    int64_t read = 0, total = 0;
    for (const auto& [agent, count] : feed_.scanProgress()) {
        // Caps each agent at its own total so that one overshooting count cannot hide another
        // agent's remaining files: 12 of 10 and 5 of 20 add up to 15 of 30, not 17 of 30.
        read += std::min(count.read, count.total);
        total += count.total;
    }
    // With no files counted yet the text is empty, while the indexing flag can already be true.
    footer_->setState(update_, !feed_.indexing().empty(), total > 0 ? Fmt::filesRead(read, total) : QString());
}

// Safe to call for any change of the feed: the row widgets are replaced only if the agents or
// their order differ, and the spinner, tooltip and note are worked out afresh each time.
void SidebarView::rebuildAgents() {
    const std::vector<ludrel::AgentID>& agents = feed_.installedAgents();
    // Keep rows that stay; rebuild only when the list of agents changed.
    bool same = agents.size() == agentRows_.size();
    for (size_t i = 0; same && i < agents.size(); ++i) {
        same = agentRows_[i] && agentRows_[i]->item() == SidebarItem::agent(agents[i]);
    }
    if (!same) {
        // Deletion is deferred, so a row whose own event handler led here survives until that
        // handler returns. Clearing the vector takes the old rows out of rows() at once.
        for (auto& r : agentRows_) {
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
        AgentStore* store = feed_.existingStore(r->item().agentID);
        // Only a first scan spins: an agent that is indexed again while it has sessions keeps its
        // normal end mark. A store that does not exist yet counts as empty.
        const bool spin = feed_.indexing().count(r->item().agentID) && (!store || store->sessions().empty());
        auto* spinner = r->findChild<Spinner*>();
        if (spin && !spinner) {
            spinner = new Spinner(Spinner::Size::mini, r);
            // Puts a 10 px box 8 px from the right edge, centred in a 36 px row: at a width of 200
            // that is x 182, y 13. A row just created has no final width yet, so eventFilter()
            // repeats this after layout.
            spinner->move(r->width() - 8 - 10, (36 - 10) / 2);
            spinner->show();
        } else if (!spin && spinner) {
            spinner->deleteLater();
        }
        // Done for kept rows as well, since a data folder can become unreadable or readable while
        // the list of agents stays the same.
        Tooltips::attach(r, r->unreadable());
        r->update();
    }
    // Stays hidden until detection has finished, so an empty list at startup does not claim that
    // nothing was found.
    emptyNote_->setVisible(agents.empty() && feed_.detected());
    QTimer::singleShot(0, this, [this] { movePill(); });
}

void SidebarView::movePill() {
    // Covering the whole sidebar gives the pill the same coordinates as rowRect() returns.
    pill_->setGeometry(rect());
    pill_->raise();
    pill_->moveTo(shown());
}

void SidebarView::paintEvent(QPaintEvent*) {
    HangDetector::count("SidebarView.body");
    // A light veil over the window backdrop, the same from the list down to the footer.
    QPainter p(this);
    const Appearance a = appearanceOf(this);
    p.fillRect(rect(), a == Appearance::dark ? QColor(0, 0, 0, 70) : QColor(255, 255, 255, 110));
    // A half-pixel line along the right edge: at a width of 240 it runs from 239.5 to 240.
    p.fillRect(QRectF(width() - 0.5, 0, 0.5, height()), alpha(primaryColor(a), 0.1));
}

void SidebarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    pill_->setGeometry(rect());
    pill_->raise();
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event) {
    if (QScrollBar* bar = scroll_->verticalScrollBar();
        watched == bar && (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Resize)) {
        // isVisibleTo() asks whether the bar would show with the scroll area, so the answer holds
        // while the window itself is hidden. A bar 12 px wide turns the right margin from 10 into
        // 22.
        const int room = bar->isVisibleTo(scroll_) ? bar->width() : 0;
        settingsWrap_->setContentsMargins(10, 0, 10 + room, 0);
        // The new margin reaches the Settings row only at the next layout pass, so the pill is
        // moved after it.
        QTimer::singleShot(0, this, [this] { movePill(); });
    }
    if (watched == listContent_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        // Spinners are placed by hand and not by a layout, so they have to follow each change of
        // the rows' width.
        for (auto& r : agentRows_) {
            if (auto* s = r ? r->findChild<Spinner*>() : nullptr) s->move(r->width() - 8 - 10, (36 - 10) / 2);
        }
        pill_->update();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvane

/*
 * Shows an agent's sessions in one LazyList whose hero, problem line and filter bar live in a
 * header widget on the list's viewport, moved by hand as the list scrolls. Two delegates, Grid
 * with real cards and Rows with painted lines, read the same model snapshot, and applyLayout
 * chooses between them. refresh compares the new snapshot with the sessions last shown to decide
 * between a new layout, a reset and a light update, then settles the empty state before
 * placeHeader measures and places everything. pathChanged works apart from that: it hides the
 * list, puts the screen for the last path element over it, and hands the keyboard across in both
 * directions.
 */
#include "Corvane/Views/Agent/AgentDashboardView.h"
#include "Corvane/Probe/DevProbe.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>
#include <QStringList>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Agent/DashboardFilterBar.h"
#include "Corvane/Views/Agent/DashboardHero.h"
#include "Corvane/Store/RenameNotice.h"
#include "Corvane/Views/Agent/ScanProblemLine.h"
#include "Corvane/Views/Agent/SessionCard.h"
#include "Corvane/Views/Agent/SessionRow.h"
#include "Corvane/Views/Components/BandedPaint.h"
#include "Corvane/Views/Components/ChipButton.h"
#include "Corvane/Views/Components/EmptyState.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/PictureBatch.h"
#include "Corvane/Views/Components/StripKit.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/List/LazyList.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "CorvaneTheme/QtString.h"
#include "Corvane/Views/Components/LabelInk.h"
#include "Ludrel/Util/Text.h"

namespace corvane {

using ludrel::SessionSummary;

namespace {
// Builds the value afresh from the current snapshot at each call, so nothing here goes stale
// between scans. The index isn't checked: it has to lie inside the visible sessions, which is why
// the paint, bind, click and tip code compares it with the count first.
SessionCardValue valueAt(DashboardModel& model, int index) {
    const auto& snap = model.snapshot();
    return SessionCardValue::make(snap.data.visible[size_t(index)], snap.data, snap.badges, model.choices(), snap.lite);
}

// The search, filters and order: a list changed by them is shown from its top.
std::string querySignature(const DashboardState& d) {
    // The parts are joined with separators so that neighbours can't run together, and "\x1e"
    // stands for a choice not made, which keeps it apart from one set to an empty text. With the
    // search "ab", no project, source or account, and favorites only, the text is "ab", three
    // separator and marker pairs, "010", then the sort's raw value.
    std::string k = d.search();
    for (const auto* o : {&d.project(), &d.source(), &d.account()}) k += '\x1f' + o->value_or("\x1e");
    // The std::string in the middle makes this a joining of characters; three plain chars would be
    // added up as integers instead.
    k += char('0' + d.namedOnly()) + std::string(1, char('0' + d.favoritesOnly())) + char('0' + d.includeProgrammatic());
    k += std::string(rawValue(d.sort()));
    return k;
}

}  // namespace

// Looks for a reason in a fixed order: choices the user made, then scripted sessions being hidden,
// then sessions without messages. The returned `show` keeps a pointer or reference into the model,
// so the model has to outlive the button that runs it.
DashboardEmptyReason DashboardEmptyReason::of(DashboardModel& model) {
    DashboardState* d = &model.choices();
    const auto& snap = model.snapshot();
    const QString name = snap.name ? q(*snap.name) : QStringLiteral("this agent");
    QStringList by;
    if (!d->search().empty()) by << "the search “" + q(d->search()) + "”";
    if (d->project()) by << "the project " + q(ludrel::PathDisplay::abbreviate(*d->project()));
    if (d->source()) by << "the source " + q(*d->source());
    if (d->account()) by << "the chosen account";
    if (d->namedOnly()) by << "“Named only”";
    if (d->favoritesOnly()) by << "“Favorites only”";
    if (!by.isEmpty()) {
        // Joins the reasons as a sentence: one stands alone, two read "A and B", three read "A, B
        // and C".
        QString list = by.size() == 1 ? by.front() : by.mid(0, by.size() - 1).join(", ") + " and " + by.back();
        return {"Nothing matches", "Every session of " + name + " is hidden by " + list + ".",
                by.size() == 1 && !d->search().empty() ? "Clear the search" : "Show all sessions", [d] {
                    // The button clears the search and the five filters whatever its label says;
                    // when the label is "Clear the search" the others are unset already. The sort
                    // order and the choice about scripted sessions are left as they are.
                    d->setSearch({});
                    d->setProject(std::nullopt);
                    d->setSource(std::nullopt);
                    d->setAccount(std::nullopt);
                    d->setNamedOnly(false);
                    d->setFavoritesOnly(false);
                }};
    }
    // Reached only when no search or filter is set, so the count of scripted sessions can be given
    // as the whole explanation.
    if (!d->includeProgrammatic() && snap.data.stats.programmatic > 0) {
        const int64_t n = snap.data.stats.programmatic;
        return {"Only scripted sessions",
                (n == 1 ? "The one session of " + name + " was" : "All " + QString::number(n) + " sessions of " + name + " were") +
                    " started by a script, the SDK or as a subagent; these are hidden until “Include SDK & subagents” is on.",
                "Include SDK & subagents", [&model] { model.setIncludeProgrammatic(true); }};
    }
    // The empty button text goes with an empty function: showEmpty makes no button for it, so the
    // function is never run from there.
    return {"Nothing to show", "The sessions of " + name + " hold no message yet.", {}, {}};
}

// The grid: real cards, built for the sessions near the viewport and rebound as they scroll.
class AgentDashboardView::Grid final : public LazyListDelegate {
public:
    Grid(DashboardModel& model, AgentDashboardView* view) : model_(model), view_(view) {}
    int count() const override { return int(model_.snapshot().data.visible.size()); }
    double measure(int index, double width) override {
        // One spare card, made on first use and never put on screen, measures heights by taking
        // each session's value in turn. It has no parent to take a theme from, so it is given the
        // dashboard's theme by hand; otherwise it could measure with another theme than the cards
        // it stands for.
        if (!measurer_) {
            measurer_ = std::make_unique<SessionCard>(model_, nullptr);
            measurer_->setAttribute(Qt::WA_DontShowOnScreen);
            setThemeOverride(measurer_.get(), &themeOf(view_));
        }
        measurer_->setValue(valueAt(model_, index));
        return measurer_->heightForWidth(int(width));
    }
    bool usesWidgets() const override { return true; }
    QWidget* createWidget(QWidget* parent) override {
        AgentDashboardView* view = view_;
        // The delete request goes through the view, which asks first. The card's callback holds a
        // bare pointer to the view, and the card sits inside the view's own list.
        return new SessionCard(model_, [view](const SessionRef& s) { view->askDelete(s); }, parent);
    }
    void bindWidget(QWidget* widget, int index) override {
        // A list that has just become shorter may still ask for an old index; the widget then
        // keeps its former value instead of reading past the sessions.
        if (index < count()) static_cast<SessionCard*>(widget)->setValue(valueAt(model_, index));
    }

private:
    DashboardModel& model_;
    AgentDashboardView* view_;
    std::unique_ptr<SessionCard> measurer_;
};

// The compact list: one painted line per session.
class AgentDashboardView::Rows final : public LazyListDelegate {
public:
    Rows(DashboardModel& model, QWidget* owner, DashboardRowStyle style) : model_(model), owner_(owner), style_(std::move(style)) {}
    int count() const override { return int(model_.snapshot().data.visible.size()); }
    // Lines have one fixed height whatever they hold, and applyLayout passes the same number as
    // the estimate, so estimated and measured positions agree.
    double measure(int, double) override { return style_.height; }
    double height() const { return style_.height; }
    const DashboardRowStyle& style() const { return style_; }
    void paint(QPainter& p, int index, const QRectF& rect, const State& state) override {
        if (index >= count()) return;
        SessionRow::paint(p, valueAt(model_, index), rect, state.hovered, state.focused, style_, owner_);
    }

private:
    DashboardModel& model_;
    QWidget* owner_;
    DashboardRowStyle style_;
};

// Returns a widget without a parent, so the caller has to give it one or delete it; pathChanged
// does the former. A `body` passed in is reparented and from then on goes with the returned
// widget.
QWidget* makeStandInLayer(const QString& title, const QString& back, std::function<void()> goBack, QWidget* body,
                          const StandInLayerStyle& style) {
    auto* w = new QWidget();
    w->setObjectName("pushedScreen");
    w->setAutoFillBackground(true);
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(style.margins);
    box->setSpacing(style.spacing);
    auto* backButton = new QPushButton("‹ " + back, w);
    backButton->setObjectName("backButton");
    backButton->setFlat(true);
    // The function is copied into the connection, and `w` as its context ends the connection
    // together with the screen. An empty function leaves the button without effect.
    QObject::connect(backButton, &QPushButton::clicked, w, [goBack] { if (goBack) goBack(); });
    box->addWidget(backButton, 0, Qt::AlignLeft);
    auto* label = new QLabel(title, w);
    label->setObjectName("pushedTitle");
    label->setFont(Fonts::font(Metrics::Type::screenTitle, Weight::bold));
    label->setWordWrap(true);
    box->addWidget(label);
    if (body) {
        body->setParent(w);
        box->addWidget(body, 1);
    } else {
        // Without a body the stretch takes the spare height, which keeps the button and title at
        // the top.
        box->addStretch(1);
    }
    return w;
}

AgentDashboardView::AgentDashboardView(DashboardModel& model, LayerBuilder layers, QWidget* parent, DashboardRowStyle rowStyle,
                                       AgentDashboardStyle style)
    : QWidget(parent), model_(model), layers_(std::move(layers)), style_(style) {
    setObjectName("screen:dashboard");
    grid_ = std::make_unique<Grid>(model_, this);
    rows_ = std::make_unique<Rows>(model_, this, std::move(rowStyle));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    list_ = new LazyList(this);
    list_->viewport()->setAutoFillBackground(false);
    list_->setOverscan(300);
    list_->setItemNavigation(true);
    installThemedScroller(list_);
    box->addWidget(list_);
    // The header is a child of the viewport and in no layout: the list doesn't know it.
    // placeHeader moves it with the scroll offset and reserves its room through the list's top
    // margin.
    header_ = new QWidget(list_->viewport());
    // The viewport learns its width after this view when both were resized while hidden.
    list_->viewport()->installEventFilter(this);
    hero_ = new DashboardHero(model_, header_);
    problems_ = new ScanProblemLine(header_);
    bar_ = new DashboardFilterBar(model_, header_);
    connect(list_, &LazyList::scrolled, this, [this] { placeHeader(); });
    connect(list_, &LazyList::clicked, this, [this](int index, Qt::MouseButton button, Qt::KeyboardModifiers) {
        // In the grid the cards are widgets that deal with their own clicks, so this serves the
        // painted lines alone, as do the two handlers below.
        if (layout_ != DashboardLayout::list || button != Qt::LeftButton || index < 0 || index >= rows_->count()) return;
        const SessionCardValue v = valueAt(model_, index);
        // itemRect counts from the top of the whole content; taking off the scroll offset gives
        // viewport coordinates. A line at 900 with the list scrolled by 700 is looked for at 200.
        const QRectF r = list_->itemRect(index).translated(0, -list_->scrollOffset());
        // The star is tested before the line, with 4 pixels of tolerance on each side, and the
        // return keeps a click on the star from opening the session too.
        if (SessionRow::starRect(r, rows_->style()).adjusted(-4, -4, 4, 4).contains(list_->viewport()->mapFromGlobal(QCursor::pos()))) {
            model_.setFavorite(ludrel::SessionList({v.session}), !v.favorite);
            return;
        }
        SessionCardActions(model_, v, {}).click();
    });
    connect(list_, &LazyList::activated, this, [this](int index) {
        if (layout_ == DashboardLayout::list && index >= 0 && index < rows_->count())
            SessionCardActions(model_, valueAt(model_, index), {}).click();
    });
    connect(list_, &LazyList::contextMenuRequested, this, [this](int index, const QPoint& global) {
        if (layout_ != DashboardLayout::list || index < 0 || index >= rows_->count()) return;
        const SessionCardValue v = valueAt(model_, index);
        SessionCardActions::Hooks hooks;
        hooks.onDelete = [this](const SessionRef& s) { askDelete(s); };
        ContextMenus::openAt(list_, SessionCardActions(model_, v, hooks).rowItems(), &themeOf(this), global);
    });
    for (const auto& keys : {QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto* back = new QShortcut(keys, this);
        // The shortcut works while the focus is in this view or something inside it, so the keys
        // typed in another part of the window don't pop this dashboard's screen.
        back->setContext(Qt::WidgetWithChildrenShortcut);
        connect(back, &QShortcut::activated, this, [this] { model_.popScreen(); });
    }
    onScreenActivityChange(this, [this](bool active) { model_.setActive(active); });
    // This call can't be left to refresh: layout_ starts as grid and lite_ as false, so for a
    // full-size grid refresh sees no change of layout and the list would stay without a delegate.
    applyLayout();
    refresh();
    pathChanged();
}

// The delegates are members and are destroyed before QWidget's destructor deletes the child list,
// so the list has to let go of them first.
AgentDashboardView::~AgentDashboardView() { list_->setDelegate(nullptr); }

// Null when the index has no widget at the moment, or in the list layout, where lines are painted
// and no card exists.
SessionCard* AgentDashboardView::cardFor(int index) const { return qobject_cast<SessionCard*>(list_->widgetFor(index)); }

// The confirmed action holds the model and its own copy of the session list, not the view, so it
// doesn't depend on this dashboard still being there when the answer comes.
void AgentDashboardView::askDelete(const SessionRef& session) {
    const ludrel::SessionList sessions({session});
    const DeleteQuestion q = deleteQuestion(sessions, 0);
    DashboardModel* m = &model_;
    ContextMenus::centerFor(this).confirm(q.title, q.message, QStringLiteral("trash"), "Move to Trash", true, "Cancel",
                                          &themeOf(this), [m, sessions] { m->performDelete(sessions, false); });
}

void AgentDashboardView::applyLayout() {
    layout_ = model_.choices().layout();
    tip(list_->viewport(), QString());  // a list line's tip goes with the list
    // The old delegate is taken off before columns, gaps and estimate change, so the list can't
    // ask it for items under settings meant for the other one. The new delegate goes in last, when
    // the settings are complete.
    list_->setDelegate(nullptr);
    if (layout_ == DashboardLayout::grid) {
        list_->setColumns(0);
        list_->setMinColumnWidth(style_.minColumnWidth);
        list_->setColumnSpacing(style_.columnGap);
        list_->setSpacing(style_.cardGap);
        // The estimate depends on lite_, so a switch between full and lighter cards has to come
        // through here even if the layout stays the same; refresh sees to that.
        list_->setEstimatedHeight(lite_ ? style_.liteCardEstimate : style_.cardEstimate);
        list_->setDelegate(grid_.get());
    } else {
        list_->setColumns(1);
        list_->setSpacing(style_.rowGap);
        list_->setEstimatedHeight(rows_->height());
        list_->setDelegate(rows_.get());
    }
}

void AgentDashboardView::refresh() {
    HangDetector::count("AgentDashboardView.body");
    const auto& snap = model_.snapshot();
    hero_->refresh();
    problems_->setProblems(snap.problems);
    bar_->refresh();
    // The shown sessions stay alive with their list, so telling whether a new list holds the same
    // sessions in the same order compares them in place, without making their ids.
    const auto& visible = snap.data.visible;
    // Lists of different length are unequal at once. The pointer comparison settles sessions
    // shared by both snapshots cheaply; a session rebuilt by a scan is still recognised by its
    // agent and native id, so a changed title alone doesn't count as another list.
    const bool sameSessions = std::equal(visible.begin(), visible.end(), shown_.begin(), shown_.end(),
                                         [](const SessionRef& a, const SessionRef& b) {
                                             return a == b || (a->agent() == b->agent() && a->nativeID() == b->nativeID());
                                         });
    shown_ = visible;
    const std::string query = querySignature(model_.choices());
    if (model_.choices().layout() != layout_ || snap.lite != lite_) {
        // lite_ is set before applyLayout, which reads it to choose the height estimate.
        lite_ = snap.lite;
        applyLayout();
    } else if (!sameSessions) {
        // Items were added, removed or reordered, so what the list holds by index no longer fits
        // and is dropped.
        list_->resetItems();
        // Another search or filter shows its results from the top; a scan that changed the list keeps the place.
        if (query != query_) list_->scrollToTop();
    } else if (layout_ == DashboardLayout::grid) {
        // Same sessions: each built card takes its new value and redraws only when its look changed.
        for (int i : list_->visibleIndexes())
            if (auto* card = cardFor(i); card && card->setValue(valueAt(model_, i))) list_->itemsChanged(i, 1);
    } else {
        list_->viewport()->update();
    }
    // Stored after the comparison above and on each path through refresh, so the next call
    // compares with the query last shown, even if this one changed only the layout.
    query_ = query;
    // The empty state is made or removed first, because placeHeader then gives it its position and
    // size.
    showEmpty();
    placeHeader();
}

void AgentDashboardView::showEmpty() {
    const auto& snap = model_.snapshot();
    QString title;
    if (snap.data.visible.empty()) {
        const QString name = snap.name ? QString::fromStdString(*snap.name) : QString();
        // The order matters: an empty store is told apart from filters first, since an agent
        // without sessions would otherwise be explained by a filter that happens to be on. Missing
        // favorites come before the general reason, because in that case clearing filters isn't
        // the useful advice.
        if (snap.data.storeEmpty && snap.data.indexing) title = "Reading " + name + " history…";
        else if (snap.data.storeEmpty) title = "No sessions yet";
        else if (model_.choices().favoritesOnly() && !snap.data.hasFavorites) title = "No favorites yet";
        else title = DashboardEmptyReason::of(model_).title;
    }
    // The first scan's progress under "Reading … history…", once the reader has counted its files.
    const QString progress = snap.data.progress ? Fmt::filesRead(snap.data.progress->read, snap.data.progress->total) : QString();
    if (title == emptyTitle_ && (empty_ != nullptr) == !title.isEmpty()) {
        // The reading state is the one with a label of this name. Updating its text in place lets
        // the count advance without building the spinner anew at each refresh.
        if (auto* line = empty_ ? empty_->findChild<QLabel*>("scanProgress") : nullptr) {
            line->setText(progress);
            line->setVisible(!progress.isEmpty());
        }
        return;
    }
    emptyTitle_ = title;
    // Later: the empty state's own button may be what changed the list.
    if (empty_) {
        // deleteLater leaves the widget alive until control is back in the event loop, so it is
        // hidden now to keep it from showing beneath its successor.
        empty_->hide();
        empty_->deleteLater();
    }
    empty_ = nullptr;
    if (title.isEmpty()) return;
    const QString name = snap.name ? QString::fromStdString(*snap.name) : QStringLiteral("this agent");
    // The title also serves as the key for which state to build. Changing a title's wording above
    // means changing the comparison here, or that state falls through to the last branch.
    if (title.startsWith("Reading ")) {
        auto* w = new QWidget(list_->viewport());
        auto* box = new QVBoxLayout(w);
        box->setSpacing(12);
        box->addWidget(new Spinner(Spinner::Size::regular, w), 0, Qt::AlignHCenter);
        auto* label = new QLabel(title, w);
        label->setAlignment(Qt::AlignHCenter);
        box->addWidget(label);
        auto* line = new QLabel(progress, w);
        line->setObjectName("scanProgress");
        line->setAlignment(Qt::AlignHCenter);
        setInk(line, themeOf(this).muted.in(appearanceOf(this)));
        line->setVisible(!progress.isEmpty());
        box->addWidget(line);
        empty_ = w;
    } else if (title == "No sessions yet") {
        empty_ = new EmptyState(themeOf(this).glyph, title,
                                "Start a session with " + name + " and it will appear here within a second.", snap.agent,
                                list_->viewport());
    } else if (title == "No favorites yet") {
        empty_ = new EmptyState("star", title,
                                "Star a session to keep it one click away: the star on its card (it shows when you point "
                                "at the card), or right-click ▸ Add to Favorites.",
                                std::nullopt, list_->viewport());
    } else {
        // Say what hides the sessions, with the button that shows them.
        const DashboardEmptyReason why = DashboardEmptyReason::of(model_);
        auto* w = new QWidget(list_->viewport());
        auto* box = new QVBoxLayout(w);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(new EmptyState("line.3.horizontal.decrease.circle", title, why.message, std::nullopt, w));
        if (!why.button.isEmpty()) {
            auto* show = new ChipButton(why.button, std::string("eye"), false, std::nullopt, w);
            show->setObjectName("emptyStateAction");
            show->setAccessibleName(why.button);
            // Takes a copy of the function, since `why` is gone by the time the button is pressed.
            connect(show, &QAbstractButton::clicked, this, [run = why.show] { run(); });
            box->addWidget(show, 0, Qt::AlignHCenter);
        }
        empty_ = w;
    }
    empty_->setObjectName("emptyState");
    // Qt doesn't show a child added to a parent that is already visible, hence the explicit call.
    empty_->show();
}

// Stacks the header's parts by hand and reserves their total height in the list. With the default
// style, a viewport 1000 wide, a hero of 120, a bar of 40 and nothing between them, the width is
// 948, the bar starts at 138, the header is 178 high and the list's top margin is 18 + 178 + 18 =
// 214. Scrolled by 50, the header sits at -32.
void AgentDashboardView::placeHeader() {
    const AgentDashboardStyle& s = style_;
    const int w = std::max(s.headerMinWidth, list_->viewport()->width() - 2 * s.side);
    const int heroH = hero_->heightForWidth(w);
    const int barH = bar_->heightForWidth(w);
    hero_->setGeometry(0, 0, w, heroH);
    int y = heroH + s.stack;
    // isHidden asks about the banner itself, so one that was told to show gets its room even while
    // the dashboard around it isn't on screen.
    if (banner_ && !banner_->isHidden()) {
        const int bannerH = banner_->hasHeightForWidth() ? banner_->heightForWidth(w) : banner_->sizeHint().height();
        banner_->setGeometry(0, y, w, bannerH);
        y += bannerH + s.stack;
    }
    // The scan's problems, when there are any, sit between the hero and the filter bar.
    if (const int lineH = problems_->wantedHeight()) {
        problems_->setGeometry(0, y, w, lineH);
        y += lineH + s.stack;
    }
    bar_->setGeometry(0, y, w, barH);
    const int headerH = y + barH;
    header_->setGeometry(s.side, int(s.top - list_->scrollOffset()), w, headerH);
    header_->show();
    const QMargins margins(s.side, s.top + headerH + s.stack, s.side, s.bottom);
    // This method runs at each scroll step, while the margins depend on sizes alone. Comparing
    // first keeps scrolling from setting the same margins on the list again and again.
    if (margins != lastMargins_) {
        lastMargins_ = margins;
        list_->setMargins(margins);
    }
    if (empty_) {
        const int ew = w - 2 * s.emptyInset;
        const int h = empty_->hasHeightForWidth() ? empty_->heightForWidth(ew) : empty_->sizeHint().height();
        // Placed from the header's actual geometry, so the empty state moves along when the header
        // scrolls. In the example above, unscrolled, the header's last pixel row is 195 and the
        // empty state starts at 195 + 18 + 60 = 273.
        empty_->setGeometry(s.side + s.emptyInset, int(header_->geometry().bottom() + s.stack + s.emptyInset),
                            std::max(s.emptyMinWidth, ew), h);
    }
}

void AgentDashboardView::resizeEvent(QResizeEvent*) {
    placeHeader();
    // The layer lies over the layout and isn't part of it, so it is resized by hand.
    if (layer_) layer_->setGeometry(rect());
}

void AgentDashboardView::keyPressEvent(QKeyEvent* event) {
    // Escape leaves the screen over the dashboard once nothing inside it (a find bar) took the key.
    if (layer_ && event->key() == Qt::Key_Escape &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier))) {
        model_.popScreen();
        return;
    }
    // With no screen on top, or with a modifier held, Escape takes Qt's usual way and can reach
    // the parent widget.
    QWidget::keyPressEvent(event);
}

// Replaces the banner; an empty function just removes it. Deleting the old one also ends its event
// filter, and the header owns the new one through the parent passed to `make`.
void AgentDashboardView::setBanner(const std::function<QWidget*(QWidget* parent)>& make) {
    delete banner_;
    banner_ = make ? make(header_) : nullptr;
    if (banner_) banner_->installEventFilter(this);
    placeHeader();
}

QString AgentDashboardView::rowTipAt(const QPoint& at) const {
    if (layout_ != DashboardLayout::list) return {};
    const int index = list_->indexAt(at);
    if (index < 0 || index >= rows_->count()) return {};
    // The same shift to viewport coordinates as in the click handler, so the star's tip and the
    // star's click refer to the same place.
    const QRectF r = list_->itemRect(index).translated(0, -list_->scrollOffset());
    return SessionRow::tipAt(valueAt(model_, index), r, QPointF(at), rows_->style(), model_.snapshot().name);
}

// Only looks on: the base class call returns false, so each event still reaches its widget
// afterwards.
bool AgentDashboardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize) placeHeader();
    // A line's tips follow the pointer across its parts.
    if (watched == list_->viewport() && event->type() == QEvent::MouseMove && layout_ == DashboardLayout::list)
        tip(list_->viewport(), rowTipAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
    // The viewport paints before the cards on it.
    if (watched == list_->viewport() && event->type() == QEvent::Paint && layout_ == DashboardLayout::grid)
        paintCardLayers(static_cast<QPaintEvent*>(event)->region());
    // A resize of the banner isn't listened for, since placeHeader itself sets the banner's
    // geometry and would call itself again through it.
    if (banner_ && watched == banner_ &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent ||
         event->type() == QEvent::LayoutRequest))
        placeHeader();
    return QWidget::eventFilter(watched, event);
}

void AgentDashboardView::paintCardLayers(const QRegion& region) {
    std::vector<SessionCard*> shown;
    PictureBatch batch;
    for (int i : list_->visibleIndexes()) {
        auto* card = qobject_cast<SessionCard*>(list_->widgetFor(i));
        if (!card) continue;
        // Comes before the visibility and region tests, so a card skipped below, or any card when
        // the bands turn out inactive, has been given null bands for this pass and none from an
        // earlier one.
        card->addLayerTo(nullptr);
        if (!card->isVisible() || !region.intersects(card->geometry())) continue;
        card->addLayerTo(batch);
        shown.push_back(card);
    }
    // The missing pictures are finished before the bands are filled, as the bands draw these same
    // cards.
    batch.run();
    QPainter p(list_->viewport());
    BandedPaint bands(p);
    // Returning here leaves the cards to paint their pictures themselves; the batch above has
    // still done its part.
    if (!bands.active()) return;
    for (SessionCard* card : shown) card->addLayerTo(&bands);
    bands.run();
}

void AgentDashboardView::pathChanged() {
    const auto& path = model_.choices().path();
    const std::string top = path.empty() ? std::string() : path.back();
    // Only the last element counts: a change lower in the path keeps the screen on top with its
    // state. With an empty path and no layer, as for a new dashboard at its root, this returns at
    // once.
    if (top == layerTop_ && (layer_ != nullptr) == !top.empty()) return;
    Tooltips::dismiss();
    // The keyboard follows the screens: into the one pushed, back to the sessions when it goes.
    QWidget* focus = QApplication::focusWidget();
    // Read before the layer is deleted or the list hidden, since both take the focus away from
    // widgets inside them. No focus at all counts as having the keyboard, so the new screen can
    // take it.
    const bool hadKeyboard = !focus || focus == this || isAncestorOf(focus);
    // Remembers the card holding the focus as the list's current item, which is how the way back
    // below finds it again.
    if (!top.empty() && focus)
        for (int i : list_->visibleIndexes())
            if (QWidget* w = list_->widgetFor(i); w && (w == focus || w->isAncestorOf(focus))) list_->setCurrentIndex(i);
    delete layer_;
    layer_ = nullptr;
    layerTop_ = top;
    ContextMenus::setSuspended(list_, !top.empty());
    // Hides the hero, filter bar and empty state as well, since they are children of the list's
    // viewport.
    list_->setVisible(top.empty());
    if (top.empty()) {
        if (hadKeyboard && isVisible()) {
            const int current = list_->currentIndex();
            if (current >= 0) list_->ensureVisible(current);  // binds its card again if it was let go
            QWidget* card = current >= 0 ? list_->widgetFor(current) : nullptr;
            (card ? card : static_cast<QWidget*>(list_))->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    layer_ = layers_ ? layers_(top, model_) : nullptr;
    if (!layer_) {
        QString title = QString::fromStdString(top);
        for (const auto& s : model_.snapshot().data.visible)
            if (s->id() == top) title = QString::fromStdString(ludrel::TextClean::oneLine(s->title, 200));
        const auto& name = model_.snapshot().name;
        DashboardModel* m = &model_;
        layer_ = makeStandInLayer(title, name ? QString::fromStdString(*name) : QStringLiteral("Back"), [m] { m->popScreen(); });
    }
    // setParent hides a widget in Qt, so show has to come after it.
    layer_->setParent(this);
    layer_->setGeometry(rect());
    layer_->show();
    layer_->raise();
    if (hadKeyboard && isVisible()) layer_->setFocus(Qt::OtherFocusReason);
}

}  // namespace corvane

/*
 * Turns snapshots of the conversation model into a lazily built, searchable list. refresh() is the
 * centre: it filters and orders the rows, picks the page to show, cuts the tail window, expands
 * rows into items and tells the list what changed. The delegate builds item widgets on demand,
 * caches them by content key and lends them to the list's slots. Find edits pass through a
 * debounce into activeQuery_, which rebuilds the turns and starts a background search whose
 * matches return to this view. Rows, items and indexes must stay in step, so changes to them go
 * through refresh().
 */
#include "Corvane/Views/Conversation/ConversationView.h"
#include "Corvane/Probe/DevProbe.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedLayout>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "Ludrel/Util/TextFold.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/WorkerPool.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/ChipButton.h"
#include "Corvane/Views/Components/EmptyState.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Conversation/ConvItemView.h"
#include "Corvane/Views/Conversation/FindBar.h"
#include "Corvane/Views/List/LazyList.h"
#include "Corvane/Views/Markdown/MarkdownCache.h"
#include "Corvane/Views/Overlay/DropdownPicker.h"
#include "Corvane/Views/Overlay/FindKey.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

using ludrel::ConvItem;
using ludrel::ConvRow;

// ---- the control strip ----

class ConversationStrip final : public QWidget {
public:
    // The chips keep no state of their own. A click reads the current snapshot and asks the model
    // or the view for the opposite, and refreshStrip() later shows the outcome. The model is
    // captured by reference, so it must outlive the view.
    explicit ConversationStrip(ConversationView* view, ConversationModel& model) : QWidget(view) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(22, 8, 22, 8);
        row->setSpacing(14);
        declutter = new ChipButton(QStringLiteral("Declutter"), std::string("sparkles.rectangle.stack"), false, std::nullopt, this);
        tip(declutter, QStringLiteral("Hide tool calls, outputs and thinking \u2014 just the conversation"));
        hidden = new QLabel(this);
        hidden->setFont(Fonts::font(Metrics::Type::footnote));
        thinking = new ChipButton(QStringLiteral("Thinking"), std::string("brain"), true, std::nullopt, this);
        order = new DropdownPicker<bool>([&model] { return model.snapshot().newestFirst; },
                                         [&model](const bool& v) { model.setNewestFirst(v); },
                                         {{false, QStringLiteral("Oldest first")}, {true, QStringLiteral("Newest first")}},
                                         QStringLiteral("arrow.up.arrow.down"), this);
        follow = new ChipButton(QStringLiteral("Follow live"), std::string("dot.radiowaves.left.and.right"), true,
                                QColor(0x34, 0xC7, 0x59), this);
        tip(follow, QStringLiteral("Keep scrolling as the agent writes"));
        find = new ChipButton(QStringLiteral("Find"), std::string("magnifyingglass"), false, std::nullopt, this);
        tip(find, QStringLiteral("Find in conversation (Ctrl+F)"));
        row->addWidget(declutter);
        row->addWidget(hidden);
        row->addWidget(thinking);
        row->addWidget(order);
        row->addStretch(1);
        row->addWidget(follow);
        row->addWidget(find);
        QObject::connect(declutter, &QAbstractButton::clicked, view, [&model] { model.setDeclutter(!model.snapshot().declutter); });
        QObject::connect(thinking, &QAbstractButton::clicked, view, [&model] { model.setShowThinking(!model.snapshot().showThinking); });
        QObject::connect(follow, &QAbstractButton::clicked, view, [view] { view->setFollow(!view->follow()); });
        QObject::connect(find, &QAbstractButton::clicked, view, [view] { view->toggleFind(); });
    }

    ChipButton* declutter;
    QLabel* hidden;
    ChipButton* thinking;
    DropdownPicker<bool>* order;
    ChipButton* follow;
    ChipButton* find;
};

// ---- the list's items as widgets ----

namespace {

// A list slot: holds whichever item widget is bound to it and keeps it at its size.
class Slot final : public QWidget {
public:
    explicit Slot(QWidget* parent) : QWidget(parent) {}
    // A QPointer, because the delegate may delete a cached widget while a slot still refers to it;
    // the slot then simply sees null.
    QPointer<QWidget> child;
    void hold(QWidget* w, QWidget* pen) {
        if (child == w) return;
        // The old child is parked only if it still sits here. Another slot may have taken it
        // meanwhile, and moving it to the pen would empty that slot.
        if (child && child->parentWidget() == this) {
            child->hide();
            child->setParent(pen);
        }
        child = w;
        if (w) {
            // setParent hides a widget, so show() has to come after it, once the geometry fits the
            // slot.
            w->setParent(this);
            w->setGeometry(rect());
            w->show();
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (child) child->setGeometry(rect());
    }
};

// The 1-point spacer at the end of the list.
class BottomSpacer final : public QWidget {
public:
    using QWidget::QWidget;
};

}  // namespace

// Maps list indexes to widgets: the "Show earlier" button when windowed, then the items, then a
// spacer. Built widgets wait in a hidden pen until a slot borrows them, so scrolling back to a
// turn need not build it again and a card opened by hand stays open while its widget is cached.
class ConvListDelegate final : public LazyListDelegate {
public:
    static constexpr std::size_t keepBuilt = 400;

    // The pen is a hidden child of the view: widgets in it have a parent but are not seen, and go
    // with the view at the latest.
    explicit ConvListDelegate(ConversationView* view) : view_(view), pen_(new QWidget(view)) { pen_->hide(); }

    // The shift between an index in items_ and one in the list. With 50 items and a window, index
    // 0 is the button, 1 to 50 are the items and 51 is the spacer, so count() is 52. Without a
    // window the items start at 0 and count() is 51.
    int offset() const { return view_->windowed_ ? 1 : 0; }
    int count() const override { return offset() + int(view_->items_->size()) + 1; }

    double measure(int index, double width) override {
        QWidget* w = widgetAt(index);
        // Items are measured through measure() and not heightForWidth(), since measure() records
        // the width and height that a later in-place change is compared with before resized is
        // emitted.
        if (auto* item = qobject_cast<ConvItemView*>(w)) return std::max(1, item->measure(int(width)));
        const int h = w->hasHeightForWidth() ? w->heightForWidth(int(width)) : w->sizeHint().height();
        return std::max(1, h);
    }
    bool usesWidgets() const override { return true; }
    QWidget* createWidget(QWidget* parent) override { return new Slot(parent); }
    // The cast relies on createWidget(), which makes nothing but Slots.
    void bindWidget(QWidget* widget, int index) override { static_cast<Slot*>(widget)->hold(widgetAt(index), pen_); }

    // The key a built widget is kept under: what it shows, so a row that changed is built anew.
    static std::string keyOf(const ConvItem& item) {
        // A call that gains its result goes from "12#h" to "12#hr", where h is the hash, and so
        // gets a new widget. The search term is not part of the key, which is why
        // applyActiveQuery() must drop the built widgets itself.
        return item.id + "#" + std::to_string(std::hash<std::string>{}(item.row->haystack)) + (item.row->result ? "r" : "") +
               (item.row->showModel ? "m" : "");
    }

    QWidget* widgetAt(int index) {
        if (view_->windowed_ && index == 0) {
            if (!earlier_) {
                earlier_ = new AccentButton(QString(), false, pen_);
                QObject::connect(earlier_, &QAbstractButton::clicked, view_, [v = view_] { v->showEarlier(); });
            }
            // Set on each request, since the number of hidden rows changes while the button stays
            // the same.
            earlier_->setText(view_->earlierButtonText());
            return earlier_;
        }
        const int i = index - offset();
        if (i >= int(view_->items_->size())) {
            if (!bottom_) {
                bottom_ = new BottomSpacer(pen_);
                bottom_->setFixedHeight(1);
            }
            return bottom_;
        }
        const ConvItem& item = (*view_->items_)[std::size_t(i)];
        const std::string key = keyOf(item);
        auto it = built_.find(key);
        // A QPointer that has become null counts as not built, and the entry is filled again
        // below.
        if (it != built_.end() && it->second) return it->second;
        // Blocks are left out, as ConvItemView paints no frame on them. A widget built after the
        // match was chosen gets its mark here; those already built get it from setCurrentMatch().
        const bool current = view_->currentMatch() && *view_->currentMatch() == item.row->id && item.kind != ConvItem::Kind::block;
        std::optional<QString> highlight;
        if (!view_->activeQuery_.isEmpty()) highlight = view_->activeQuery_;
        // Dereferencing the agent relies on refresh(), which lists no rows for a snapshot without
        // one.
        auto* w = new ConvItemView(item, *view_->model_.snapshot().agent, highlight, current, pen_);
        // The item is looked up again by its id when the signal comes. An index captured now would
        // be wrong once rows are added or the window moves.
        QObject::connect(w, &ConvItemView::resized, view_, [v = view_, id = item.id] {
            for (std::size_t k = 0; k < v->items_->size(); ++k)
                if ((*v->items_)[k].id == id) {
                    v->list_->itemsChanged(int(k) + v->delegate_->offset(), 1);
                    return;
                }
        });
        built_[key] = w;
        if (built_.size() > keepBuilt) evict();
        return w;
    }

    // Drops built widgets that no slot holds.
    void evict() {
        for (auto it = built_.begin(); it != built_.end();) {
            if (!it->second || it->second->parentWidget() == pen_) {
                if (it->second) it->second->deleteLater();
                it = built_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Deletion is deferred, so slots may hold the old widgets until control returns to the event
    // loop. The caller has to make the list bind again, as applyActiveQuery() does with
    // resetItems().
    void dropAll() {
        for (auto& [key, w] : built_)
            if (w) w->deleteLater();
        built_.clear();
    }
    // Visits the built widgets and sets or clears the mark on each item, so the previous match
    // loses its frame in the same pass. An empty rowID clears them all.
    void setCurrentMatch(std::optional<int64_t> rowID) {
        for (auto& [key, w] : built_) {
            auto* item = qobject_cast<ConvItemView*>(w.data());
            if (!item) continue;
            const std::string& id = item->itemID();
            item->setCurrentMatch(rowID && id == std::to_string(*rowID));
        }
    }
    // Answers from the cache without building anything, so a row that has not been on view may
    // give null.
    QWidget* builtForRow(int64_t rowID) const {
        for (const auto& [key, w] : built_) {
            auto* item = qobject_cast<ConvItemView*>(w.data());
            if (item && item->itemID() == std::to_string(rowID)) return item;
        }
        return nullptr;
    }

private:
    ConversationView* view_;
    QWidget* pen_;
    AccentButton* earlier_ = nullptr;
    QWidget* bottom_ = nullptr;
    std::unordered_map<std::string, QPointer<QWidget>> built_;
};

// ---- the view ----

ConversationView::ConversationView(ConversationModel& model, QWidget* parent)
    : QWidget(parent), model_(model), expanded_([](const std::string& text) { return MarkdownCache::shared().blocks(text); }) {
    // items_ must point at a list before the first refresh(), because the delegate and refresh()
    // itself dereference it.
    items_ = &noItems_;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    strip_ = new ConversationStrip(this, model_);
    column->addWidget(strip_);

    auto* body = new QWidget(this);
    stack_ = new QStackedLayout(body);
    loadingLabel_ = new QLabel(body);
    loadingLabel_->setAlignment(Qt::AlignCenter);
    loadingLabel_->setContentsMargins(60, 60, 60, 60);
    loadingLabel_->setFont(Fonts::font(Metrics::Type::callout));
    stack_->addWidget(loadingLabel_);
    listHost_ = new QWidget(body);
    auto* hostRow = new QHBoxLayout(listHost_);
    hostRow->setContentsMargins(0, 0, 0, 0);
    list_ = new LazyList(listHost_);
    list_->setFrameShape(QFrame::NoFrame);
    // The window's ground shows behind the turns: a viewport filled from Qt's palette would be the
    // desktop's colour, white behind a dark conversation.
    list_->viewport()->setAutoFillBackground(false);
    list_->setEstimatedHeight(90);
    installThemedScroller(list_);
    // ConvItemView keeps frameRoom around its content, so the list's side padding is less by that
    // much: 28 - 8 = 20, and the content still begins at 28.
    list_->setMargins(QMargins(28 - ConvItemView::frameRoom, 12, 28 - ConvItemView::frameRoom, 18));
    hostRow->addWidget(list_);
    stack_->addWidget(listHost_);
    column->addWidget(body, 1);

    delegate_ = std::make_unique<ConvListDelegate>(this);
    list_->setDelegate(delegate_.get());

    findBar_ = new FindBar(body);
    findBar_->hide();
    // Typing restarts the timer, so the turns are rebuilt and searched once the typing pauses.
    // Emptying the field applies at once and leaves no timer running that could bring the old term
    // back.
    connect(findBar_, &FindBar::queryChanged, this, [this](const QString& q) {
        const QString term = q.trimmed().toLower();
        debounce_->stop();
        if (term.isEmpty()) applyActiveQuery(term);
        else debounce_->start();
        syncFindBar();
    });
    connect(findBar_, &FindBar::next, this, &ConversationView::stepNext);
    connect(findBar_, &FindBar::previous, this, &ConversationView::stepPrevious);
    connect(findBar_, &FindBar::closeRequested, this, &ConversationView::closeFind);
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(debounceMs);
    connect(debounce_, &QTimer::timeout, this, [this] { applyActiveQuery(query().trimmed().toLower()); });

    // The shortcuts work while focus is in this view or a child of it, and syncShortcuts() enables
    // them only while find is open.
    auto key = [this](const QKeySequence& seq, std::function<void()> action) {
        auto* s = new QShortcut(seq, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(action));
        return s;
    };
    stepKeys_ = {key(QKeySequence(Qt::CTRL | Qt::Key_G), [this] { stepNext(); }),
                 key(QKeySequence(Qt::Key_F3), [this] { stepNext(); }),
                 key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), [this] { stepPrevious(); }),
                 key(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { stepPrevious(); }),
                 key(QKeySequence(Qt::Key_Escape), [this] { closeFind(); })};
    // A screen going out of use gives up the find field's focus, and one coming back claims the
    // find key again. The shortcuts are brought up to date both ways.
    onScreenActivityChange(this, [this](bool active) {
        if (!active && findBar_->field()->hasFocus()) findBar_->field()->clearFocus();
        if (active) claimFindKey();
        syncShortcuts();
    });
    syncShortcuts();
    // Comes last because it uses the strip, the list, the delegate and the find bar.
    refresh();
}

ConversationView::~ConversationView() {
    // The delegate is a member and is destroyed before QWidget deletes its children, the list
    // among them. Detaching it first keeps the list from holding a dead delegate.
    list_->setDelegate(nullptr);
}

// Returns pointers into rows, so that list must outlive the result; refresh() keeps it in
// rowsHeld_. Filtering comes before reversing, and the reversal turns the order of rows without
// touching the rows.
std::vector<const ConvRow*> ConversationView::orderedRows(const ludrel::ConvRowList& rows, bool declutter, bool thinking,
                                                          bool newestFirst) {
    std::vector<const ConvRow*> out;
    out.reserve(rows.size());
    for (const ConvRow& r : rows)
        if (ludrel::ConvRowsBuilder::keeps(r.item.kind, declutter, thinking)) out.push_back(&r);
    if (newestFirst) std::reverse(out.begin(), out.end());
    return out;
}

QString ConversationView::loadingText(int64_t sizeBytes) {
    // Below this size the plain sentence is used. At exactly 104857600 bytes the text reads
    // "Reading a 104.9 MB transcript…": SI units, one decimal, and the C locale's decimal point
    // whatever the user's locale.
    if (sizeBytes < 104857600) return QStringLiteral("Loading conversation\u2026");
    return QStringLiteral("Reading a ") + QLocale::c().formattedDataSize(sizeBytes, 1, QLocale::DataSizeSIFormat) +
           QStringLiteral(" transcript\u2026");
}

QString ConversationView::hiddenText(int64_t hidden) {
    return QStringLiteral("%1 step%2 hidden").arg(hidden).arg(hidden == 1 ? "" : "s");
}

QString ConversationView::earlierText(int64_t hidden) {
    // The first number is what one press brings in, the second what is hidden in total. Once no
    // more than tailStep rows are hidden, the two are equal.
    return QStringLiteral("Show %1 earlier turns (%2 hidden)").arg(std::min<int64_t>(hidden, tailStep)).arg(hidden);
}

// Newest first puts new turns at the top, so there is no tail to follow however the switch is set.
bool ConversationView::following() const { return followAnchor_ && !model_.snapshot().newestFirst; }

bool ConversationView::screenActive() const {
    ScreenActivity* activity = ScreenActivity::forWidget(this);
    // A view outside any ScreenActivity counts as active.
    return !activity || activity->isActive();
}

// The strip's switches and the count of steps Declutter hides.
void ConversationView::refreshStrip(const ConversationModel::Snapshot& s) {
    // Counts whatever the current switches filter out, so ordered_ must be filled before this
    // runs. The label is shown only with Declutter on and something hidden.
    const int64_t hidden = s.itemCount - int64_t(ordered_.size());
    strip_->declutter->setActive(s.declutter);
    strip_->hidden->setVisible(s.declutter && hidden > 0);
    strip_->hidden->setText(hiddenText(hidden));
    setInk(strip_->hidden, themeOf(this).muted.in(appearanceOf(this)));
    // Declutter hides thinking too, so the chip looks off and cannot be pressed meanwhile; the
    // model's own setting is left as it was and shows again afterwards.
    strip_->thinking->setActive(s.showThinking && !s.declutter);
    strip_->thinking->setEnabled(!s.declutter);
    strip_->order->update();
    strip_->follow->setVisible(s.working);
    strip_->follow->setActive(follow_);
}

// Content state: a transcript on hand beats loading and failure.
void ConversationView::showContentState(const ConversationModel::Snapshot& s) {
    if (!s.hasTranscript && s.loading) {
        content_ = Content::loading;
        loadingLabel_->setText(loadingText(s.sizeBytes));
        stack_->setCurrentWidget(loadingLabel_);
    } else if (!s.hasTranscript && s.error) {
        content_ = Content::failed;
        // emptyMessage_ is shared by the failure and the empty page. A page is built again when
        // its message differs from the last one shown on either, and otherwise kept, so a refresh
        // with the same message replaces nothing.
        if (!failed_ || emptyMessage_ != QString::fromStdString(*s.error)) {
            if (failed_) failed_->deleteLater();
            emptyMessage_ = QString::fromStdString(*s.error);
            failed_ = new EmptyState("exclamationmark.triangle", QStringLiteral("Couldn't read this session"), emptyMessage_);
            stack_->addWidget(failed_);
        }
        stack_->setCurrentWidget(failed_);
    } else if (ordered_.empty()) {
        content_ = Content::empty;
        const QString message = s.declutter ? QStringLiteral("Only tool activity so far \u2014 turn off Declutter to see it.")
                                            : QStringLiteral("This session has no messages yet.");
        if (!empty_ || emptyMessage_ != message) {
            if (empty_) empty_->deleteLater();
            emptyMessage_ = message;
            empty_ = new EmptyState("bubble.left", QStringLiteral("Nothing to show"), message);
            stack_->addWidget(empty_);
        }
        stack_->setCurrentWidget(empty_);
    } else {
        content_ = Content::list;
        stack_->setCurrentWidget(listHost_);
    }
}

// The tail window: while following, the last rows only, from the first row the window showed.
void ConversationView::windowShown() {
    // A search turns the window off, so that a match in an early row has an item to scroll to. The
    // window is also pointless when tailWindow_ already covers the rows.
    windowed_ = following() && activeQuery_.isEmpty() && std::size_t(tailWindow_) < ordered_.size();
    if (windowed_) {
        std::size_t from = ordered_.size();
        // The start is remembered as a row, not as a count. With a tailWindow_ of 50 and 80 rows
        // the window starts at index 30; five rows later it still starts there and shows 55.
        // Nothing drops off the top while the reader looks on, and the refresh can count as an
        // append.
        if (windowStartID_) {
            for (std::size_t i = 0; i < ordered_.size(); ++i)
                if (ordered_[i]->id == *windowStartID_) {
                    from = i;
                    break;
                }
        }
        // There is no start yet, or a switch has filtered that row out: begin again with the last
        // tailWindow_ rows.
        if (from == ordered_.size()) {
            from = ordered_.size() - std::size_t(tailWindow_);
            windowStartID_ = ordered_[from]->id;
        }
        shown_.assign(ordered_.begin() + std::ptrdiff_t(from), ordered_.end());
    } else {
        shown_ = ordered_;
    }
}

void ConversationView::refresh() {
    HangDetector::count("ConversationView.body");
    const ConversationModel::Snapshot& s = model_.snapshot();
    // ordered_ and shown_ hold pointers into these rows, so the held list and both vectors are
    // replaced in the same refresh.
    rowsHeld_ = s.rows;
    // Rows are drawn as their agent's: a snapshot of no agent shows none.
    ordered_ = s.agent ? orderedRows(*rowsHeld_, s.declutter, s.showThinking, s.newestFirst) : decltype(ordered_){};

    refreshStrip(s);
    showContentState(s);
    const bool wasWindowed = windowed_;
    windowShown();

    const std::vector<ConvItem>* before = items_;
    // The keys saved by the last refresh are taken, not worked out again from the old items, whose
    // rows may have been replaced by now.
    const std::vector<std::string> oldKeys = std::exchange(itemKeys_, {});
    const std::size_t oldCount = before->size();
    std::vector<std::string> oldIDs;
    oldIDs.reserve(oldCount);
    // The ids are copied before items() runs, since items_ still points at the list that expanded_
    // handed out last time and the call may change it.
    for (const ConvItem& i : *before) oldIDs.push_back(i.id);
    items_ = &expanded_.items(rowsHeld_, shown_, s.version);
    itemKeys_.reserve(items_->size());
    for (const ConvItem& i : *items_) itemKeys_.push_back(ConvListDelegate::keyOf(i));
    list_->setStickToBottom(following());

    // Appended items keep the built ones, their measured heights and the scroll anchor; of the items
    // already listed only those whose widget key changed (a joined result, a new model flag) are
    // measured and bound again. Anything else lays out anew.
    bool appended = wasWindowed == windowed_ && oldCount <= items_->size() && oldKeys.size() == oldCount;
    // The old ids must be an exact prefix of the new ones. One row inserted, removed or moved
    // among them ends the comparison and leads to a full reset.
    for (std::size_t i = 0; appended && i < oldCount; ++i) appended = (*items_)[i].id == oldIDs[i];
    if (appended) {
        const int added = int(items_->size() - oldCount);
        // New items go in ahead of the spacer: without a window, 10 old and 12 new items give
        // insertItems(10, 2), and the spacer moves from index 10 to 12.
        if (added > 0) list_->insertItems(delegate_->offset() + int(oldCount), added);
        // Neighbouring changes are reported as one run. If the keys at 3, 4 and 7 differ, the list
        // hears of (3, 2) and (7, 1), each shifted by offset().
        for (std::size_t i = 0; i < oldCount;) {
            if (itemKeys_[i] == oldKeys[i]) {
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end < oldCount && itemKeys_[end] != oldKeys[end]) ++end;
            list_->itemsChanged(delegate_->offset() + int(i), int(end - i));
            i = end;
        }
    } else {
        list_->resetItems();
        if (following()) list_->scrollToBottom();
    }

    // The search follows the term, the rows and the switches.
    const std::string key = activeQuery_.toStdString() + "|" + std::to_string(s.version) + "|" + (s.declutter ? "true" : "false") +
                            "|" + (s.showThinking ? "true" : "false") + "|" + (s.newestFirst ? "true" : "false");
    // A refresh that alters none of these, such as a change of Follow live, keeps the matches and
    // the reader's place among them.
    if (key != searchKey_) {
        searchKey_ = key;
        runSearch();
    }
    syncFindBar();
}

// ---- following and the window ----

void ConversationView::setFollow(bool on) {
    follow_ = on;
    // The switch itself is kept in follow_, but the list is anchored to its end only if the agent
    // is working now.
    followAnchor_ = on && model_.snapshot().working;
    // Forgetting the start makes windowShown() count the window back from the newest row again.
    windowStartID_.reset();
    refresh();
}

void ConversationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The agent may have started or stopped since the anchor was last set. It is worked out again
    // on showing, and the list is refreshed only if the answer differs.
    const bool anchor = follow_ && model_.snapshot().working;
    if (anchor != followAnchor_) {
        followAnchor_ = anchor;
        refresh();
    }
    // Rows may have come in while the view was hidden, so a followed conversation is shown from
    // its end even when no refresh was needed.
    if (following()) list_->scrollToBottom();
    claimFindKey();
    syncShortcuts();
}

void ConversationView::showEarlier() {
    // The earlier turns come in above what is on view, which keeps its place, as for a reader who
    // asked for more of the past: the list laid out anew went to the end of the conversation.
    std::optional<std::pair<std::string, double>> place;
    for (int index : list_->visibleIndexes()) {
        const int k = index - delegate_->offset();
        // Skips the "Show earlier" button and the spacer, which are not in items_ and so cannot be
        // found again by id.
        if (k < 0 || k >= int(items_->size())) continue;
        // The second value is the item's distance from the top of the view. With its top at 500
        // and the list scrolled to 460 that is 40; if the top is later at 1300, the offset that
        // puts it back is 1260.
        place = {(*items_)[std::size_t(k)].id, list_->itemRect(index).top() - list_->scrollOffset()};
        break;
    }
    tailWindow_ = int(shown_.size()) + tailStep;
    // With 200 rows, 50 shown and a tailStep of 40, tailWindow_ becomes 90 and the start index
    // 110. When the window reaches past the first row the start is 0, and windowShown() then shows
    // the whole list.
    const std::ptrdiff_t start = std::max<std::ptrdiff_t>(0, std::ptrdiff_t(ordered_.size()) - tailWindow_);
    if (!ordered_.empty()) windowStartID_ = ordered_[std::size_t(start)]->id;
    refresh();
    if (!place) return;
    for (std::size_t k = 0; k < items_->size(); ++k)
        if ((*items_)[k].id == place->first) {
            // The rows that come on view above it are measured as they do, which moves it: again
            // until it holds still.
            const int index = int(k) + delegate_->offset();
            // Setting the offset can bring unmeasured rows on view and shift the target. The loop
            // stops within half a pixel, and after four rounds at the latest.
            for (int round = 0; round < 4; ++round) {
                const double target = list_->itemRect(index).top() - place->second;
                if (std::abs(target - list_->scrollOffset()) < 0.5) break;
                list_->setScrollOffset(target);
            }
            return;
        }
}

std::vector<int64_t> ConversationView::shownRowIDs() const {
    std::vector<int64_t> ids;
    ids.reserve(shown_.size());
    for (const ConvRow* r : shown_) ids.push_back(r->id);
    return ids;
}

QString ConversationView::earlierButtonText() const {
    // Counts the rows above the window; with no window there is no button and the text is empty.
    return windowed_ ? earlierText(int64_t(ordered_.size() - shown_.size())) : QString();
}

QString ConversationView::hiddenCountText() const {
    // isVisibleTo() asks whether the label would show if this view did, so the answer also holds
    // while the view itself is hidden.
    return strip_->hidden->isVisibleTo(const_cast<ConversationView*>(this)) ? strip_->hidden->text() : QString();
}

QString ConversationView::contentMessage() const {
    if (content_ == Content::loading) return loadingLabel_->text();
    // emptyMessage_ may keep an old sentence while the list is shown, so that state is answered
    // with an empty string.
    return content_ == Content::list ? QString() : emptyMessage_;
}

QWidget* ConversationView::itemWidgetForRow(int64_t rowID) const { return delegate_->builtForRow(rowID); }

// Gives the index in the list, button included, or -1 when no item has the row's id, for example
// when the row lies above the tail window.
int ConversationView::indexOfRow(int64_t rowID) const {
    const std::string id = std::to_string(rowID);
    for (std::size_t k = 0; k < items_->size(); ++k)
        if ((*items_)[k].id == id) return int(k) + delegate_->offset();
    return -1;
}

void ConversationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The list is at most 980 wide, centred.
    const int extra = std::max(0, listHost_->width() - int(maxWidth) - 2 * 28);
    // A host 1100 wide leaves 1100 - 980 - 56 = 64 extra, so both side margins are 20 + 32 = 52.
    // That leaves 996: the 980 of content and 8 of frame room on either side. An odd extra of 65
    // is split into 32 and 33, so no pixel is lost.
    list_->setMargins(QMargins(28 - ConvItemView::frameRoom + extra / 2, 12, 28 - ConvItemView::frameRoom + extra - extra / 2, 18));
    // The find bar floats over the body in no layout, so it has to be moved to the right edge by
    // hand after a resize, and again when it opens.
    findBar_->move(std::max(0, findBar_->parentWidget()->width() - findBar_->width()), 0);
}

// ---- find ----

QString ConversationView::query() const { return findBar_->field()->text(); }

void ConversationView::setQuery(const QString& text) { findBar_->field()->setText(text); }

std::optional<int64_t> ConversationView::currentMatch() const {
    if (matchIDs_.empty()) return std::nullopt;
    // The index is held to the last match, so it cannot run past the end of the list.
    return matchIDs_[std::size_t(std::min(matchIndex_, int(matchIDs_.size()) - 1))];
}

void ConversationView::toggleFind() {
    findOpen_ = !findOpen_;
    findBar_->setVisible(findOpen_);
    if (findOpen_) {
        findBar_->raise();
        findBar_->move(std::max(0, findBar_->parentWidget()->width() - findBar_->width()), 0);
        // Focus is given on the next turn of the event loop, once the bar is shown. By then find
        // may have been closed again, hence the second look at findOpen_.
        QTimer::singleShot(0, this, [this] {
            if (findOpen_) findBar_->field()->setFocus(Qt::ShortcutFocusReason);
        });
    } else {
        // Clearing the field goes through queryChanged, which applies the empty term without the
        // debounce and so takes the highlights away.
        setQuery(QString());
    }
    syncShortcuts();
}

void ConversationView::closeFind() {
    if (!findOpen_) return;
    findOpen_ = false;
    findBar_->hide();
    setQuery(QString());
    // A term still waiting in the debounce must not be applied after closing. The direct call
    // covers a field whose text did not change, and returns early if the term is already empty.
    debounce_->stop();
    applyActiveQuery(QString());
    syncShortcuts();
}

// False means that this view did not act on the key, being hidden or on an inactive screen.
bool ConversationView::routeFind() {
    if (!isVisible() || !screenActive()) return false;
    toggleFind();
    return true;
}

void ConversationView::claimFindKey() {
    if (!isVisible() || !screenActive()) return;
    // The claim is handed to the window and may be called after this view is gone; the QPointer
    // then makes it answer false.
    QPointer<ConversationView> self(this);
    FindKey::claim(window(), [self] { return self && self->routeFind(); });
}

void ConversationView::syncShortcuts() {
    const bool on = findOpen_ && screenActive();
    // Disabled shortcuts do not take their keys, so Escape and F3 stay free for others while find
    // is closed.
    for (QShortcut* s : stepKeys_) s->setEnabled(on);
}

void ConversationView::stepNext() {
    const int n = int(matchIDs_.size());
    if (n == 0 || !findOpen_) return;
    const int before = matchIndex_;
    // Wraps round: with 3 matches, index 2 goes to (2 + 1 + 3) % 3 = 0. With a single match the
    // index stays the same and the list is not scrolled.
    matchIndex_ = (matchIndex_ + 1 + n) % n;
    if (matchIndex_ != before) scrollToMatch();
    syncFindBar();
}

void ConversationView::stepPrevious() {
    const int n = int(matchIDs_.size());
    if (n == 0 || !findOpen_) return;
    const int before = matchIndex_;
    // Adding n keeps the value from going negative: with 3 matches, index 0 gives (0 - 1 + 3) % 3
    // = 2, where -1 % 3 would stay -1 in C++.
    matchIndex_ = (matchIndex_ - 1 + n) % n;
    if (matchIndex_ != before) scrollToMatch();
    syncFindBar();
}

// Expects the term already trimmed and in lower case, as its callers pass it; the comparison with
// the active term relies on that.
void ConversationView::applyActiveQuery(const QString& term) {
    if (term == activeQuery_) return;
    activeQuery_ = term;
    // The marks follow the term: every built turn is built again with it.
    delegate_->dropAll();
    // Also starts the search, because the term is part of the search key, and opens or closes the
    // tail window.
    refresh();
    // The term is not in the item keys, so refresh() may find nothing changed and leave the slots
    // bound to the dropped widgets. The reset makes the list ask for new ones.
    list_->resetItems();
}

void ConversationView::runSearch() {
    // Raised even for an empty term, so clearing the field also discards a search still under way.
    // If search 4 ends after search 5 has begun, its result no longer matches the counter and is
    // ignored.
    const uint64_t generation = ++searchGeneration_;
    if (activeQuery_.isEmpty()) {
        setMatches({});
        return;
    }
    const ConversationModel::Snapshot& s = model_.snapshot();
    // The worker gets its own copies of the rows handle, the switches and the folded term, so it
    // does not read the model while this thread goes on changing it.
    auto rows = s.rows;
    const bool declutter = s.declutter, thinking = s.showThinking, newest = s.newestFirst;
    const std::string term = ludrel::TextFold::fold(activeQuery_.toStdString());
    QPointer<ConversationView> self(this);
    workerPool().start([=] {
        std::vector<int64_t> ids = ludrel::ConvRowsBuilder::find(*rows, declutter, thinking, newest, term);
        QMetaObject::invokeMethod(
            self.data() ? static_cast<QObject*>(self.data()) : QCoreApplication::instance(),
            [self, generation, ids = std::move(ids)]() mutable {
                if (!self || generation != self->searchGeneration_) return;  // superseded or gone
                ++self->searches_;
                self->setMatches(std::move(ids));
                Q_EMIT self->searchFinished();
            },
            Qt::QueuedConnection);
    });
}

void ConversationView::setMatches(std::vector<int64_t> ids) {
    // The same matches again, as after new rows without a hit, leave the current one and the
    // scroll position alone. A different list starts from its first match.
    if (ids == matchIDs_) {
        syncFindBar();
        return;
    }
    matchIDs_ = std::move(ids);
    matchIndex_ = 0;
    // Needed for an empty list too, where scrollToMatch() is not called and the old frame would
    // stay.
    delegate_->setCurrentMatch(currentMatch());
    if (!matchIDs_.empty()) scrollToMatch();
    syncFindBar();
}

void ConversationView::scrollToMatch() {
    delegate_->setCurrentMatch(currentMatch());
    if (!currentMatch()) return;
    const int index = indexOfRow(*currentMatch());
    // A match whose row has no item in the list is still counted and marked as current, but
    // nothing is scrolled.
    if (index >= 0) list_->scrollToCenter(index);
}

void ConversationView::syncFindBar() {
    // The counter is given the text in the field, not the active term, so it can already react
    // while the debounce is running.
    findBar_->setCounter(FindBar::counter(matchIndex_, int(matchIDs_.size()), query()), !matchIDs_.empty());
}

}  // namespace corvane

/*
 * Scrolls a long list while measuring mainly the items near the viewport; the others count with an
 * estimated height. Heights live per item in itemHeights_, with -1 for unmeasured, and per line in
 * a HeightTree that turns line numbers into offsets and back. Inserts, removals and new widths
 * take an anchor, rebuild the lines, restore the scroll offset from the anchor and end in settle,
 * which measures what is shown, syncs the scroll bar and lays out widgets. After the next paint,
 * fillOverscan extends this to the overscan. A delegate either paints its items or supplies
 * recycled widgets.
 */
#include "Corvane/Views/List/LazyList.h"
#include "Corvane/Probe/DevProbe.h"

#include <functional>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace corvane {

void LazyListDelegate::paint(QPainter&, int, const QRectF&, const State&) {}
QWidget* LazyListDelegate::createWidget(QWidget* parent) { return new QWidget(parent); }
void LazyListDelegate::bindWidget(QWidget*, int) {}

// ---- HeightTree ----

void HeightTree::reset(const std::vector<double>& heights) {
    // A Fenwick tree: tree_[k] holds the sum of the last (k & -k) heights up to position k,
    // counted from 1. Each node is complete when the loop reaches it and hands its sum to its
    // parent, so building takes one pass. Heights 10, 20, 30, 40 give 10, 30, 30, 100.
    values_ = heights;
    const size_t n = values_.size();
    tree_.assign(n + 1, 0.0);
    for (size_t i = 1; i <= n; ++i) {
        tree_[i] += values_[i - 1];
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n) tree_[parent] += tree_[i];
    }
}

void HeightTree::set(int i, double height) {
    const double delta = height - values_[size_t(i)];
    if (delta == 0) return;
    values_[size_t(i)] = height;
    for (size_t k = size_t(i) + 1; k < tree_.size(); k += k & (~k + 1)) tree_[k] += delta;
}

double HeightTree::prefix(int i) const {
    double sum = 0;
    // Dropping the lowest set bit walks through disjoint ranges: with heights 10, 20, 30, 40 and i
    // = 3 it adds node 3 and node 2, 30 + 30 = 60. The clamp makes i = size() the total.
    for (size_t k = size_t(std::clamp(i, 0, size())); k > 0; k -= k & (~k + 1)) sum += tree_[k];
    return sum;
}

int HeightTree::find(double y) const {
    const int n = size();
    // An empty tree also answers 0, which is no line then, so callers check size() first.
    if (n == 0) return 0;
    if (y <= 0) return 0;
    // Binary lifting: the largest position whose prefix sum is <= y.
    size_t pos = 0;
    size_t step = 1;
    while (step * 2 <= size_t(n)) step *= 2;
    double rest = y;
    for (; step > 0; step /= 2) {
        const size_t next = pos + step;
        if (next <= size_t(n) && tree_[next] <= rest) {
            pos = next;
            rest -= tree_[next];
        }
    }
    return std::min(int(pos), n - 1);
}

// ---- LazyList ----

LazyList::LazyList(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    verticalScrollBar()->setSingleStep(40);
}

LazyList::~LazyList() = default;

void LazyList::setDelegate(LazyListDelegate* delegate) {
    // Bound widgets go to the pool first so that the loop deletes them too; they were made by the
    // old delegate, and the new one may expect another kind.
    releaseWidgets();
    for (QWidget* w : pool_) delete w;
    pool_.clear();
    delegate_ = delegate;
    current_ = -1;  // another delegate's items
    resetItems();
}

void LazyList::setEstimatedHeight(double height) {
    // At least one pixel, so unmeasured items take up room. Heights already measured stay; only
    // lines with unmeasured items change.
    estimate_ = std::max(1.0, height);
    rebuildLines();
    settle();
}

void LazyList::setSpacing(double spacing) {
    spacing_ = std::max(0.0, spacing);
    rebuildLines();
    settle();
}

void LazyList::setMargins(const QMargins& margins) {
    if (margins == margins_) return;
    margins_ = margins;
    relayout();
}

void LazyList::setColumns(int columns) {
    fixedColumns_ = std::max(0, columns);
    relayout();
}

void LazyList::setMinColumnWidth(double width) {
    minColumnWidth_ = std::max(0.0, width);
    relayout();
}

void LazyList::setColumnSpacing(double spacing) {
    columnSpacing_ = std::max(0.0, spacing);
    relayout();
}

void LazyList::setOverscan(double pixels) { overscan_ = std::max(0.0, pixels); }

void LazyList::setStickToBottom(bool on) { stick_ = on; }

int LazyList::lineCount() const { return columns_ > 0 ? (count_ + columns_ - 1) / columns_ : count_; }

double LazyList::lineTop(int line) const { return itemsTop() + lines_.prefix(line); }

double LazyList::contentHeight() const {
    // Each line's height includes the spacing below it, so the last one is taken off: three lines
    // of 20 with spacing 5 total 75 and give 70 without margins.
    const double items = lines_.total() - (lines_.size() > 0 ? spacing_ : 0.0);
    return margins_.top() + std::max(0.0, items) + margins_.bottom();
}

double LazyList::maxScroll() const { return std::max(0.0, contentHeight() - viewport()->height()); }

void LazyList::computeColumns() {
    const double avail = std::max(0.0, double(viewport()->width() - margins_.left() - margins_.right()));
    int cols = fixedColumns_;
    if (cols <= 0) {
        // n columns have n - 1 gaps, hence the one spacing added: 320 wide with a minimum of 100
        // and gaps of 10 gives 330 / 110 = 3 columns of (320 - 20) / 3 = 100.
        cols = minColumnWidth_ > 0 ? int(std::floor((avail + columnSpacing_) / (minColumnWidth_ + columnSpacing_))) : 1;
        cols = std::max(1, cols);
    }
    columns_ = cols;
    columnWidth_ = std::max(0.0, (avail - (cols - 1) * columnSpacing_) / cols);
}

void LazyList::rebuildLines() {
    // A line is as tall as its tallest item, an unmeasured one counting as the estimate: heights
    // 30 and -1 with estimate 50 and spacing 8 make 58, and the line stays marked for measuring.
    // count_, columns_ and itemHeights_ must agree before this runs.
    const int n = lineCount();
    std::vector<double> heights(size_t(n), 0.0);
    lineMeasured_.assign(size_t(n), 0);
    for (int line = 0; line < n; ++line) {
        double h = 0;
        bool all = true;
        const int first = line * columns_;
        const int last = std::min(count_, first + columns_);
        for (int i = first; i < last; ++i) {
            const double ih = itemHeights_[size_t(i)];
            if (ih < 0) all = false;
            h = std::max(h, ih < 0 ? estimate_ : ih);
        }
        lineMeasured_[size_t(line)] = all;
        heights[size_t(line)] = h + spacing_;
    }
    lines_.reset(heights);
}

bool LazyList::measureLine(int line) {
    if (line < 0 || line >= lines_.size() || lineMeasured_[size_t(line)] || !delegate_) return false;
    double h = 0;
    const int first = line * columns_;
    const int last = std::min(count_, first + columns_);
    for (int i = first; i < last; ++i) {
        double& ih = itemHeights_[size_t(i)];
        if (ih < 0) {
            ++measureCalls_;
            // A negative answer is raised to 0, since below zero means unmeasured and would make
            // the item look as if it had not been asked for.
            ih = std::max(0.0, delegate_->measure(i, columnWidth_));
        }
        h = std::max(h, ih);
    }
    lineMeasured_[size_t(line)] = 1;
    const double before = lines_.value(line);
    lines_.set(line, h + spacing_);
    return before != h + spacing_;
}

void LazyList::measureRange(double top, double bottom) {
    if (lines_.size() == 0) return;
    int line = lines_.find(top - itemsTop());
    // lineTop is read afresh on each pass because measuring a line moves the ones below: with an
    // estimate of 100, real heights of 20 and no spacing, a 300 pixel range takes 15 lines, not 3.
    while (line < lines_.size() && lineTop(line) < bottom) {
        measureLine(line);
        ++line;
    }
}

LazyList::Anchor LazyList::anchor() const {
    Anchor a;
    if (lines_.size() == 0) return a;
    a.line = lines_.find(scroll_ - itemsTop());
    a.offset = scroll_ - lineTop(a.line);
    return a;
}

void LazyList::restore(const Anchor& a, bool wasPinned) {
    // The pin to the bottom beats the anchor. Otherwise the anchored line stays put on screen: if
    // it was at 500 with the scroll at 520 and lines above grow by 60, the scroll becomes 580.
    // Without a usable line the old offset is just clamped.
    if (wasPinned && stick_) {
        scroll_ = maxScroll();
    } else if (a.line >= 0 && a.line < lines_.size()) {
        scroll_ = std::clamp(lineTop(a.line) + a.offset, 0.0, maxScroll());
    } else {
        scroll_ = std::clamp(scroll_, 0.0, maxScroll());
    }
}

void LazyList::settle() {
    const bool wasPinned = pinned_;
    // A hidden list measures and builds nothing: its width may not be its own yet, and showing it
    // settles it again.
    const bool shown = isVisible();
    // Measuring lines above the anchor moves it; repeat until what is shown no longer changes. Only
    // the viewport now: the overscan follows the next frame (fillOverscan).
    for (int round = 0; shown && round < 4; ++round) {
        const Anchor a = anchor();
        const double before = contentHeight();
        measureRange(scroll_, scroll_ + viewport()->height());
        restore(a, wasPinned);
        if (contentHeight() == before) break;
    }
    if (stick_ && wasPinned) scroll_ = maxScroll();
    // One pixel of tolerance, because the scroll bar holds whole numbers: a maximum of 100.4 comes
    // back from the bar as 100 and still counts as the bottom.
    pinned_ = scroll_ >= maxScroll() - 1.0;
    syncScrollBar();
    if (shown) {
        layoutWidgets(0);
        overscanDue_ = overscan_ > 0;
    }
    viewport()->update();
}

void LazyList::fillOverscan() {
    overscanPosted_ = false;
    if (!overscanDue_ || !isVisible()) return;
    overscanDue_ = false;
    const bool wasPinned = pinned_;
    const Anchor a = anchor();
    measureRange(scroll_ - overscan_, scroll_ + viewport()->height() + overscan_);
    restore(a, wasPinned);
    if (stick_ && wasPinned) scroll_ = maxScroll();
    pinned_ = scroll_ >= maxScroll() - 1.0;
    syncScrollBar();
    // Calls layoutWidgets itself and not settle(), which would mark the overscan as due again and
    // repeat this after each frame.
    layoutWidgets(overscan_);
}

void LazyList::syncScrollBar() {
    // Setting the range or the value can make the bar call scrollContentsBy at once; the flag
    // keeps its rounded value from overwriting scroll_ and settling again from within.
    syncing_ = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setRange(0, int(std::ceil(maxScroll())));
    bar->setValue(int(std::lround(scroll_)));
    syncing_ = false;
}

void LazyList::applyScroll(double y) {
    scroll_ = std::clamp(y, 0.0, maxScroll());
    pinned_ = scroll_ >= maxScroll() - 1.0;
}

void LazyList::setScrollOffset(double y) {
    applyScroll(y);
    settle();
    Q_EMIT scrolled(scroll_);
}

void LazyList::scrollToBottom() {
    // The lines at the bottom may still be estimates, and measuring them moves the bottom, so this
    // goes on until the height holds still or six rounds have passed.
    for (int round = 0; isVisible() && round < 6; ++round) {
        const double before = contentHeight();
        scroll_ = maxScroll();
        measureRange(scroll_, scroll_ + viewport()->height());
        if (contentHeight() == before) break;
    }
    scroll_ = maxScroll();
    pinned_ = true;
    settle();
    Q_EMIT scrolled(scroll_);
}

void LazyList::scrollToCenter(int index) {
    if (index < 0 || index >= count_) return;
    const int line = lineOf(index);
    const double vh = viewport()->height();
    for (int round = 0; round < 6; ++round) {
        measureLine(line);
        // Half the viewport above the item's middle: an item at 1000, 60 high, in a viewport of
        // 400 gives 1000 + 30 - 200 = 830. measureLine must come first, or the height could still
        // be -1.
        const double target = lineTop(line) + itemHeights_[size_t(index)] / 2 - vh / 2;
        const double before = contentHeight();
        measureRange(target - overscan_, target + vh + overscan_);
        if (contentHeight() == before) break;
    }
    applyScroll(lineTop(line) + itemHeights_[size_t(index)] / 2 - vh / 2);
    const bool keepPin = pinned_;
    pinned_ = false;  // the find target wins over the bottom pin for this settle
    settle();
    pinned_ = keepPin && scroll_ >= maxScroll() - 1.0;
    Q_EMIT scrolled(scroll_);
}

void LazyList::ensureVisible(int index) {
    if (index < 0 || index >= count_) return;
    const QRectF r = itemRect(index);
    const double vh = viewport()->height();
    // Scrolls as little as needed, to the nearer edge. An item taller than the viewport that
    // starts above it is aligned by its top, as that test comes first.
    if (r.top() < scroll_) {
        setScrollOffset(r.top());
    } else if (r.bottom() > scroll_ + vh) {
        setScrollOffset(r.bottom() - vh);
    }
}

QRectF LazyList::itemRect(int index) {
    if (index < 0 || index >= count_) return {};
    const int line = lineOf(index);
    // Measuring here gives the item its real height; the result is in content coordinates, without
    // the scroll offset taken off.
    measureLine(line);
    const int col = index - line * columns_;
    const double x = margins_.left() + col * (columnWidth_ + columnSpacing_);
    return {x, lineTop(line), columnWidth_, itemHeights_[size_t(index)]};
}

int LazyList::indexAt(const QPoint& pos) const {
    if (lines_.size() == 0) return -1;
    const double y = pos.y() + scroll_;
    if (y < itemsTop()) return -1;
    const int line = lines_.find(y - itemsTop());
    const double top = lineTop(line);
    const double x = pos.x() - margins_.left();
    if (x < 0) return -1;
    const int col = int(x / (columnWidth_ + columnSpacing_));
    // Points in the gap between columns hit nothing: with columns 100 wide and gaps of 10, x = 105
    // falls in column 0 but beyond its 100.
    if (col >= columns_ || x - col * (columnWidth_ + columnSpacing_) > columnWidth_) return -1;
    const int index = line * columns_ + col;
    if (index >= count_) return -1;
    const double ih = itemHeights_[size_t(index)] < 0 ? estimate_ : itemHeights_[size_t(index)];
    // Catches the space under an item shorter than its line, the spacing, and what lies below the
    // last line, for which find() still returns that line.
    if (y > top + ih) return -1;
    return index;
}

void LazyList::forEachVisible(const std::function<void(int index, const QRectF& rect)>& visit) const {
    if (lines_.size() == 0) return;
    const double bottom = scroll_ + viewport()->height();
    for (int line = lines_.find(scroll_ - itemsTop()); line < lines_.size(); ++line) {
        const double top = lineTop(line);
        if (top >= bottom) break;
        const int first = line * columns_;
        const int last = std::min(count_, first + columns_);
        for (int i = first; i < last; ++i) {
            const double ih = itemHeights_[size_t(i)] < 0 ? estimate_ : itemHeights_[size_t(i)];
            if (top + ih <= scroll_) continue;
            visit(i, QRectF(margins_.left() + (i - first) * (columnWidth_ + columnSpacing_), top - scroll_, columnWidth_, ih));
        }
    }
}

std::vector<int> LazyList::visibleIndexes() const {
    std::vector<int> out;
    forEachVisible([&](int index, const QRectF&) { out.push_back(index); });
    return out;
}

int LazyList::measuredCount() const {
    return int(std::count_if(itemHeights_.begin(), itemHeights_.end(), [](double h) { return h >= 0; }));
}

void LazyList::setCurrentIndex(int index) {
    if (index == current_) return;
    current_ = index;
    viewport()->update();
}

QWidget* LazyList::widgetFor(int index) const {
    auto it = bound_.find(index);
    return it == bound_.end() ? nullptr : it->second;
}

void LazyList::resetItems() {
    releaseWidgets();
    count_ = delegate_ ? std::max(0, delegate_->count()) : 0;
    itemHeights_.assign(size_t(count_), -1.0);
    computeColumns();
    measuredWidth_ = columnWidth_;
    rebuildLines();
    hovered_ = -1;
    if (current_ >= count_) current_ = -1;
    const bool wasPinned = pinned_;
    scroll_ = (wasPinned && stick_) ? maxScroll() : std::clamp(scroll_, 0.0, maxScroll());
    settle();
}

void LazyList::insertItems(int at, int n) {
    if (n <= 0) return;
    at = std::clamp(at, 0, count_);
    Anchor a = anchor();
    const int anchorItem = a.line >= 0 ? a.line * columns_ : -1;
    const bool atTop = scroll_ <= 0;
    const bool wasPinned = pinned_;
    releaseWidgets();
    itemHeights_.insert(itemHeights_.begin() + at, size_t(n), -1.0);
    count_ += n;
    if (current_ >= at) current_ += n;
    rebuildLines();
    if (anchorItem >= 0 && !atTop && at <= anchorItem) a.line = lineOf(anchorItem + n);
    // Like browsers: a list at its very top shows what came in above, its top margin still on view.
    if (atTop) a = Anchor{0, -itemsTop()};
    restore(a, wasPinned);
    settle();
}

void LazyList::removeItems(int at, int n) {
    if (n <= 0 || at < 0 || at >= count_) return;
    n = std::min(n, count_ - at);
    Anchor a = anchor();
    int anchorItem = a.line >= 0 ? a.line * columns_ : -1;
    const bool wasPinned = pinned_;
    releaseWidgets();
    itemHeights_.erase(itemHeights_.begin() + at, itemHeights_.begin() + at + n);
    count_ -= n;
    if (current_ >= at + n) current_ -= n;
    else if (current_ >= at) current_ = -1;
    hovered_ = -1;
    rebuildLines();
    if (anchorItem >= at + n) {
        anchorItem -= n;
    } else if (anchorItem >= at) {
        // The anchored item is gone, so the one that moves into its place, or the last one left,
        // is aimed at the top of the view: with ten items in one column, anchor 9, and items 8 and
        // 9 removed, that is item 7. An emptied list gives -1, and restore() falls back to
        // clamping.
        anchorItem = std::min(at, count_ - 1);
        a.offset = 0;
    }
    a.line = anchorItem >= 0 ? lineOf(anchorItem) : -1;
    restore(a, wasPinned);
    settle();
}

void LazyList::itemsChanged(int at, int n) {
    if (n <= 0) return;
    const Anchor a = anchor();
    const bool wasPinned = pinned_;
    for (int i = std::max(0, at); i < std::min(count_, at + n); ++i) itemHeights_[size_t(i)] = -1;
    rebuildLines();
    restore(a, wasPinned);
    // Widgets of changed items are bound again.
    for (int i = std::max(0, at); i < std::min(count_, at + n); ++i) {
        // layoutWidgets binds a widget only when it gives it to an index, so a widget that stays
        // on its item would keep showing the old content.
        if (QWidget* w = widgetFor(i)) delegate_->bindWidget(w, i);
    }
    settle();
}

void LazyList::relayout() {
    const Anchor a = anchor();
    const int anchorItem = a.line >= 0 ? a.line * columns_ : -1;
    const bool wasPinned = pinned_;
    computeColumns();
    measuredWidth_ = columnWidth_;
    std::fill(itemHeights_.begin(), itemHeights_.end(), -1.0);
    rebuildLines();
    Anchor b = a;
    b.line = anchorItem >= 0 ? lineOf(anchorItem) : -1;
    restore(b, wasPinned);
    releaseWidgets();
    settle();
}

void LazyList::releaseWidgets() {
    for (auto& [index, w] : bound_) {
        w->hide();
        pool_.push_back(w);
    }
    bound_.clear();
}

void LazyList::layoutWidgets(double reach) {
    if (!delegate_ || !delegate_->usesWidgets()) return;
    // Items meeting [top, bottom] in content coordinates, in order.
    auto itemsIn = [this](double top, double bottom) {
        // Indexes come out in ascending order, which the binary searches below rely on.
        std::vector<int> out;
        if (lines_.size() == 0) return out;
        for (int line = lines_.find(top - itemsTop()); line < lines_.size(); ++line) {
            const double lt = lineTop(line);
            if (lt >= bottom) break;
            const int first = line * columns_;
            const int last = std::min(count_, first + columns_);
            for (int i = first; i < last; ++i) {
                const double ih = itemHeights_[size_t(i)] < 0 ? estimate_ : itemHeights_[size_t(i)];
                if (lt + ih > top) out.push_back(i);
            }
        }
        return out;
    };
    const double vh = viewport()->height();
    const std::vector<int> wanted = itemsIn(scroll_ - reach, scroll_ + vh + reach);
    // Widgets stay bound while their items are within the overscan, built or not yet.
    const std::vector<int> kept = reach >= overscan_ ? wanted : itemsIn(scroll_ - overscan_, scroll_ + vh + overscan_);
    // Recycle what left the area first, so its widgets serve the newcomers.
    for (auto it = bound_.begin(); it != bound_.end();) {
        if (!std::binary_search(kept.begin(), kept.end(), it->first)) {
            it->second->hide();
            pool_.push_back(it->second);
            it = bound_.erase(it);
        } else {
            ++it;
        }
    }
    // Puts an item's widget where the item is in the viewport.
    auto place = [this](int i, QWidget* w) {
        const int line = lineOf(i);
        const int col = i - line * columns_;
        const double ih = itemHeights_[size_t(i)] < 0 ? estimate_ : itemHeights_[size_t(i)];
        const QRect geo(int(std::lround(margins_.left() + col * (columnWidth_ + columnSpacing_))),
                        int(std::lround(lineTop(line) - scroll_)), int(std::lround(columnWidth_)),
                        int(std::lround(ih)));
        if (w->geometry() != geo) w->setGeometry(geo);
    };
    for (int i : wanted) {
        QWidget* w = widgetFor(i);
        if (!w) {
            if (!pool_.empty()) {
                w = pool_.back();
                pool_.pop_back();
            } else {
                w = delegate_->createWidget(viewport());
                if (w->parentWidget() != viewport()) w->setParent(viewport());
            }
            delegate_->bindWidget(w, i);
            bound_[i] = w;
        }
        place(i, w);
        if (w->isHidden()) w->show();
    }
    // Widgets kept in the overscan follow the scroll too.
    if (kept.size() != wanted.size()) {
        for (auto& [i, w] : bound_)
            if (!std::binary_search(wanted.begin(), wanted.end(), i)) place(i, w);
    }
}

void LazyList::paintEvent(QPaintEvent*) {
    HangDetector::count("LazyList.body");
    if (!delegate_ || delegate_->usesWidgets() || lines_.size() == 0) return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    forEachVisible([&](int i, const QRectF& rect) {
        p.save();
        delegate_->paint(p, i, rect, LazyListDelegate::State{i == hovered_, i == current_, i == current_ && hasFocus()});
        p.restore();
    });
}

void LazyList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const int oldColumns = columns_;
    computeColumns();
    if (columns_ != oldColumns || std::abs(columnWidth_ - measuredWidth_) > 0.01) {
        columns_ = oldColumns;  // relayout reads the anchor in the old grid
        relayout();
    } else {
        const bool wasPinned = pinned_;
        const Anchor a = anchor();
        restore(a, wasPinned);
        settle();
    }
}

void LazyList::scrollContentsBy(int, int) {
    if (syncing_) return;
    applyScroll(verticalScrollBar()->value());
    settle();
    Q_EMIT scrolled(scroll_);
}

void LazyList::mouseMoveEvent(QMouseEvent* event) {
    const int index = indexAt(event->position().toPoint());
    if (index != hovered_) {
        hovered_ = index;
        viewport()->update();
        Q_EMIT hoveredChanged(index);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void LazyList::mouseReleaseEvent(QMouseEvent* event) {
    const int index = indexAt(event->position().toPoint());
    if (index >= 0 && event->button() != Qt::RightButton) Q_EMIT clicked(index, event->button(), event->modifiers());
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void LazyList::leaveEvent(QEvent* event) {
    if (hovered_ != -1) {
        hovered_ = -1;
        viewport()->update();
        Q_EMIT hoveredChanged(-1);
    }
    QAbstractScrollArea::leaveEvent(event);
}

void LazyList::contextMenuEvent(QContextMenuEvent* event) {
    const int index = indexAt(event->pos());
    if (index < 0) {
        event->ignore();
        return;
    }
    Q_EMIT contextMenuRequested(index, event->globalPos());
    event->accept();
}

bool LazyList::viewportEvent(QEvent* event) {
    // The mouse leaves the viewport, not the list around it, so the event is passed on by hand to
    // clear the hover.
    if (event->type() == QEvent::Leave) leaveEvent(event);
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    // The overscan is measured and built once the frame that needed the viewport is drawn.
    if (event->type() == QEvent::Paint && overscanDue_ && !overscanPosted_) {
        overscanPosted_ = true;
        QTimer::singleShot(0, this, [this] { fillOverscan(); });
    }
    return handled;
}

int LazyList::boundIndexOf(const QWidget* w) const {
    // Climbs from w to the direct child of the viewport holding it and looks that up among the
    // bound widgets; null, a widget elsewhere or an unbound child gives -1.
    for (; w && w != viewport(); w = w->parentWidget())
        if (w->parentWidget() == viewport())
            for (const auto& [index, bound] : bound_)
                if (bound == w) return index;
    return -1;
}

void LazyList::keyPressEvent(QKeyEvent* event) {
    QWidget* focus = QApplication::focusWidget();
    const int from = focus == this ? current_ : boundIndexOf(focus);
    // A key from a widget on the viewport that is no item (a header) scrolls, as before.
    if (!itemNavigation_ || (focus != this && from < 0) || !delegate_ || count_ == 0 ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Home and End (with or without Ctrl) go to either end, as in any scrolling text; the stock
        // scroll area knows only pages and lines.
        const bool plainOrCtrl = !(event->modifiers() & (Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier));
        if (plainOrCtrl && event->key() == Qt::Key_Home) {
            setScrollOffset(0);
            return;
        }
        if (plainOrCtrl && event->key() == Qt::Key_End) {
            scrollToBottom();
            Q_EMIT scrolled(scroll_);
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int perLine = std::max(1, columns_);
    int to = -1;
    switch (event->key()) {
        // Up and Down move by a whole line: in 3 columns, item 7 goes to 4 or 10. With no current
        // item the arrow keys start at item 0.
        case Qt::Key_Up: to = from < 0 ? 0 : from - perLine; break;
        case Qt::Key_Down: to = from < 0 ? 0 : from + perLine; break;
        case Qt::Key_Left: to = from < 0 ? 0 : (perLine > 1 ? from - 1 : from); break;
        case Qt::Key_Right: to = from < 0 ? 0 : (perLine > 1 ? from + 1 : from); break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = count_ - 1; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (focus == this && current_ >= 0 && !delegate_->usesWidgets()) {
                Q_EMIT activated(current_);
                return;
            }
            event->ignore();
            return;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    // Past either end (or a short last line) stays where it is.
    if (to < 0 || to >= count_) to = from;
    setCurrentIndex(to);
    ensureVisible(to);
    if (delegate_->usesWidgets()) {
        // ensureVisible does nothing for an item already on view, so settle() makes sure its
        // widget is built before it gets the focus.
        settle();
        if (QWidget* w = widgetFor(to)) w->setFocus(Qt::TabFocusReason);
    }
}

bool LazyList::focusNextPrevChild(bool next) {
    QWidget* focus = QApplication::focusWidget();
    // Tab is special only while the focus is inside an item's widget; otherwise, or when the
    // search comes round to the start without a find, the base class decides.
    const int from = itemNavigation_ && delegate_ && delegate_->usesWidgets() && isVisible() ? boundIndexOf(focus) : -1;
    if (from >= 0) {
        // Out of the items altogether: the next control in the window's order that lies in no item (the
        // arrow keys go from item to item), so a list of thousands is one stop for Tab, not thousands.
        for (QWidget* c = next ? focus->nextInFocusChain() : focus->previousInFocusChain(); c && c != focus;
             c = next ? c->nextInFocusChain() : c->previousInFocusChain()) {
            if (c == this || boundIndexOf(c) >= 0 || c->window() != window()) continue;
            if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus)) {
                c->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void LazyList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Tabbing into the list lands on an item the user can see: a painted list rings it, a widget list
    // hands the focus to its widget.
    if (itemNavigation_ && count_ > 0 && delegate_) {
        const std::vector<int> shown = visibleIndexes();
        // A current item that is still valid is kept. If it has scrolled out of reach it has no
        // widget, and the focus stays on the list.
        if ((current_ < 0 || current_ >= count_) && !shown.empty()) current_ = shown.front();
        const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        if (delegate_->usesWidgets() && tabbed && current_ >= 0)
            if (QWidget* w = widgetFor(current_)) w->setFocus(event->reason());
    }
    viewport()->update();
}

void LazyList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LazyList::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    computeColumns();
    // The width may have changed while the list was hidden. Heights measured for another width are
    // dropped; otherwise they are kept and the lines now on view are settled.
    if (std::abs(columnWidth_ - measuredWidth_) > 0.01) relayout();
    else settle();
}

}  // namespace corvane

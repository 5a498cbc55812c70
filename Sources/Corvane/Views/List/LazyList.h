#pragma once
// A scrolling list (or grid) for thousands of items that builds and paints only what is near the
// viewport.
//
// The list asks its delegate for the height of an item at a width only when the item comes into the
// viewport (or when a caller scrolls to it); until then an estimate stands in. The overscan around the
// viewport is measured (and in widget mode built) only after the frame showing the viewport has been
// drawn, so a first screen or a jump costs only what it shows; a hidden list measures nothing until
// it is shown. Measured heights are
// cached per item and invalidated by `itemsChanged`/`relayout`. Offsets are kept in a Fenwick tree, so
// finding the item at a scroll offset and moving an item's height cost O(log n).
//
// Scroll position stays put when items above the viewport change height, are inserted or removed: the
// first visible line is the anchor and the list keeps its distance to the viewport top. A list that is
// pinned to the bottom (the user scrolled to the end, or `scrollToBottom` was called) stays at the
// bottom while items are appended, as a running transcript wants.
//
// Two drawing modes: the delegate paints visible items directly (`paint`), or it supplies widgets
// (`usesWidgets` true) which the list creates on demand, binds to an index and recycles once they leave
// the overscan area, for content that needs real widgets (selectable text, buttons).
//
// Grid mode lays items in `columns` columns (or as many as fit `minColumnWidth`); a line's height is
// the tallest item in it.

#include <QAbstractScrollArea>
#include <QMargins>
#include <functional>
#include <unordered_map>
#include <vector>

namespace corvane {

class LazyListDelegate {
public:
    struct State {
        bool hovered = false;
        bool current = false;
        bool focused = false;  // current, and the list has the keyboard: draw a focus ring
    };
    virtual ~LazyListDelegate() = default;
    virtual int count() const = 0;
    // Height of the item at that width, in pixels (device-independent). Called for items near the view.
    virtual double measure(int index, double width) = 0;
    // Paint mode: draw the item into `rect` (viewport coordinates).
    virtual void paint(QPainter& painter, int index, const QRectF& rect, const State& state);
    // Widget mode.
    virtual bool usesWidgets() const { return false; }
    virtual QWidget* createWidget(QWidget* parent);
    // Points a (new or recycled) widget at an item; the list sets its geometry afterwards.
    virtual void bindWidget(QWidget* widget, int index);
};

// Fenwick tree of line heights: prefix sums and search by offset in O(log n).
class HeightTree {
public:
    void reset(const std::vector<double>& heights);
    int size() const { return int(values_.size()); }
    double value(int i) const { return values_[size_t(i)]; }
    void set(int i, double height);
    // Sum of heights of lines [0, i).
    double prefix(int i) const;
    double total() const { return prefix(size()); }
    // The line containing offset y (the last line when y is past the end, 0 when before).
    int find(double y) const;

private:
    std::vector<double> values_;
    std::vector<double> tree_;
};

class LazyList final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LazyList(QWidget* parent = nullptr);
    ~LazyList() override;

    // The delegate is not owned; it must outlive the list or be replaced first.
    void setDelegate(LazyListDelegate* delegate);
    LazyListDelegate* delegate() const { return delegate_; }

    void setEstimatedHeight(double height);
    void setSpacing(double spacing);
    void setMargins(const QMargins& margins);
    // Grid: a fixed column count (> 0), or 0 to fit as many columns of at least `minColumnWidth`.
    void setColumns(int columns);
    void setMinColumnWidth(double width);
    void setColumnSpacing(double spacing);
    // Extra pixels above and below the viewport that are measured and (in widget mode) built, after
    // the frame that shows the viewport.
    void setOverscan(double pixels);
    // Keep the view at the bottom while pinned there (transcripts).
    void setStickToBottom(bool on);
    // The keyboard moves between items (see keyPressEvent) rather than only scrolling; off by default.
    void setItemNavigation(bool on) { itemNavigation_ = on; }

    // Structural changes; each keeps the anchor (or the bottom pin).
    void resetItems();
    void insertItems(int at, int n);
    void removeItems(int at, int n);
    void itemsChanged(int at, int n);  // content changed: heights measured again
    void relayout();                   // all heights invalid (font or theme change)

    int columns() const { return columns_; }
    double columnWidth() const { return columnWidth_; }
    double contentHeight() const;
    double scrollOffset() const { return scroll_; }
    void setScrollOffset(double y);
    bool pinnedToBottom() const { return pinned_; }
    void scrollToBottom();
    void scrollToTop() { setScrollOffset(0); }
    // Scrolls so the item's middle sits in the middle of the viewport (find matches).
    void scrollToCenter(int index);
    // Scrolls the least amount that shows the item whole.
    void ensureVisible(int index);

    // Item geometry in content coordinates (measures lines up to the item when needed).
    QRectF itemRect(int index);
    int indexAt(const QPoint& viewportPos) const;
    // Items whose rectangles meet the viewport (no overscan), in order.
    std::vector<int> visibleIndexes() const;
    int measuredCount() const;  // items whose height is cached (tests, diagnostics)
    int measureCalls() const { return measureCalls_; }
    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    // Widget mode: the widget bound to an index, if built.
    QWidget* widgetFor(int index) const;

Q_SIGNALS:
    void clicked(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void hoveredChanged(int index);
    void contextMenuRequested(int index, const QPoint& globalPos);
    void scrolled(double offset);
    // Enter or Return on the current item of a painted list (a widget list's items take their own keys).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // With item navigation on, arrow keys move the current item by one (left, right) or by a line (up,
    // down), Home and End to the ends, and the view follows; in widget mode the item's widget takes the
    // focus. Keys pressed in other widgets placed on the viewport (a header) scroll as before.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // With item navigation on, Tab past the last control of an item's widget leaves the items (Shift+Tab
    // before the first, to a header above them): the arrow keys go from item to item.
    bool focusNextPrevChild(bool next) override;

private:
    // Calls `visit` for every item that shows in the viewport, top to bottom, with its rectangle in
    // viewport coordinates.
    void forEachVisible(const std::function<void(int index, const QRectF& rect)>& visit) const;

    struct Anchor {
        int line = -1;
        double offset = 0;
    };
    int lineCount() const;
    int lineOf(int index) const { return columns_ > 0 ? index / columns_ : index; }
    void computeColumns();
    void rebuildLines();
    // Measures the line's items if not cached; returns true when its height changed.
    bool measureLine(int line);
    void measureRange(double top, double bottom);
    Anchor anchor() const;
    void restore(const Anchor& a, bool wasPinned);
    void syncScrollBar();
    // The item whose bound widget is `w` or holds it; -1 for none.
    int boundIndexOf(const QWidget* w) const;
    // Binds widgets to the items within `reach` pixels of the viewport and places them; widgets of
    // items still within the overscan stay bound.
    void layoutWidgets(double reach);
    void fillOverscan();
    void releaseWidgets();
    double itemsTop() const { return margins_.top(); }
    double lineTop(int line) const;
    double maxScroll() const;
    void applyScroll(double y);
    void settle();

    LazyListDelegate* delegate_ = nullptr;
    double estimate_ = 44;
    double spacing_ = 0;
    double columnSpacing_ = 0;
    QMargins margins_;
    int fixedColumns_ = 1;
    double minColumnWidth_ = 0;
    double overscan_ = 300;
    bool stick_ = false;
    bool itemNavigation_ = false;

    int count_ = 0;
    int columns_ = 1;
    double columnWidth_ = 0;
    double measuredWidth_ = -1;
    std::vector<double> itemHeights_;  // < 0: not measured
    std::vector<char> lineMeasured_;
    HeightTree lines_;  // line height + spacing
    double scroll_ = 0;
    bool pinned_ = false;
    bool syncing_ = false;
    int hovered_ = -1;
    int current_ = -1;
    int measureCalls_ = 0;
    bool overscanDue_ = false;  // the overscan has not been measured and built since the last settle
    bool overscanPosted_ = false;

    std::unordered_map<int, QWidget*> bound_;
    std::vector<QWidget*> pool_;
};

}  // namespace corvane

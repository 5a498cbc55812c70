/*
 * Lays out a bar of wrapping leading items and a trailing group held at the right edge.
 * `FilterBarGeometry::place` does the arithmetic on plain sizes, and `placements` feeds it the
 * items that are not empty and maps the rectangles back to them. The size hint, the height for a
 * width and the final geometry all go through `placements`, so the height reported for a width is
 * the one that `setGeometry` fills.
 */
#include "Corvane/Views/Components/FilterBarLayout.h"

#include <QWidget>
#include <QWidgetItem>
#include <algorithm>
#include <cmath>

namespace corvane {

namespace FilterBarGeometry {

std::vector<QRectF> place(const std::vector<QSizeF>& leading, const std::vector<QSizeF>& trailing,
                          std::optional<double> width, double spacing, double lineSpacing) {
    std::vector<QRectF> out;
    double x = 0, y = 0, lineHeight = 0;
    std::vector<size_t> line;  // indexes of the current line, for vertical centring
    // Centres the line's items once its height is known: an item 20 high in a line of 28 moves
    // down by 4. It reads `y` and `lineHeight`, so it must run before either is changed for the
    // next line.
    auto closeLine = [&] {
        for (size_t i : line) out[i].moveTop(y + (lineHeight - out[i].height()) / 2);
        line.clear();
    };
    for (const QSizeF& s : leading) {
        // `x` already includes the spacing after the previous item. With width 200, spacing 8 and
        // items of 90, 90 and 50, the second ends at 188 and stays, while the third would end at
        // 246 and wraps. The `x > 0` test keeps an item wider than the bar from leaving an empty
        // line above it.
        if (width && x > 0 && x + s.width() > *width) {
            closeLine();
            y += lineHeight + lineSpacing;
            x = 0;
            lineHeight = 0;
        }
        out.emplace_back(QPointF(x, y), s);
        line.push_back(out.size() - 1);
        x += s.width() + spacing;
        lineHeight = std::max(lineHeight, s.height());
    }
    double groupWidth = 0, groupHeight = 0;
    for (const QSizeF& s : trailing) {
        groupWidth += s.width();
        groupHeight = std::max(groupHeight, s.height());
    }
    if (!trailing.empty()) groupWidth += spacing * double(trailing.size() - 1);
    const double usedOnLine = x > 0 ? x - spacing : 0;
    double start;
    if (!width) {
        start = usedOnLine > 0 ? usedOnLine + 2 * spacing : 0;
    } else if (usedOnLine == 0 || usedOnLine + 2 * spacing + groupWidth <= *width) {
        start = *width - groupWidth;
    } else {
        closeLine();
        y += lineHeight + lineSpacing;
        lineHeight = 0;
        start = *width - groupWidth;
    }
    // The last leading line is still open if the group joined it, so both are centred on the
    // taller of the two.
    lineHeight = std::max(lineHeight, groupHeight);
    for (const QSizeF& s : trailing) {
        out.emplace_back(QPointF(start, y), s);
        line.push_back(out.size() - 1);
        start += s.width() + spacing;
    }
    closeLine();
    return out;
}

// Measured from the origin, so an empty list gives a size of zero.
QSizeF bounds(const std::vector<QRectF>& rects) {
    double w = 0, h = 0;
    for (const QRectF& r : rects) {
        w = std::max(w, r.right());
        h = std::max(h, r.bottom());
    }
    return {w, h};
}

}  // namespace FilterBarGeometry

FilterBarLayout::FilterBarLayout(double spacing, double lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FilterBarLayout::~FilterBarLayout() {
    // The layout owns its items; deleting a `QWidgetItem` leaves its widget alone.
    for (const Item& i : items_) delete i.item;
}

void FilterBarLayout::addTrailingWidget(QWidget* w) {
    // Gives the widget the layout's parent widget, which a layout must do itself when it does not
    // go through `addWidget`.
    addChildWidget(w);
    items_.push_back({new QWidgetItem(w), true});
    invalidate();
}

void FilterBarLayout::addItem(QLayoutItem* item) {
    items_.push_back({item, false});
    invalidate();
}

int FilterBarLayout::count() const { return int(items_.size()); }

QLayoutItem* FilterBarLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[size_t(index)].item : nullptr;
}

QLayoutItem* FilterBarLayout::takeAt(int index) {
    // Null for an index out of range is what ends the usual loops over a layout's items. Otherwise
    // the item now belongs to the caller.
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)].item;
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

std::vector<std::optional<QRectF>> FilterBarLayout::placements(std::optional<double> width) const {
    std::vector<QSizeF> leading, trailing;
    for (const Item& i : items_)
        if (!i.item->isEmpty()) (i.trailing ? trailing : leading).emplace_back(i.item->sizeHint());
    const std::vector<QRectF> rects = FilterBarGeometry::place(leading, trailing, width, spacing_, lineSpacing_);
    // `place` lists the leading run first, then the trailing group.
    std::vector<std::optional<QRectF>> out(items_.size());
    // For items added as leading, trailing, leading, `rects` holds both leading ones first, so the
    // items take rectangles 0, 2 and 1. Both loops must skip the same empty items, or the indexes
    // drift apart; a skipped item keeps `nullopt` and takes no room.
    size_t nextLeading = 0, nextTrailing = leading.size();
    for (size_t k = 0; k < items_.size(); ++k)
        if (!items_[k].item->isEmpty()) out[k] = rects[items_[k].trailing ? nextTrailing++ : nextLeading++];
    return out;
}

namespace {
QSizeF boundsOf(const std::vector<std::optional<QRectF>>& rects) {
    std::vector<QRectF> shown;
    for (const auto& r : rects)
        if (r) shown.push_back(*r);
    return FilterBarGeometry::bounds(shown);
}
}  // namespace

int FilterBarLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    return int(std::ceil(boundsOf(placements(double(width - m.left() - m.right()))).height())) + m.top() + m.bottom();
}

QSize FilterBarLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    // Without a width nothing wraps, so the preferred size is that of a single line.
    const QSizeF s = boundsOf(placements(std::nullopt));
    return QSize(int(std::ceil(s.width())) + m.left() + m.right(), int(std::ceil(s.height())) + m.top() + m.bottom());
}

// Room for the widest and the tallest item is enough, since the others can wrap.
QSize FilterBarLayout::minimumSize() const {
    QSize s;
    for (const Item& i : items_)
        if (!i.item->isEmpty()) s = s.expandedTo(i.item->sizeHint());
    const QMargins m = contentsMargins();
    return s.grownBy(m);
}

void FilterBarLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const auto rects = placements(double(inner.width()));
    // Placements start at the origin and are shifted to the inside of the margins here; items
    // without one keep their old geometry.
    for (size_t k = 0; k < items_.size(); ++k)
        if (rects[k]) items_[k].item->setGeometry(rects[k]->translated(inner.topLeft()).toRect());
}

}  // namespace corvane

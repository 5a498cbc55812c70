/*
 * Sizes and places wrapped children in two steps: childSizes gives the sizes for a width, then
 * measureLines turns them into a height or size hint, or placeLines into rectangles. These steps
 * share the order of laidOut(), so sizes and rectangles must match it index by index. Changes to
 * the item list invalidate the layout so that Qt asks again.
 */
#include "Corvane/Views/Components/WrapLayout.h"

#include <algorithm>
#include <cmath>

namespace corvane {

// Items handed to addItem belong to this layout; QLayout's own destructor does not delete them.
WrapLayout::~WrapLayout() {
    for (QLayoutItem* item : items_) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

QLayoutItem* WrapLayout::itemAt(int index) const { return index >= 0 && index < count() ? items_[size_t(index)] : nullptr; }

// The caller owns the item returned.
QLayoutItem* WrapLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

std::vector<QLayoutItem*> WrapLayout::laidOut() const {
    if (!skipsHidden_) return items_;
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.push_back(item);
    return shown;
}

int WrapLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const double inner = std::max(0, width - m.left() - m.right());
    return int(std::ceil(measureLines(childSizes(inner), inner).height())) + m.top() + m.bottom();
}

QSize WrapLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    const QSizeF s = measureLines(childSizes(std::nullopt), std::nullopt);
    return QSize(int(std::ceil(s.width())) + m.left() + m.right(), int(std::ceil(s.height())) + m.top() + m.bottom());
}

QSize WrapLayout::minimumSize() const {
    QSize s;
    // The largest child in each direction, not the sum: children of 40x20 and 30x25 give 40x25.
    for (QLayoutItem* item : laidOut()) s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRectF bounds(contentsRect());
    const std::vector<QLayoutItem*> items = laidOut();
    const std::vector<QRectF> rects = placeLines(childSizes(bounds.width()), bounds);
    for (size_t i = 0; i < items.size() && i < rects.size(); ++i) items[i]->setGeometry(rects[i].toRect());
}

}  // namespace corvane

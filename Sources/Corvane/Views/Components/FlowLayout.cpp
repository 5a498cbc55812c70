/*
 * Breaks a row of children into lines, either to find the space they need or to give each its
 * rectangle. Both passes follow the same breaking rule and must change together, or the children
 * would not fit the size reported. The size hints they work on are kept until the layout is
 * invalidated.
 */
#include "Corvane/Views/Components/FlowLayout.h"

#include <algorithm>
#include <limits>

namespace corvane {

QSizeF FlowLayout::measure(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing) {
    const double W = width.value_or(std::numeric_limits<double>::infinity());
    if (sizes.empty()) return {std::min(W, 0.0), 0};
    // x is the width used on the line so far, one spacing after its last child included.
    double x = 0, h = 0, H = 0, M = 0;
    for (const QSizeF& s : sizes) {
        if (x > 0 && x + s.width() > W) {
            H += h + spacing;
            h = 0;
            x = 0;
        }
        h = std::max(h, s.height());
        // Three children 40 wide with spacing 10 in a width of 100: x goes 50, 100, then 100 + 40
        // passes 100 and wraps. The widest line is 100 - 10 = 90.
        x += s.width() + spacing;
        M = std::max(M, x - spacing);
    }
    return {std::min(W, M), H + h};
}

std::vector<QRectF> FlowLayout::place(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing) {
    std::vector<QRectF> out;
    out.reserve(sizes.size());
    double x = bounds.left(), y = bounds.top(), h = 0;
    for (const QSizeF& s : sizes) {
        if (x > bounds.left() && x + s.width() > bounds.right()) {
            y += h + spacing;
            x = bounds.left();
            h = 0;
        }
        out.emplace_back(QPointF(x, y), s);
        x += s.width() + spacing;
        h = std::max(h, s.height());
    }
    return out;
}

void FlowLayout::invalidate() {
    cache_.reset();
    WrapLayout::invalidate();
}

std::vector<QSizeF> FlowLayout::childSizes(std::optional<double>) const {
    if (!cache_) {
        ++measures_;
        cache_.emplace();
        for (QLayoutItem* item : items_) cache_->emplace_back(item->isEmpty() ? QSize() : item->sizeHint());
    }
    std::vector<QSizeF> all = *cache_;
    // Children past the cache's end are measured on each call and not stored.
    for (size_t i = all.size(); i < items_.size(); ++i) all.emplace_back(items_[i]->isEmpty() ? QSize() : items_[i]->sizeHint());
    return all;
}

}  // namespace corvane

#include "Corvane/Views/Components/FlowRow.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {
namespace FlowGeometry {

QSizeF measure(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing) {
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
        x += s.width() + spacing;
        M = std::max(M, x - spacing);
    }
    return {std::min(W, M), H + h};
}

std::vector<QRectF> place(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing) {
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

}  // namespace FlowGeometry

FlowRow::FlowRow(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) { setContentsMargins(0, 0, 0, 0); }

FlowRow::~FlowRow() {
    for (QLayoutItem* item : items_) delete item;
}

void FlowRow::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}
int FlowRow::count() const { return int(items_.size()); }
QLayoutItem* FlowRow::itemAt(int index) const { return index >= 0 && index < count() ? items_[size_t(index)] : nullptr; }
QLayoutItem* FlowRow::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

void FlowRow::invalidate() {
    cache_.reset();
    QLayout::invalidate();
}

const std::vector<QSizeF>& FlowRow::sizes() const {
    if (!cache_) {
        ++measures_;
        cache_.emplace();
        for (QLayoutItem* item : items_) cache_->emplace_back(item->isEmpty() ? QSize() : item->sizeHint());
    }
    return *cache_;
}

// The layout's margins lie around the lines: the children wrap within the width less the side margins.
int FlowRow::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const double inner = std::max(0, width - m.left() - m.right());
    return int(std::ceil(FlowGeometry::measure(sizes(), inner, spacing_).height())) + m.top() + m.bottom();
}

QSize FlowRow::sizeHint() const {
    const QMargins m = contentsMargins();
    const QSizeF s = FlowGeometry::measure(sizes(), std::nullopt, spacing_);
    return QSize(int(std::ceil(s.width())) + m.left() + m.right(), int(std::ceil(s.height())) + m.top() + m.bottom());
}

QSize FlowRow::minimumSize() const {
    QSize s;
    for (QLayoutItem* item : items_) s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    std::vector<QSizeF> all = sizes();
    for (size_t i = all.size(); i < items_.size(); ++i) all.emplace_back(items_[i]->isEmpty() ? QSize() : items_[i]->sizeHint());
    const std::vector<QRectF> rects = FlowGeometry::place(all, QRectF(contentsRect()), spacing_);
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->setGeometry(rects[i].toRect());
}

}  // namespace corvane

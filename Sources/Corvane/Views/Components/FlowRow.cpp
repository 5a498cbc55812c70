#include "Corvane/Views/Components/FlowRow.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {
namespace FlowGeometry {
namespace {

// Line index of every child, by the breaking rule: a child opens a new line when the line already has
// width and spacing + width so far + its own width exceed the offered width.
std::vector<int> lines(const std::vector<QSizeF>& sizes, double width, double spacing) {
    std::vector<int> line(sizes.size());
    double x = 0;
    int current = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        double w = sizes[i].width();
        if (x > 0 && spacing + x + w > width) {
            ++current;
            x = 0;
        }
        double gap = x > 0 ? spacing : 0;
        x += gap + w;
        line[i] = current;
    }
    return line;
}

}  // namespace

QSizeF measure(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing, double lineSpacing) {
    if (sizes.empty()) return {width.value_or(0), 0};
    double W = width.value_or(std::numeric_limits<double>::infinity());
    std::vector<int> line = lines(sizes, W, spacing);
    int count = line.back() + 1;
    std::vector<double> heights(count, 0), widths(count, 0);
    for (size_t i = 0; i < sizes.size(); ++i) {
        int l = line[i];
        heights[l] = std::max(heights[l], sizes[i].height());
        widths[l] += (widths[l] > 0 ? spacing : 0) + sizes[i].width();
    }
    double h = 0;
    for (int l = 0; l < count; ++l) h += heights[l] + (l > 0 ? lineSpacing : 0);
    double w = width ? *width : *std::max_element(widths.begin(), widths.end());
    return {w, h};
}

std::vector<QRectF> place(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing, double lineSpacing) {
    std::vector<QRectF> out(sizes.size());
    if (sizes.empty()) return out;
    std::vector<int> line = lines(sizes, bounds.width(), spacing);
    double y = bounds.top();
    size_t i = 0;
    while (i < sizes.size()) {
        size_t end = i;
        double H = 0;
        while (end < sizes.size() && line[end] == line[i]) H = std::max(H, sizes[end++].height());
        double x = bounds.left();
        for (size_t k = i; k < end; ++k) {
            out[k] = QRectF(QPointF(x, y + (H - sizes[k].height()) / 2), sizes[k]);
            x += sizes[k].width() + spacing;
        }
        y += H + lineSpacing;
        i = end;
    }
    return out;
}

}  // namespace FlowGeometry

FlowRow::FlowRow(double spacing, double lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowRow::~FlowRow() {
    for (QLayoutItem* item : items_) delete item;
}

void FlowRow::addItem(QLayoutItem* item) { items_.push_back(item); }
int FlowRow::count() const { return int(items_.size()); }
QLayoutItem* FlowRow::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}
QLayoutItem* FlowRow::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<QSizeF> FlowRow::childSizes() const {
    std::vector<QSizeF> sizes;
    for (QLayoutItem* item : items_) sizes.emplace_back(item->isEmpty() ? QSize() : item->sizeHint());
    return sizes;
}

int FlowRow::heightForWidth(int width) const {
    return int(std::ceil(FlowGeometry::measure(childSizes(), double(width), spacing_, lineSpacing_).height()));
}

QSize FlowRow::sizeHint() const {
    QSizeF s = FlowGeometry::measure(childSizes(), std::nullopt, spacing_, lineSpacing_);
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

QSize FlowRow::minimumSize() const {
    QSize s;
    for (QLayoutItem* item : items_) s = s.expandedTo(item->minimumSize());
    return s;
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    std::vector<QRectF> rects = FlowGeometry::place(childSizes(), QRectF(rect), spacing_, lineSpacing_);
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->setGeometry(rects[i].toRect());
}

}  // namespace corvane

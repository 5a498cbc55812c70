/*
 * Lays items out row by row in equal columns. Measuring and placing share one routine, so the
 * height reported for a width matches the height used when the geometry is set.
 */
#include "Corvane/Views/Components/AdaptiveGrid.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace corvane {

int AdaptiveGridGeometry::columns(double width, double minColumn, double spacing) {
    // Keeps the division below away from a zero or negative divisor.
    if (minColumn + spacing <= 0) return 1;
    // n columns have only n - 1 gaps, hence the spacing added to the width: 500 with minimum 200
    // and spacing 10 gives 510 / 210, so 2.
    return std::max(1, int(std::floor((width + spacing) / (minColumn + spacing))));
}

AdaptiveGrid::AdaptiveGrid(double minColumn, double spacing, QWidget* parent)
    : QLayout(parent), minColumn_(minColumn), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGrid::~AdaptiveGrid() {
    // The layout owns its items until takeAt hands one to the caller.
    for (QLayoutItem* item : items_) delete item;
}

void AdaptiveGrid::addItem(QLayoutItem* item) { items_.push_back(item); }
int AdaptiveGrid::count() const { return int(items_.size()); }
QLayoutItem* AdaptiveGrid::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}
QLayoutItem* AdaptiveGrid::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int AdaptiveGrid::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize AdaptiveGrid::sizeHint() const { return QSize(int(minColumn_), heightForWidth(int(minColumn_))); }
QSize AdaptiveGrid::minimumSize() const { return QSize(int(minColumn_), 0); }

void AdaptiveGrid::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGrid::arrange(const QRect& rect, bool apply) const {
    std::vector<QLayoutItem*> shown;
    // Empty items, such as those of hidden widgets, take no cell, so the rest close up.
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.push_back(item);
    if (shown.empty()) return 0;
    const int cols = AdaptiveGridGeometry::columns(rect.width(), minColumn_, spacing_);
    const double colW = (rect.width() - spacing_ * (cols - 1)) / cols;
    double y = rect.top();
    for (size_t start = 0; start < shown.size(); start += size_t(cols)) {
        const size_t end = std::min(shown.size(), start + size_t(cols));
        int rowH = 0;
        for (size_t i = start; i < end; ++i) {
            QLayoutItem* item = shown[i];
            const int h = item->hasHeightForWidth() ? item->heightForWidth(int(colW)) : item->sizeHint().height();
            rowH = std::max(rowH, h);
        }
        if (apply)
            for (size_t i = start; i < end; ++i) {
                const double x = rect.left() + double(i - start) * (colW + spacing_);
                // Both edges are rounded and then subtracted, so fractions do not add up: width
                // 321 in three columns with spacing 10 gives widths 100, 101 and 100, the last
                // ending exactly at 321.
                shown[i]->setGeometry(QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(x + colW)) - int(std::lround(x)), rowH));
            }
        y += rowH + spacing_;
    }
    // Removes the gap added after the last row.
    return int(std::lround(y - spacing_ - rect.top()));
}

}  // namespace corvane

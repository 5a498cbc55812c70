#include "Corvane/Views/Components/FlowRow.h"

#include <algorithm>
#include <limits>

namespace corvane {

namespace {
// The children's indexes, line by line: a child starts a new line when the line holds something and the
// child, after its gap, would pass `W`. A zero-width child at the start of a line leaves the line empty,
// so the next child gets no gap before it.
std::vector<std::vector<size_t>> lines(const std::vector<QSizeF>& sizes, double W, double spacing) {
    std::vector<std::vector<size_t>> out;
    double x = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const double w = sizes[i].width();
        if (out.empty() || (x > 0 && spacing + x + w > W)) {
            out.emplace_back();
            x = 0;
        }
        x += (x > 0 ? spacing : 0) + w;
        out.back().push_back(i);
    }
    return out;
}

double lineHeight(const std::vector<QSizeF>& sizes, const std::vector<size_t>& line) {
    double H = 0;
    for (size_t i : line) H = std::max(H, sizes[i].height());
    return H;
}
}  // namespace

FlowRow::FlowRow(double spacing, double lineSpacing, QWidget* parent)
    : WrapLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    skipsHidden_ = true;
}

QSizeF FlowRow::measure(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing, double lineSpacing) {
    const double W = width.value_or(std::numeric_limits<double>::infinity());
    double height = 0, widest = 0;
    const auto all = lines(sizes, W, spacing);
    for (size_t n = 0; n < all.size(); ++n) {
        height += lineHeight(sizes, all[n]) + (n > 0 ? lineSpacing : 0);
        double x = 0;
        for (size_t i : all[n]) x += (x > 0 ? spacing : 0) + sizes[i].width();
        widest = std::max(widest, x);
    }
    return {width ? *width : widest, height};
}

std::vector<QRectF> FlowRow::place(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing, double lineSpacing) {
    std::vector<QRectF> out(sizes.size());
    double y = bounds.top();
    for (const auto& line : lines(sizes, bounds.width(), spacing)) {
        const double H = lineHeight(sizes, line);
        double x = 0;  // as in breaking, so the lines placed are the lines measured
        for (size_t i : line) {
            x += x > 0 ? spacing : 0;
            out[i] = QRectF(QPointF(bounds.left() + x, y + (H - sizes[i].height()) / 2), sizes[i]);
            x += sizes[i].width();
        }
        y += H + lineSpacing;
    }
    return out;
}

std::vector<QSizeF> FlowRow::childSizes(std::optional<double> width) const {
    std::vector<QSizeF> sizes;
    for (QLayoutItem* item : laidOut()) {
        const QSize hint = item->sizeHint();
        int w = hint.width();
        if (width && w > *width) w = std::max(item->minimumSize().width(), int(*width));
        sizes.emplace_back(w, item->hasHeightForWidth() ? item->heightForWidth(w) : hint.height());
    }
    return sizes;
}

}  // namespace corvane

#pragma once
// The row of chips, pills and labels that must wrap in narrow windows: children left to right, `spacing`
// between neighbours, a new line `lineSpacing` below when the next child does not fit, each line
// left-aligned and its children centred vertically in it. The first child of a line never breaks, so
// a child wider than the row sits alone and sticks out. The row takes all the width it is offered;
// offered none, it is as wide as its widest line. Hidden children take no room. The layout's margins
// lie around the lines. No cache: every pass measures the children afresh, so keep it to a handful.

#include "Corvane/Views/Components/WrapLayout.h"

namespace corvane {

class FlowRow final : public WrapLayout {
public:
    FlowRow(double spacing, double lineSpacing, QWidget* parent = nullptr);

    // The row's size for children of `sizes` offered `width` (none: no particular width, one line).
    static QSizeF measure(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing, double lineSpacing);
    // Each child's rectangle inside `bounds`, wrapped at the bounds' width.
    static std::vector<QRectF> place(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing,
                                     double lineSpacing);

protected:
    // A child offered a width narrower than its ideal one takes that width where it can shrink (a
    // wrapping label grows taller), else keeps its own.
    std::vector<QSizeF> childSizes(std::optional<double> width) const override;
    QSizeF measureLines(const std::vector<QSizeF>& sizes, std::optional<double> width) const override {
        return measure(sizes, width, spacing_, lineSpacing_);
    }
    std::vector<QRectF> placeLines(const std::vector<QSizeF>& sizes, const QRectF& bounds) const override {
        return place(sizes, bounds, spacing_, lineSpacing_);
    }

private:
    double spacing_;
    double lineSpacing_;
};

}  // namespace corvane

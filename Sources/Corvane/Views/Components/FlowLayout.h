#pragma once
// A row that places its children left to right at their ideal sizes and starts a new line below
// whenever the next child would overflow the width, like words in a paragraph. One spacing serves
// between neighbours and between lines; a line always takes at least one child (even one wider than
// the row), children of a line share their top edge and lines are left-aligned. The row is as wide as
// its widest line, never wider than the width offered. Used by the dashboard hero's figure pills and
// the tray panel's agent chips; `FlowRow` is the row of chips and pills that centres them in a line.

#include "Corvane/Views/Components/WrapLayout.h"

namespace corvane {

// The layout form. Each child is measured (its size hint) once per change of the children, not once
// per layout pass; a child the cache does not know yet is measured when it is placed.
class FlowLayout final : public WrapLayout {
public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr) : WrapLayout(parent), spacing_(spacing) {}

    // The row's size for children of `sizes` offered `width` (none: no particular width, one line).
    static QSizeF measure(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing);
    // Each child's rectangle inside `bounds`, lines starting at its top-left corner.
    static std::vector<QRectF> place(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing);

    void invalidate() override;
    // How many times the children were measured since the row was made.
    int measureCount() const { return measures_; }

protected:
    std::vector<QSizeF> childSizes(std::optional<double> width) const override;
    QSizeF measureLines(const std::vector<QSizeF>& sizes, std::optional<double> width) const override {
        return measure(sizes, width, spacing_);
    }
    std::vector<QRectF> placeLines(const std::vector<QSizeF>& sizes, const QRectF& bounds) const override {
        return place(sizes, bounds, spacing_);
    }

private:
    double spacing_;
    mutable std::optional<std::vector<QSizeF>> cache_;
    mutable int measures_ = 0;
};

}  // namespace corvane

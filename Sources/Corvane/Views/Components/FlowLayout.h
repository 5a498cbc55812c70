#pragma once
// A row that places its children left to right at their ideal sizes and starts a new line below
// whenever the next child would overflow the width, like words in a paragraph. One spacing serves
// between neighbours and between lines; a line always takes at least one child (even one wider than
// the row), children of a line share their top edge and lines are left-aligned. The layout form keeps
// its contents margins around the lines. For a handful of pills and chips, not for lists.

#include <QLayout>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace corvane {

namespace FlowGeometry {
// The row's size for children of `sizes` offered `width` (none: no particular width, one line): as
// wide as its widest line, never wider than the width offered.
QSizeF measure(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing);
// Each child's rectangle inside `bounds`, lines starting at its top-left corner.
std::vector<QRectF> place(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing);
}  // namespace FlowGeometry

// The layout form. Each child is measured (its size hint) once per change of the children, not once
// per layout pass; a child the cache does not know yet is measured when it is placed.
class FlowRow final : public QLayout {
public:
    explicit FlowRow(double spacing, QWidget* parent = nullptr);
    ~FlowRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

    // How many times the children were measured since the row was made.
    int measureCount() const { return measures_; }

private:
    const std::vector<QSizeF>& sizes() const;
    std::vector<QLayoutItem*> items_;
    double spacing_;
    mutable std::optional<std::vector<QSizeF>> cache_;
    mutable int measures_ = 0;
};

}  // namespace corvane

#pragma once
// A row that places its children left to right and wraps them onto further lines, each line
// left-aligned with its children centred vertically. For a handful of chips and pills, not for lists.

#include <QLayout>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace corvane {

namespace FlowGeometry {
// The row's size for children of `sizes` offered `width` (none: no particular width, one line).
QSizeF measure(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing, double lineSpacing);
// Each child's rectangle inside `bounds`.
std::vector<QRectF> place(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing,
                          double lineSpacing);
}  // namespace FlowGeometry

// The layout form: children are measured at their size hints; the row's height follows its width.
class FlowRow final : public QLayout {
public:
    FlowRow(double spacing, double lineSpacing, QWidget* parent = nullptr);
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

private:
    std::vector<QSizeF> childSizes() const;
    std::vector<QLayoutItem*> items_;
    double spacing_, lineSpacing_;
};

}  // namespace corvane

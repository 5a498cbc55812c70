#pragma once
// A grid of as many equal columns as fit, each at least `minColumn` wide: columns =
// floor((width + spacing) / (minColumn + spacing)), at least one. The cards of one row share the row's
// height (the tallest card's height for the column width), so neighbours line up; rows are `spacing`
// apart. For a few dozen cards made up front (limit cards, agent tiles), not for long lists.

#include <QLayout>
#include <vector>

namespace corvane {

namespace AdaptiveGridGeometry {
int columns(double width, double minColumn, double spacing);
}  // namespace AdaptiveGridGeometry

class AdaptiveGrid final : public QLayout {
public:
    AdaptiveGrid(double minColumn, double spacing, QWidget* parent = nullptr);
    ~AdaptiveGrid() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (only measures when `apply` is false); the height used.
    int arrange(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> items_;
    double minColumn_, spacing_;
};

}  // namespace corvane

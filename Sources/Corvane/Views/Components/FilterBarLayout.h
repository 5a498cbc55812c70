#pragma once
// The wrapping row of a filter bar: leading controls left to right, wrapping like words, and a
// trailing group kept flush right on the last line when it fits there, else on a line of its own.
// Used by the dashboard's filter bar and the session's Artifacts tab.

#include <QLayout>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace corvane {

// The bar's geometry: leading items wrap left to right; the trailing group stays on the last line,
// flush right, when it fits there with at least twice the spacing before it, else takes a line of its
// own (flush right, starting left of the bar when wider than it). Items of a line are centred on it.
namespace FilterBarGeometry {
std::vector<QRectF> place(const std::vector<QSizeF>& leading, const std::vector<QSizeF>& trailing,
                          std::optional<double> width, double spacing, double lineSpacing);
QSizeF bounds(const std::vector<QRectF>& rects);
}  // namespace FilterBarGeometry

// The layout form. Hidden children take no place; children keep their ideal sizes.
class FilterBarLayout final : public QLayout {
public:
    FilterBarLayout(double spacing, double lineSpacing, QWidget* parent = nullptr);
    ~FilterBarLayout() override;

    // Adds a child to the trailing group instead of the leading run.
    void addTrailingWidget(QWidget* w);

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
    struct Item {
        QLayoutItem* item;
        bool trailing;
    };
    // The shown children's rectangles in `items_` order (none for a hidden child), in a bar of `width`
    // starting at the origin.
    std::vector<std::optional<QRectF>> placements(std::optional<double> width) const;
    std::vector<Item> items_;
    double spacing_, lineSpacing_;
};

}  // namespace corvane

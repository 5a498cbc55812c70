#pragma once
// What the wrapping layouts share: they own their items, lay them out within their contents margins,
// take their height from the width they are given, and leave the wrapping rule to the layout itself
// (the children's sizes for a width, the size of the lines and each child's rectangle).

#include <QLayout>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace corvane {

class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // The margins lie around the lines: the children wrap within the width less the side margins.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

protected:
    // The items laid out: all of them, or only those not hidden when `skipsHidden`.
    std::vector<QLayoutItem*> laidOut() const;
    // Each laid-out child's size when the row is offered `width` (none: no particular width).
    virtual std::vector<QSizeF> childSizes(std::optional<double> width) const = 0;
    virtual QSizeF measureLines(const std::vector<QSizeF>& sizes, std::optional<double> width) const = 0;
    virtual std::vector<QRectF> placeLines(const std::vector<QSizeF>& sizes, const QRectF& bounds) const = 0;

    std::vector<QLayoutItem*> items_;
    bool skipsHidden_ = false;
};

}  // namespace corvane

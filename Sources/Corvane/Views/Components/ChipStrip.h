#pragma once
// A wrapping row of small read-only chips with a tip per chip, drawn as one widget with its own hover:
// there is no child widget per chip, so a grid of cards with a strip each stays cheap.

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Metrics.h"

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// A chip's face, padding and corner, and its shares of the tint or inset colour at rest and hovered.
struct ChipStripStyle {
    double label = Metrics::Type::footnote;
    double icon = Metrics::Icon::tag;
    double padX = 7;
    double padY = 3.5;
    double radius = Metrics::Radius::tag;
    double filledShare = 0.17, filledHoverShare = 0.24;
    double insetShare = 0.85, insetHoverShare = 1.0;
};

class ChipStrip final : public QWidget {
public:
    struct Item {
        std::optional<std::string> icon;
        QString text;
        std::optional<QColor> tint;
        bool filled = false;
        bool mono = false;
        std::optional<QString> help;
        bool operator==(const Item&) const = default;
    };

    ChipStrip(std::vector<Item> items, double spacing = 6, double lineSpacing = 6, QWidget* parent = nullptr,
              ChipStripStyle style = {});
    void setItems(std::vector<Item> items);

    static QSizeF size(const Item& item, const ChipStripStyle& style = {});
    // Chips wrapped for a width; shared by sizing, drawing and hover.
    std::vector<QRectF> layout(double width) const;
    // The chip under a point for the last laid-out width (no margin around chips), or none.
    std::optional<int> hit(QPointF pos) const;
    std::optional<int> hovered() const { return hovered_; }
    // Draws every chip of the strip into `rect` (what paintEvent does; the card grid calls it directly).
    static void paintItems(QPainter& p, const QRectF& rect, const std::vector<Item>& items,
                           const std::vector<QRectF>& rects, const AgentTheme& theme, Appearance appearance,
                           std::optional<int> hovered = std::nullopt, const ChipStripStyle& style = {});

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    void setHovered(std::optional<int> index);
    std::vector<Item> items_;
    std::vector<QSizeF> sizes_;
    double spacing_, lineSpacing_;
    ChipStripStyle style_;
    std::optional<int> hovered_;
};

}  // namespace corvane

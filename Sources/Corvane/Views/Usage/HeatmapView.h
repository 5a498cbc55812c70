#pragma once
// "Year in agents": the last year as 53 week columns of 7 weekday cells, each shaded by the time
// agents were active that day; pointing at a day shows its figures in the title row.

#include <optional>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Usage/CanvasCard.h"
#include "Ludrel/Usage/UsageEngine.h"

namespace corvane {

class HeatmapView final : public CanvasCard {
public:
    static constexpr int columns = 53;

    // The drawing's sizes for a canvas `width` points wide.
    struct Geometry {
        double pitch = 0, cell = 0, radius = 0, height = 0;
        static Geometry forWidth(double width);
    };

    explicit HeatmapView(QWidget* parent = nullptr);
    void setGrid(const ludrel::UsageEngine::HeatGrid& grid);

    // The cell under a point of a canvas `width` points wide; none past today or outside the grid.
    static std::optional<int> hit(QPointF pos, double width, int64_t todayIndex);
    // A day's shade: the accent at 0.18 + 0.82 × √(v / max), or the empty colour below 1 second.
    static QColor color(int64_t value, int64_t maxValue, const AgentTheme& theme, Appearance appearance);

    void pointAt(std::optional<QPointF> canvasPos) override;
    std::optional<int> hovered() const { return hover_; }
    // The pointed-at day's read-out, or none.
    std::optional<QString> hoverText() const;
    QString summary() const;

protected:
    double canvasHeightFor(double width) const override { return Geometry::forWidth(width).height; }
    double below() const override;
    QString caption() const override { return hoverText().value_or(summary()); }
    void paintCanvas(QPainter& p, const QRectF& canvas, const AgentTheme& t, Appearance a) override;

private:
    ludrel::UsageEngine::HeatGrid grid_;
    std::optional<int> hover_;
};

}  // namespace corvane

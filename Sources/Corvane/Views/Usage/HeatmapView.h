#pragma once
// "Year in agents": the last year as 53 week columns of 7 weekday cells, each shaded by the time
// agents were active that day; pointing at a day shows its figures in the title row.

#include <QWidget>
#include <optional>

#include "Corvane/Theme/AgentTheme.h"
#include "Ludrel/Usage/UsageEngine.h"

namespace corvane {

class SectionHeader;

class HeatmapView final : public QWidget {
public:
    static constexpr int columns = 53;
    static constexpr double gap = 10;  // between the title row, the canvas and the legend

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

    // The pointer at a point of the canvas (none: it left).
    void pointAt(std::optional<QPointF> canvasPos);
    std::optional<int> hovered() const { return hover_; }
    // The pointed-at day's read-out, or none.
    std::optional<QString> hoverText() const;
    QString summary() const;
    QRectF canvasRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void syncHeader();

    SectionHeader* header_;
    ludrel::UsageEngine::HeatGrid grid_;
    std::optional<int> hover_;
};

}  // namespace corvane

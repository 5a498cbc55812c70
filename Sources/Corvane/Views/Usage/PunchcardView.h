#pragma once
// "When you work with agents": prompts (and busy quarter hours) by weekday and hour as seven rows of
// 24 dots whose size and strength follow the count; pointing at a dot shows its count in the title row.

#include <QStringList>
#include <optional>
#include <utility>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Usage/CanvasCard.h"
#include "Ludrel/Usage/UsageEngine.h"

namespace corvane {

class PunchcardView final : public CanvasCard {
public:
    static constexpr double labelColumn = 34;

    // The dot pitch for a canvas `width` points wide (at least 8 points), and the canvas height.
    static double pitch(double width);
    static double canvasHeight(double width) { return 7 * pitch(width) + 20; }
    // A dot's diameter and fill opacity for a count against the maximum.
    static double diameter(int64_t value, int64_t maximum, double pitch);
    static double opacity(int64_t value, int64_t maximum);
    // The largest count, 1 when below 2.
    static int64_t maximum(const ludrel::UsageEngine::Punch& grid);
    // The (weekday row, hour) under a point of the canvas; none in the label column or outside.
    static std::optional<std::pair<int, int>> hit(QPointF pos, double width);
    // "Tue 09:00 · 3 prompts".
    static QString readOut(const QString& weekday, int hour, int64_t count);

    explicit PunchcardView(QWidget* parent = nullptr);
    void setGrid(const ludrel::UsageEngine::Punch& grid);

    void pointAt(std::optional<QPointF> canvasPos) override;
    std::optional<std::pair<int, int>> hovered() const { return hover_; }
    std::optional<QString> hoverText() const;

protected:
    double canvasHeightFor(double width) const override { return canvasHeight(width); }
    QString caption() const override { return hoverText().value_or(QStringLiteral("prompts by hour")); }
    void paintCanvas(QPainter& p, const QRectF& canvas, const AgentTheme& t, Appearance a) override;

private:
    ludrel::UsageEngine::Punch grid_{};
    std::optional<std::pair<int, int>> hover_;
    QStringList weekdays_;
};

}  // namespace corvane

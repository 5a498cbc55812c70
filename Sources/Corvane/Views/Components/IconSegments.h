#pragma once
// A segmented control of symbols: one selected segment among a few.

#include <QVariant>
#include <QWidget>
#include <vector>

#include "CorvaneTheme/Metrics.h"

namespace corvane {

// The sizes of icon segments: fixed segments inside a chip background; the selected one is filled in
// the theme's accent with its symbol in the on-accent colour, the others' symbols are muted.
struct IconSegmentsStyle {
    double inset = 3;  // between the background's edge and the segments
    double segmentWidth = 32;
    double segmentHeight = 26;
    double gap = 2;
    double radius = Metrics::Radius::wash;  // of the selected segment
    double symbolSize = 12.5;
};

class IconSegments final : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QVariant value;
        std::string symbol;
        QString help;
    };
    IconSegments(std::vector<Option> options, QVariant selection, QWidget* parent = nullptr,
                 IconSegmentsStyle style = {});
    void setSelection(const QVariant& value);
    QVariant selection() const { return selection_; }
    QRectF segmentRect(int index) const;
    int segmentAt(QPointF pos) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void selected(const QVariant& value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool event(QEvent*) override;

private:
    std::vector<Option> options_;
    QVariant selection_;
    IconSegmentsStyle style_;
    int hovered_ = -1;
};

}  // namespace corvane

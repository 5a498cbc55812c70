#pragma once
// A slider over whole steps from `minimum` to `maximum`: a track filled with the theme's accent up to
// a round knob. Pressing or dragging moves the knob to the nearest step, as do the arrow keys (one
// step), Page Up/Down (two) and Home/End; each move to another step emits `chosen` with it. `setValue`
// follows the caller's value without emitting.

#include <QWidget>

namespace corvane {

class StepSlider final : public QWidget {
    Q_OBJECT
public:
    StepSlider(int minimum, int maximum, int step, int value, QWidget* parent = nullptr);
    int value() const { return value_; }
    void setValue(int value);
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    int step() const { return step_; }
    // The step nearest to `x` in the widget's coordinates.
    int valueAt(double x) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(int value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    int clamped(int value) const;
    void choose(int value);
    double knobX(int value) const;

    int min_, max_, step_, value_;
    static constexpr double kKnob = 16;
};

}  // namespace corvane

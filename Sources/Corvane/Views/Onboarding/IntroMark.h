#pragma once
// The brand mark of the onboarding: the application's icon with a soft light passing over it in a
// slow loop. The light plays only while somebody can see the mark (AnimationGate: hidden, minimised,
// another screen or less motion stop it); a scripted run shows the icon alone.

#include <QElapsedTimer>
#include <QWidget>
#include <optional>

class QTimer;

namespace corvane {

class AnimationGate;

class IntroMark final : public QWidget {
public:
    // Seconds of one pass of the light, the pause after it included.
    static constexpr double loop = 3.6;
    static constexpr double pass = 1.4;
    // Where the light stands `seconds` into the loop, 0 (before the mark) … 1 (past it); none while
    // it waits for the next pass.
    static std::optional<double> sheenAt(double seconds);

    // `animate` false (a scripted run): the icon alone.
    IntroMark(int size, bool animate, QWidget* parent = nullptr);
    bool animating() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setAnimating(bool on);
    int size_;
    bool animate_;
    QTimer* timer_;
    QElapsedTimer clock_;
    AnimationGate* gate_;
};

}  // namespace corvane

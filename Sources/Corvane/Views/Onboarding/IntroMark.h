#pragma once
// The brand mark of the onboarding: the product mark's painted loop (MarkMotion), in place of the intro
// movie. It moves only while somebody can see it (AnimationGate: hidden, minimised, another screen or
// less motion stop it, and it shows the still application icon); a scripted run shows the icon alone.

#include <QElapsedTimer>
#include <QWidget>

class QTimer;

namespace corvane {

class AnimationGate;

class IntroMark final : public QWidget {
public:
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

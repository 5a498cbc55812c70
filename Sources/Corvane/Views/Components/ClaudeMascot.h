#pragma once
// The Claude Code mascot of the agent's dashboard header: our own small character drawn in 36 frames
// (3.65 s a cycle). Frames are rendered once per (side, display scale) to exactly the pixels shown. It
// plays only while somebody can see it and shows its first frame otherwise.

#include <QImage>
#include <QWidget>
#include <optional>
#include <vector>

class QTimer;

namespace corvane {

class AnimationGate;

namespace MascotFrames {
struct Frames {
    std::vector<QImage> images;
    std::vector<double> keyTimes;  // start of each frame as a fraction of the cycle
    double duration = 0;           // seconds
};
// The frame delays of the drawing, seconds (a delay under 0.02 s counts as 0.1 s).
const std::vector<double>& delays();
// Frames rendered at round(side * scale) pixels, cached per (side, scale).
const Frames* frames(double side, double scale);
size_t cacheSize();
}  // namespace MascotFrames

class ClaudeMascot final : public QWidget {
public:
    explicit ClaudeMascot(double size, QWidget* parent = nullptr);
    bool animating() const { return animating_; }
    int frame() const { return frame_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setAnimating(bool on);
    void advance();
    double size_;
    bool animating_ = false;
    int frame_ = 0;
    QTimer* timer_;
    AnimationGate* gate_;
};

}  // namespace corvane

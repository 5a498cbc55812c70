#pragma once
// The small looping spark of Claude Code, shown by live dots and stat pills for a session that is writing.
// It plays only while somebody can see it (AnimationGate) and shows its first frame otherwise. Every spark
// is listed in a registry the diagnostics read.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <set>
#include <vector>

class QTimer;

namespace corvane {

class AnimationGate;

namespace ClaudeSparkFrames {
// Our own drawing: 8 frames of 128 x 128 pixels, 0.15 s each.
const std::vector<QImage>& frames();
double duration();  // seconds per cycle
}  // namespace ClaudeSparkFrames

class ClaudeSpark final : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeSpark(double size, QWidget* parent = nullptr);
    ~ClaudeSpark() override;

    static QColor color();  // the Claude Code ink, #D97757
    static const std::set<ClaudeSpark*>& all();
    static int running();   // sparks whose animation runs now

    bool animating() const { return animating_; }
    int frame() const { return frame_; }
    // "no window onShow=true animating=false at (0, 0)" or "<window class> '<title>' visible=... ...".
    QString describeForDebug() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setAnimating(bool on);
    double size_;
    bool animating_ = false;
    int frame_ = 0;
    QTimer* timer_;
    AnimationGate* gate_;
};

}  // namespace corvane

/*
 * Draws a small character in 36 frames and plays them in a loop. MascotFrames renders the whole
 * cycle at the first request for a size and display scale and keeps it, so later paints only copy
 * an image. The widget holds just a frame number: the gate's callback starts or stops play, and
 * each timer shot steps the number and arms the next shot with that frame's own delay.
 */
#include "Corvane/Views/Components/ClaudeMascot.h"

#include "CorvaneTheme/HexColor.h"
#include "Corvane/Views/Components/AnimationGate.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>
#include <map>
#include <numbers>

namespace corvane {
namespace {

constexpr int kFrameCount = 36;

// A round, friendly block of a creature that bobs, looks about and blinks; drawn on a 100-unit canvas.
void drawMascot(QPainter& p, int index, double px) {
    p.scale(px / 100.0, px / 100.0);
    double t = index / double(kFrameCount);
    // One full bob per cycle against two full side-to-side looks; both are zero at t = 0, so the
    // last frame leads smoothly back to the first. A positive bob moves the body down, since y
    // grows downwards.
    double bob = std::sin(t * 2 * std::numbers::pi) * 3;
    double look = std::sin(t * 4 * std::numbers::pi) * 3;
    bool blink = index == 14 || index == 15 || index == 30;
    QColor body = hexColor("#D97757");
    QColor dark = hexColor("#3A2A22");
    p.setRenderHint(QPainter::Antialiasing);
    // Shadow on the floor.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QPointF(50, 90), 26 - bob, 4);
    // Legs.
    p.setBrush(body.darker(115));
    // The height shrinks by what the top sinks, so the feet stay on the floor: with bob 3 a leg
    // starts at 73 and is 13 high, ending at 86 as it does with bob 0.
    for (double x : {34.0, 44.0, 56.0, 66.0}) p.drawRoundedRect(QRectF(x - 3.5, 70 + bob, 7, 16 - bob), 3, 3);
    // Body with two little arms.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(20, 28 + bob, 60, 46), 14, 14);
    shape.addRoundedRect(QRectF(11, 46 + bob, 12, 9), 4, 4);
    shape.addRoundedRect(QRectF(77, 46 + bob, 12, 9), 4, 4);
    // The arms overlap the body by 3 units. Under the path's default odd-even rule those overlaps
    // would stay unfilled, so simplified() first merges the three shapes into one outline.
    p.fillPath(shape.simplified(), body);
    // Eyes.
    p.setBrush(dark);
    for (double x : {39.0, 61.0}) {
        if (blink) p.drawRoundedRect(QRectF(x - 4 + look, 48 + bob, 8, 2.2), 1, 1);
        else p.drawEllipse(QPointF(x + look, 49 + bob), 3.6, 4.4);
    }
}

std::map<std::pair<long, long>, MascotFrames::Frames>& cache() {
    static std::map<std::pair<long, long>, MascotFrames::Frames> c;
    return c;
}

}  // namespace

const std::vector<double>& MascotFrames::delays() {
    static const std::vector<double> d = [] {
        std::vector<double> v(kFrameCount);
        double rest = 3.65 - 0.39;
        for (int i = 1; i < kFrameCount; ++i) v[size_t(i)] = 0.07 + 0.11 * (0.5 + 0.5 * std::sin(i * 0.7));
        double sum = 0;
        for (int i = 1; i < kFrameCount; ++i) sum += v[size_t(i)];
        // Scales delays 1 to 35 to add up to 3.26 s, which with the 0.39 s of frame 0 makes a
        // cycle of 3.65 s.
        for (int i = 1; i < kFrameCount; ++i) v[size_t(i)] *= rest / sum;
        v[0] = 0.39;
        for (double& x : v)
            if (x < 0.02) x = 0.1;
        return v;
    }();
    return d;
}

const MascotFrames::Frames* MascotFrames::frames(double side, double scale) {
    // Whole thousandths serve as the key, so tiny floating-point differences do not cause a second
    // rendering.
    auto key = std::make_pair(std::lround(side * 1000), std::lround(scale * 1000));
    auto it = cache().find(key);
    if (it != cache().end()) return &it->second;
    int px = int(std::lround(side * scale));
    if (px <= 0) return nullptr;
    Frames f;
    double total = 0;
    for (double d : delays()) total += d;
    double at = 0;
    for (int i = 0; i < kFrameCount; ++i) {
        QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
        if (img.isNull()) return nullptr;
        img.fill(Qt::transparent);
        QPainter p(&img);
        drawMascot(p, i, px);
        p.end();
        // Set only after drawing: drawMascot() already scales to real pixels, and a painter opened
        // on an image with this ratio would scale a second time.
        img.setDevicePixelRatio(scale);
        f.images.push_back(img);
        // The time before this frame's delay is added, so frame 0 starts at 0 and frame 1 at 0.39
        // / 3.65, about 0.107.
        f.keyTimes.push_back(at / total);
        at += delays()[size_t(i)];
    }
    f.duration = total;
    // Adding entries to a std::map does not move existing ones, so pointers handed out earlier
    // stay valid.
    return &cache().emplace(key, std::move(f)).first->second;
}

size_t MascotFrames::cacheSize() { return cache().size(); }

ClaudeMascot::ClaudeMascot(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { advance(); });
    // Created after the timer, because its callback starts and stops timer_.
    gate_ = new AnimationGate(this, [this](bool open) { setAnimating(open); });
}

QSize ClaudeMascot::sizeHint() const {
    int s = int(std::ceil(size_));
    return QSize(s, s);
}

void ClaudeMascot::setAnimating(bool on) {
    if (on == animating_) return;
    animating_ = on;
    frame_ = 0;  // stopped shows the first frame; resuming starts the cycle again
    // The timer is single-shot because the delays differ from frame to frame; advance() arms it
    // again each time.
    if (on) timer_->start(int(std::lround(MascotFrames::delays()[0] * 1000)));
    else timer_->stop();
    update();
}

void ClaudeMascot::advance() {
    if (!animating_) return;
    frame_ = (frame_ + 1) % kFrameCount;
    timer_->start(int(std::lround(MascotFrames::delays()[size_t(frame_)] * 1000)));
    update();
}

void ClaudeMascot::paintEvent(QPaintEvent*) {
    const MascotFrames::Frames* f = MascotFrames::frames(size_, devicePixelRatioF());
    if (!f || f->images.empty()) return;
    QPainter p(this);
    p.drawImage(QRectF(0, 0, size_, size_), f->images[size_t(frame_) % f->images.size()]);
}

}  // namespace corvane

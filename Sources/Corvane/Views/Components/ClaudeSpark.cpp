/*
 * Plays an eight-frame spark and keeps count of the sparks that exist and those that are running.
 * The images are drawn once, at first use, and shared by all sparks, while each widget has its own
 * timer and frame number. The gate's callback reaches setAnimating(), which together with the
 * destructor keeps the running count in step with animating_. The registry, the counter and the
 * images are plain statics without a lock, so they belong to the GUI thread.
 */
#include "Corvane/Views/Components/ClaudeSpark.h"

#include "CorvaneTheme/HexColor.h"
#include "Corvane/Views/Components/AnimationGate.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>
#include <numbers>

namespace corvane {
namespace {

std::set<ClaudeSpark*>& liveSparks() {
    static std::set<ClaudeSpark*> s;
    return s;
}
int& runningCount() {
    static int n = 0;
    return n;
}

// A many-rayed spark that turns and breathes over eight frames.
QImage drawFrame(int index) {
    QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(64, 64);
    double phase = index / 8.0;
    p.rotate(phase * 45);
    // Ranges from 0.64 in frame 6 to 1.0 in frame 2. The longest ray is then 0.92 * 58, about 53,
    // which stays inside the 64 from centre to edge.
    double breathe = 0.82 + 0.18 * std::sin(phase * 2 * std::numbers::pi);
    QColor ink = ClaudeSpark::color();
    const int rays = 10;
    for (int r = 0; r < rays; ++r) {
        double len = (r % 2 ? 0.62 : 0.92) * 58 * breathe;
        QPainterPath ray;
        ray.moveTo(-5.5, 0);
        // Two curves with control points near the centre narrow the ray from a base 11 wide to a
        // point at -len, which is up.
        ray.quadTo(0, -len * 0.15, 0, -len);
        ray.quadTo(0, -len * 0.15, 5.5, 0);
        ray.closeSubpath();
        p.fillPath(ray, ink);
        // The turns add up, so ten steps of 36 degrees spread the rays around the full circle.
        p.rotate(360.0 / rays);
    }
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(0, 0), 9, 9);
    return img;
}

}  // namespace

const std::vector<QImage>& ClaudeSparkFrames::frames() {
    static const std::vector<QImage> f = [] {
        std::vector<QImage> v;
        for (int i = 0; i < 8; ++i) v.push_back(drawFrame(i));
        return v;
    }();
    return f;
}

double ClaudeSparkFrames::duration() { return std::max(0.1, 0.15 * double(frames().size())); }

QColor ClaudeSpark::color() { return hexColor("#D97757"); }
const std::set<ClaudeSpark*>& ClaudeSpark::all() { return liveSparks(); }
int ClaudeSpark::running() { return runningCount(); }

ClaudeSpark::ClaudeSpark(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    liveSparks().insert(this);
    timer_ = new QTimer(this);
    // Eight frames of 0.15 s make a 1.2 s cycle, which gives 150 ms per tick.
    timer_->setInterval(int(std::lround(ClaudeSparkFrames::duration() * 1000 / double(ClaudeSparkFrames::frames().size()))));
    connect(timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % int(ClaudeSparkFrames::frames().size());
        update();
    });
    gate_ = new AnimationGate(this, [this](bool open) { setAnimating(open); });
}

ClaudeSpark::~ClaudeSpark() {
    // A spark freed while playing must not stay counted.
    if (animating_) --runningCount();
    liveSparks().erase(this);
}

void ClaudeSpark::setAnimating(bool on) {
    bool want = on && ClaudeSparkFrames::frames().size() > 1;
    // Repeated calls with the same state must end here, or runningCount() would be changed twice
    // for one start or stop.
    if (want == animating_) return;
    animating_ = want;
    runningCount() += want ? 1 : -1;
    frame_ = 0;
    if (want) timer_->start();
    else timer_->stop();
    update();
}

QString ClaudeSpark::describeForDebug() const {
    QString head;
    QWidget* w = window();
    // A spark that is itself the top-level widget, or whose window has no native handle yet, is
    // reported as having no window.
    if (!w || w == this || !w->windowHandle()) {
        head = QStringLiteral("no window");
    } else {
        head = QStringLiteral("%1 '%2' visible=%3")
                   .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle(),
                        w->isVisible() ? "true" : "false");
    }
    QPoint origin = w && w != this ? mapTo(w, QPoint(0, 0)) : QPoint(0, 0);
    return QStringLiteral("%1 onShow=%2 animating=%3 at (%4, %5)")
        .arg(head, ScreenVisibility::isActive(this) ? "true" : "false", animating_ ? "true" : "false")
        .arg(origin.x())
        .arg(origin.y());
}

QSize ClaudeSpark::sizeHint() const {
    int s = int(std::ceil(size_));
    return QSize(s, s);
}

void ClaudeSpark::paintEvent(QPaintEvent*) {
    const auto& frames = ClaudeSparkFrames::frames();
    if (frames.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The widget's size is not fixed, so the image goes into the largest centred square: at 20 x
    // 16 the side is 16 and the left offset 2.
    double side = std::min(width(), height());
    QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    p.drawImage(r, frames[size_t(animating_ ? frame_ : 0)]);
}

}  // namespace corvane

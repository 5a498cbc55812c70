#include "Corvane/Views/Components/Backdrop.h"

#include "CorvaneTheme/Contrast.h"
#include "CorvaneTheme/Switches.h"
#include "CorvaneTheme/WorkerPool.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Components/BandedPaint.h"
#include "Corvane/Views/Components/PageTouch.h"
#include "Corvane/Views/Components/Paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QThreadPool>
#include <QVariantAnimation>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace corvane {

std::array<AdaptiveColor, 3> ThemedBackdrop::palette(const AgentTheme& t) {
    const auto& g = t.gradientColors;
    AdaptiveColor p0 = g.empty() ? t.accent : g.front();
    AdaptiveColor p1 = g.size() >= 2 ? g[1] : t.accent2;
    AdaptiveColor p2 = g.empty() ? t.accent2 : g.back();
    return {p0, p1, p2};
}

namespace {
// One soft glow of the backdrop: a palette colour, its centre and radius as shares of the area, and
// its strength at the centre in either appearance.
struct Glow {
    int colour;
    double cx, cy, radius, dark, light;
};
constexpr Glow kGlows[] = {{0, 0.05, 0, 0.62, 0.085, 0.24}, {1, 0.95, 0.45, 0.45, 0.05, 0.14}, {2, 1, 1, 0.6, 0.07, 0.2}};
}  // namespace

std::array<QColor, 3> ThemedBackdrop::glowGrounds(const AgentTheme& t, Appearance a) {
    const auto pal = palette(t);
    std::array<QColor, 3> out;
    for (size_t i = 0; i < 3; ++i) {
        const Glow& g = kGlows[i];
        out[i] = Contrast::over(Paint::alpha(pal[size_t(g.colour)].in(a), a == Appearance::dark ? g.dark : g.light),
                                t.bg.in(a));
    }
    return out;
}

std::vector<QLineF> ThemedBackdrop::gridLines(double w, double h) {
    std::vector<QLineF> out;
    double band = 0.55 * h;
    for (double x = 0; x < w; x += 28) out.emplace_back(x, 0, x, band);
    for (double y = 0; y < band; y += 28) out.emplace_back(0, y, w, y);
    return out;
}

std::vector<QRectF> ThemedBackdrop::dots(double w, double h) {
    std::vector<QRectF> out;
    double band = 0.6 * h;
    if (band <= 9 || w <= 9) return out;
    for (double y = 9; y < band; y += 18)
        for (double x = 9; x < w; x += 18) out.emplace_back(x, y, 1.4, 1.4);
    return out;
}

std::vector<QRectF> ThemedBackdrop::scanlines(double w, double h) {
    std::vector<QRectF> out;
    double band = 0.5 * h;
    if (band <= 0) return out;
    for (double y = 0; y < band; y += 3) out.emplace_back(0, y, w, 1);
    return out;
}

void ThemedBackdrop::paint(QPainter& p, const QRectF& rect, const AgentTheme& t, Appearance a) {
    bool dark = a == Appearance::dark;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect, t.bg.in(a));
    if (!PerfFlags::flatBackdrop()) {
        double w = rect.width(), h = rect.height(), m = std::max(w, h);
        auto pal = palette(t);
        for (const Glow& g : kGlows) {
            if (g.radius * m <= 0) continue;
            QColor c = pal[size_t(g.colour)].in(a);
            QRadialGradient rg(rect.topLeft() + QPointF(g.cx * w, g.cy * h), g.radius * m);
            rg.setColorAt(0, Paint::alpha(c, dark ? g.dark : g.light));
            rg.setColorAt(1, Paint::alpha(c, 0));
            p.fillRect(rect, rg);
        }
        auto shade = [&](double band, double t0) {
            QLinearGradient lg(rect.topLeft(), rect.topLeft() + QPointF(0, std::max(band, 0.001)));
            lg.setColorAt(0, Paint::alpha(t.text.in(a), t0));
            lg.setColorAt(1, Paint::alpha(t.text.in(a), 0));
            return QBrush(lg);
        };
        p.translate(rect.topLeft());
        switch (t.backdrop) {
        case AgentTheme::Backdrop::grid: {
            QPainterPath path;
            for (const QLineF& l : gridLines(w, h)) {
                path.moveTo(l.p1());
                path.lineTo(l.p2());
            }
            p.translate(-rect.topLeft());
            p.strokePath(path.translated(rect.topLeft()), QPen(shade(0.55 * h, dark ? 0.035 : 0.045), 0.5));
            break;
        }
        case AgentTheme::Backdrop::dots: {
            QPainterPath path;
            for (const QRectF& r : dots(w, h)) path.addEllipse(r.translated(rect.topLeft()));
            p.translate(-rect.topLeft());
            p.fillPath(path, shade(0.6 * h, 0.07));
            break;
        }
        case AgentTheme::Backdrop::scanlines: {
            QPainterPath path;
            for (const QRectF& r : scanlines(w, h)) path.addRect(r.translated(rect.topLeft()));
            p.translate(-rect.topLeft());
            p.fillPath(path, shade(0.5 * h, 0.025));
            break;
        }
        default:
            break;
        }
    }
    p.restore();
}

// Pixel memory touched ahead by a PageTouch, handed whole to the first image that fits in it.
class WindowBackdrop::Memory {
public:
    explicit Memory(qsizetype bytes)
        : bytes_(bytes), bits_(static_cast<uchar*>(std::malloc(size_t(bytes)))), touch_(bits_, bits_ ? bytes : 0) {
        touch_.start();
    }
    ~Memory() {
        touch_.finish();
        std::free(bits_);
    }

    // The memory, when it holds `bytes` and nobody took it yet; the taker frees it with std::free.
    uchar* take(qsizetype bytes) {
        touch_.finish();
        if (bytes > bytes_) return nullptr;
        return std::exchange(bits_, nullptr);
    }

private:
    const qsizetype bytes_;
    uchar* bits_;
    PageTouch touch_;
};

// One picture, drawn once by whoever comes first: the worker it was handed to, or the paint that
// needs it before the worker began. The other waits for it or returns.
class WindowBackdrop::Picture {
public:
    Picture(const AgentTheme& theme, Appearance appearance, QSize size, qreal dpr, std::shared_ptr<Memory> memory)
        : theme_(theme), appearance_(appearance), size_(size), dpr_(dpr), memory_(std::move(memory)) {}

    void draw() {
        {
            std::lock_guard lock(mutex_);
            if (taken_) return;
            taken_ = true;
        }
        const QSize pixels(int(std::ceil(size_.width() * dpr_)), int(std::ceil(size_.height() * dpr_)));
        const qsizetype bytesPerLine = qsizetype(pixels.width()) * 4;
        uchar* bits = memory_ ? memory_->take(bytesPerLine * pixels.height()) : nullptr;
        memory_.reset();
        QImage image = bits ? QImage(bits, pixels.width(), pixels.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied,
                                     [](void* b) { std::free(b); }, bits)
                            : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr_);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            ThemedBackdrop::paint(p, QRectF(0, 0, size_.width(), size_.height()), theme_, appearance_);
        }
        {
            std::lock_guard lock(mutex_);
            image_ = std::move(image);
            done_ = true;
        }
        drawn_.notify_all();
    }

    // After this no worker draws the picture: one not begun is never drawn (its image stays empty),
    // one under way is waited for.
    void settle() {
        std::unique_lock lock(mutex_);
        if (!taken_) {
            taken_ = true;
            done_ = true;
            return;
        }
        drawn_.wait(lock, [this] { return done_; });
    }

    const QImage& image() {
        draw();
        std::unique_lock lock(mutex_);
        drawn_.wait(lock, [this] { return done_; });
        return image_;
    }

private:
    const AgentTheme& theme_;  // themes are process-wide
    const Appearance appearance_;
    const QSize size_;
    const qreal dpr_;
    std::shared_ptr<Memory> memory_;
    std::mutex mutex_;
    std::condition_variable drawn_;
    bool taken_ = false;
    bool done_ = false;
    QImage image_;
};

WindowBackdrop::WindowBackdrop(const AgentTheme& theme, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    layers_.push_back({0, &theme, 1.0});
    gate_ = new AnimationGate(this, [this](bool open) {
        if (open) return;
        // Nobody is looking: finish every fade at once.
        for (QVariantAnimation* a : fades_) a->setCurrentTime(a->duration());
    });
}

// Workers read the themes, which outlive every widget but not the process's end: none is left
// drawing once the backdrop is gone.
WindowBackdrop::~WindowBackdrop() {
    for (QVariantAnimation* a : fades_) a->disconnect(this);
    for (const auto& [key, picture] : cache_) picture->settle();
}

void WindowBackdrop::setTheme(const AgentTheme& theme) {
    if (!layers_.empty() && layers_.back().theme->id == theme.id) return;
    int id = (layers_.empty() ? 0 : layers_.back().id) + 1;
    layers_.push_back({id, &theme, 0.0});
    auto finish = [this, id] {
        layers_.erase(std::remove_if(layers_.begin(), layers_.end(), [id](const Layer& l) { return l.id < id; }),
                      layers_.end());
        for (Layer& l : layers_)
            if (l.id == id) l.opacity = 1.0;
        update();
    };
    gate_->refresh();
    if (!gate_->open()) {
        finish();
        return;
    }
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(450);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fades_.push_back(fade);
    connect(fade, &QVariantAnimation::valueChanged, this, [this, id](const QVariant& v) {
        for (Layer& l : layers_)
            if (l.id == id) l.opacity = v.toDouble();
        update();
    });
    connect(fade, &QVariantAnimation::finished, this, [this, fade, finish] {
        fades_.erase(std::remove(fades_.begin(), fades_.end(), fade), fades_.end());
        fade->deleteLater();
        finish();
    });
    fade->start();
}

std::shared_ptr<WindowBackdrop::Picture> WindowBackdrop::picture(const AgentTheme& theme, Appearance a, bool onWorker) {
    const qreal dpr = devicePixelRatioF();
    const QString key = QStringLiteral("%1:%2:%3x%4:%5")
                            .arg(QString::fromStdString(theme.id))
                            .arg(int(a))
                            .arg(width())
                            .arg(height())
                            .arg(dpr);
    for (const auto& [k, pic] : cache_)
        if (k == key) return pic;
    auto pic = std::make_shared<Picture>(theme, a, size(), dpr, std::exchange(reserved_, nullptr));
    // A handful of pictures: the layers of a fade, in both appearances.
    if (cache_.size() >= 6) {
        cache_.front().second->settle();
        cache_.erase(cache_.begin());
    }
    cache_.emplace_back(key, pic);
    if (onWorker) workerPool().start([pic] { pic->draw(); });
    return pic;
}

void WindowBackdrop::reserve(QSize size) {
    const qreal dpr = devicePixelRatioF();
    const qsizetype bytes = qsizetype(std::ceil(size.width() * dpr)) * 4 * qsizetype(std::ceil(size.height() * dpr));
    if (bytes <= 0) return;
    reserved_ = std::make_shared<Memory>(bytes);
}

// The size is known here, before the paint that follows it: the top layer's picture is begun beside
// whatever the window does until then (at the first show, laying out and painting everything else).
void WindowBackdrop::resizeEvent(QResizeEvent*) {
    if (!layers_.empty() && !size().isEmpty()) picture(*layers_.back().theme, appearanceOf(this), true);
}

void WindowBackdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Appearance a = appearanceOf(this);
    // Taken here: the pictures are made and kept on this thread.
    std::vector<std::pair<double, QImage>> shown;
    for (const Layer& l : layers_)
        if (l.opacity > 0) shown.emplace_back(l.opacity, picture(*l.theme, a, false)->image());
    const auto draw = [&shown](QPainter& q) {
        for (const auto& [opacity, image] : shown) {
            q.setOpacity(opacity);
            q.drawImage(0, 0, image);
        }
    };
    // A window's worth of pixels under everything: in bands on the workers where the window paints a
    // raster image.
    BandedPaint bands(p);
    if (bands.add(QRectF(rect()), draw)) bands.run();
    else draw(p);
}

}  // namespace corvane

/*
 * Reads the icon's SVG out of the compiled-in resources and draws it at whatever pixel size is
 * asked for. The bytes are loaded once, on the first call that needs them, and one renderer built
 * from them serves both the icon engine and the direct pixmap calls. The engine holds no state of
 * its own, so a clone is simply a new one.
 */
#include "CorvaneTheme/AppIcon.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

// Outside any namespace: the resource initialiser is a global function of the library.
static void initDesktopResources() { Q_INIT_RESOURCE(desktop); }

namespace corvane::AppIcon {

QByteArray svg() {
    static const QByteArray bytes = [] {
        initDesktopResources();
        QFile f(QStringLiteral(":/desktop/tovarin.svg"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    return bytes;
}

namespace {

QSvgRenderer& renderer() {
    static QSvgRenderer r(svg());
    return r;
}

// Draws each size when it is first asked for, so setting the window icon costs start-up nothing.
class Engine final : public QIconEngine {
public:
    void paint(QPainter* p, const QRect& rect, QIcon::Mode, QIcon::State) override { renderer().render(p, QRectF(rect)); }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        // The drawing is square, so a 48 x 32 request gives a 32 x 32 pixmap.
        return AppIcon::pixmap(std::min(size.width(), size.height()));
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        return AppIcon::pixmap(std::min(size.width(), size.height()), scale);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    }
    QIconEngine* clone() const override { return new Engine; }
    QString key() const override { return QStringLiteral("tovarin"); }
};

}  // namespace

QPixmap pixmap(int side, qreal dpr) {
    if (side <= 0 || dpr <= 0) return {};
    // A side of 22 at a ratio of 1.25 is 27.5, which rounds to 28 device pixels.
    const int px = int(std::lround(side * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is moved from.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer().render(&p, QRectF(0, 0, px, px));
    }
    QPixmap out = QPixmap::fromImage(std::move(image));
    out.setDevicePixelRatio(dpr);
    return out;
}

QIcon icon() { return QIcon(new Engine); }

}  // namespace corvane::AppIcon

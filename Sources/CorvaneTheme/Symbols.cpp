/*
 * Draws named symbols from bundled SVG files in a chosen size, weight and colour. A table read
 * once from the resources maps each name to its SVG parts; a mask is rendered from those parts as
 * alpha only and cached by name, size, weight and scale; drawing then fills a picture with the
 * colour and cuts it to the mask. Colour is left out of the cache, so one mask serves all colours.
 * The cache is guarded by a mutex, which is not held while a mask is rendered.
 */
#include "CorvaneTheme/Symbols.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace corvane::Symbols {
namespace {

// How the parts become a shape: line strokes them, solid also fills them, and knockout fills the
// first part and cuts the others out of it.
enum class Mode { line, solid, knockout };

struct Entry {
    QString file;
    Mode mode = Mode::line;
    QString head;               // the <svg ...> start tag
    QStringList children;       // the drawing elements, in order
    QChar letter;               // "k.circle.fill" and the like: a letter cut out of the container
};

// The map has no order of its own, so the names are also kept in the order of the file for
// names().
struct Table {
    std::vector<std::string> order;
    std::unordered_map<std::string, Entry> entries;
};

const Table& table() {
    static const Table t = [] {
        Fonts::loadBundled();  // registers the resources too
        Table tab;
        QFile f(QStringLiteral(":/icons/symbols.tsv"));
        if (!f.open(QIODevice::ReadOnly)) return tab;
        // Matches self-closing elements only. Paired tags such as a group are dropped, and with
        // them whatever attributes they would have passed on to their children.
        static const QRegularExpression element(QStringLiteral("<[a-z]+[^>]*/>"));
        static const QRegularExpression letterName(QStringLiteral("^([a-z])\\.(circle|square)\\.fill$"));
        for (const QByteArray& raw : f.readAll().split('\n')) {
            QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith('#')) continue;
            QStringList cols = line.split('\t');
            if (cols.size() < 3) continue;
            Entry e;
            e.file = cols[1];
            e.mode = cols[2] == "solid" ? Mode::solid : cols[2] == "knockout" ? Mode::knockout : Mode::line;
            QFile svg(QStringLiteral(":/icons/%1.svg").arg(e.file));
            if (!svg.open(QIODevice::ReadOnly)) continue;
            QString text = QString::fromUtf8(svg.readAll());
            int start = text.indexOf("<svg");
            int headEnd = text.indexOf('>', start);
            int end = text.lastIndexOf("</svg>");
            // A file without a complete svg element is skipped, so its name stays unknown instead
            // of standing for an empty picture.
            if (start < 0 || headEnd < 0 || end < headEnd) continue;
            e.head = text.mid(start, headEnd - start + 1);
            auto it = element.globalMatch(text.mid(headEnd + 1, end - headEnd - 1));
            while (it.hasNext()) e.children << it.next().captured(0);
            auto m = letterName.match(cols[0]);
            // The name overrides the mode column: "k.circle.fill" stores the letter K and becomes
            // a knockout whatever the third column says.
            if (m.hasMatch()) {
                e.letter = m.captured(1).at(0).toUpper();
                e.mode = Mode::knockout;
            }
            std::string name = cols[0].toStdString();
            // A name that appears again replaces the earlier entry but keeps its first place in
            // the order.
            if (!tab.entries.count(name)) tab.order.push_back(name);
            tab.entries[name] = std::move(e);
        }
        return tab;
    }();
    return t;
}

double strokeWidth(Weight w) {
    switch (w) {
    case Weight::light: return 1.5;
    case Weight::regular: return 1.9;
    case Weight::medium: return 2.1;
    case Weight::semibold: return 2.35;
    case Weight::bold: return 2.6;
    case Weight::heavy: return 2.9;
    }
    return 2.0;
}

// Works by exact text replacement in the start tag, from which the children inherit. A tag that
// writes its stroke width other than as "2" keeps it at every weight, and so does a child with a
// width of its own. Black is as good as any opaque colour, since only the alpha is kept later.
QByteArray svgOf(const Entry& e, Weight w, const QStringList& children, bool fill) {
    QString head = e.head;
    head.replace(QStringLiteral("stroke-width=\"2\""), QStringLiteral("stroke-width=\"%1\"").arg(strokeWidth(w)));
    head.replace(QStringLiteral("currentColor"), QStringLiteral("#000000"));
    if (fill) head.replace(QStringLiteral("fill=\"none\""), QStringLiteral("fill=\"#000000\""));
    return (head + children.join(QString()) + QStringLiteral("</svg>")).toUtf8();
}

void renderInto(QImage& image, const QByteArray& svg, QPainter::CompositionMode mode) {
    QSvgRenderer renderer(svg);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(mode);
    renderer.render(&p, QRectF(0, 0, image.width(), image.height()));
}

QImage render(const Entry& e, Weight w, int px) {
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    switch (e.mode) {
    case Mode::line:
        renderInto(img, svgOf(e, w, e.children, false), QPainter::CompositionMode_SourceOver);
        break;
    case Mode::solid:
        renderInto(img, svgOf(e, w, e.children, true), QPainter::CompositionMode_SourceOver);
        break;
    case Mode::knockout: {
        if (e.children.isEmpty()) break;
        // The first child has to be the container, because it alone is filled. The rest are drawn
        // with DestinationOut, which erases the container where they have ink and leaves holes
        // instead of a second colour.
        renderInto(img, svgOf(e, w, {e.children.front()}, true), QPainter::CompositionMode_SourceOver);
        QStringList rest = e.children.mid(1);
        if (!rest.isEmpty()) renderInto(img, svgOf(e, w, rest, false), QPainter::CompositionMode_DestinationOut);
        if (!e.letter.isNull()) {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            QFont f = Fonts::font(1, Weight::bold);
            // The letter's size follows the picture: at 32 pixels, 32 * 0.56 = 17.92 rounds to 18.
            // The lower bound of 1 is there because Qt accepts only pixel sizes above zero.
            f.setPixelSize(std::max(1, int(std::lround(px * 0.56))));
            QPainterPath path;
            path.addText(0, 0, f, QString(e.letter));
            QRectF b = path.boundingRect();
            // Centres the letter by the bounds of its outline, not by its baseline and advance, so
            // it sits in the middle of the container whatever the font's metrics are.
            p.translate(px / 2.0 - b.center().x(), px / 2.0 - b.center().y());
            p.fillPath(path, Qt::black);
        }
        break;
    }
    }
    return img.convertToFormat(QImage::Format_Alpha8);
}

// Size and scale are held as whole hundredths, so that equality and hash do not hang on
// floating-point noise: 13 points at scale 1.25 become 1300 and 125. Sizes that round to the same
// hundredth share one mask.
struct MaskKey {
    std::string name;
    int sizeCenti, weight, scaleCenti;
    bool operator==(const MaskKey&) const = default;
};
struct MaskKeyHash {
    size_t operator()(const MaskKey& k) const {
        return std::hash<std::string>{}(k.name) ^ (size_t(k.sizeCenti) * 1315423911u) ^ (size_t(k.weight) << 20) ^
               (size_t(k.scaleCenti) << 8);
    }
};

std::mutex& cacheLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<MaskKey, QImage, MaskKeyHash>& maskCache() {
    static std::unordered_map<MaskKey, QImage, MaskKeyHash> c;
    return c;
}

// A dashed rounded box in place of a symbol that cannot be had. Its measures follow the pixel
// size: at 24 pixels the pen is 2 wide and the inset 3.36, while below 12 pixels the pen stays at
// 1 so the box remains visible.
QImage fallbackMask(double pointSize, double scale) {
    int px = int(std::ceil(pointSize * scale));
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, std::max(1.0, px / 12.0), Qt::DashLine, Qt::RoundCap);
    p.setPen(pen);
    double in = px * 0.14;
    p.drawRoundedRect(QRectF(in, in, px - 2 * in, px - 2 * in), px * 0.2, px * 0.2);
    p.end();
    return img.convertToFormat(QImage::Format_Alpha8);
}

}  // namespace

bool has(std::string_view name) { return table().entries.count(std::string(name)) > 0; }

// The name plays no part, as masks are square: 12.5 points give 13 for any symbol, known or not.
double width(std::string_view, double pointSize) { return std::ceil(pointSize); }

std::vector<std::string> names() { return table().order; }

// Gives a null image for an unknown name or a size that comes to less than one pixel; draw()
// relies on this to choose its fallback.
QImage mask(std::string_view name, double pointSize, Weight weight, double scale) {
    const auto& entries = table().entries;
    auto it = entries.find(std::string(name));
    if (it == entries.end()) return {};
    // Rounds up so the symbol is not cut short: 13 * 1.25 = 16.25 gives 17 pixels. The tiny
    // subtraction keeps a product that lands a hair above a whole number from gaining a pixel.
    int px = int(std::ceil(pointSize * scale - 1e-9));
    if (px < 1) return {};
    MaskKey key{std::string(name), int(std::lround(pointSize * 100)), int(weight), int(std::lround(scale * 100))};
    {
        std::lock_guard<std::mutex> lock(cacheLock());
        auto hit = maskCache().find(key);
        if (hit != maskCache().end()) return hit->second;
    }
    // Rendered without the lock, so a slow SVG does not hold up other lookups. Two threads may
    // render the same key at once; the later one then stores an equal picture over the first.
    QImage img = render(it->second, weight, px);
    img.setDevicePixelRatio(scale);
    std::lock_guard<std::mutex> lock(cacheLock());
    maskCache()[key] = img;
    return img;
}

bool draw(QPainter& painter, const QRectF& rect, std::string_view name, double pointSize, Weight weight,
          const QColor& color, bool fallback) {
    double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage m = mask(name, pointSize, weight, scale);
    bool known = !m.isNull();
    if (!known) {
        if (!fallback || pointSize * scale < 1) return false;
        m = fallbackMask(pointSize, scale);
        m.setDevicePixelRatio(scale);
    }
    // Colour through the mask: a solid image of the colour whose alpha is the mask's.
    QImage tinted(m.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    {
        QPainter tp(&tinted);
        tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QImage plain = m;
        // With the ratio at 1 the mask covers the tinted picture pixel for pixel; at a ratio of 2
        // it would be drawn at half the width and height and cut the rest away.
        plain.setDevicePixelRatio(1);
        tp.drawImage(0, 0, plain);
    }
    tinted.setDevicePixelRatio(scale);
    // Takes the size from the mask's pixels, not from pointSize, so the picture is not rescaled:
    // 17 pixels at 1.25 cover 13.6 points, slightly more than the 13 asked for, centred in the
    // rectangle.
    QSizeF sz(m.width() / scale, m.height() / scale);
    QPointF topLeft(rect.center().x() - sz.width() / 2, rect.center().y() - sz.height() / 2);
    painter.drawImage(QRectF(topLeft, sz), tinted);
    return known;
}

}  // namespace corvane::Symbols

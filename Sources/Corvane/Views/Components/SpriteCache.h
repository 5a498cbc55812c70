#pragma once
// Small pictures drawn once and blitted from then on: a chip, an action button, a shaped line of text,
// a bar, a dot. A grid of cards draws hundreds of them a frame, and one image draw costs a fraction of
// the fills, masks and glyph runs that each is made of.
//
// A picture is keyed by what it shows (the caller's `Key`: texts, colours, sizes and state, never a
// position) and by where its box falls on the device's pixel grid and within a point of the caller's
// coordinates (its size in pixels, its offsets within a pixel and within a point, and the display
// scale), so the cached picture has the pixels that painting its parts there would give, rounding to
// whole points included. It is painted directly instead, and nothing is stored, when the painter is
// rotated, scaled or sheared, paints at an opacity below 1 or in a composition mode other than
// source-over (a picture composed first would then look different from its parts drawn one over the
// other), or paints anywhere but into pixels (a printer, a vector file, a recorded picture).
//
// `paint` draws in the caller's own coordinates, inside `box` (what falls outside it is cut off), and sets
// every pen, brush and font it uses. Each cache holds up to a number of bytes of pictures and is emptied
// whole when a new picture would pass it. Thread-safe: the pictures of one frame's cards may be painted
// on several threads at once. A picture missing is painted outside the lock (two threads may both paint
// it; the first stored is kept) and every blit draws its own reference to the picture, which a clear on
// another thread leaves whole.

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace corvane {

// Where a box lands on the device: what the cache keys on beside the caller's key.
struct SpritePlacement {
    bool cacheable = false;
    QSize pixels;          // the picture's size in device pixels
    QPoint phase;          // the box's offset within its first device pixel, in 64ths
    QPoint offset;         // the box's offset within a whole point of the caller's coordinates, in 64ths
    double scale = 1;      // the display scale
    QPointF origin;        // where the picture's top-left pixel is drawn, in the painter's coordinates

    static SpritePlacement of(const QPainter& p, const QRectF& box);
    // Draws a picture made for this placement pixel for pixel where it belongs.
    static void blit(QPainter& p, const SpritePlacement& at, const QImage& picture);
};

namespace SpriteDetail {
// A transparent picture of the box as placed, with `paint` drawn into it in the caller's coordinates.
template <class Paint>
QImage render(const QPainter& p, const SpritePlacement& at, const QRectF& box, Paint&& paint) {
    QImage img(at.pixels, QImage::Format_ARGB32_Premultiplied);
    const double scale = at.scale;
    img.setDevicePixelRatio(scale);
    img.fill(Qt::transparent);
    QPainter ip(&img);
    ip.setRenderHints(p.renderHints());
    ip.translate(at.phase.x() / 64.0 / scale - box.left(), at.phase.y() / 64.0 / scale - box.top());
    paint(ip);
    ip.end();
    return img;
}
}  // namespace SpriteDetail

template <class Key, class Hash>
class SpriteCache {
public:
    explicit SpriteCache(qsizetype capacityBytes) : capacity_(capacityBytes) {}

    template <class Paint>
    void draw(QPainter& p, const QRectF& box, const Key& key, Paint&& paint) {
        const SpritePlacement at = SpritePlacement::of(p, box);
        if (!at.cacheable) {
            paint(p);
            return;
        }
        Entry entry{key, at.pixels, at.phase, at.offset, at.scale};
        QImage picture;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (auto it = images_.find(entry); it != images_.end()) picture = it->second;
        }
        if (picture.isNull()) {
            picture = SpriteDetail::render(p, at, box, paint);
            std::lock_guard<std::mutex> lock(mutex_);
            if (bytes_ + picture.sizeInBytes() > capacity_) clearLocked();
            if (images_.emplace(std::move(entry), picture).second) bytes_ += picture.sizeInBytes();
        }
        SpritePlacement::blit(p, at, picture);
    }

    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return images_.size();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        clearLocked();
    }

private:
    struct Entry {
        Key key;
        QSize pixels;
        QPoint phase, offset;
        double scale;
        bool operator==(const Entry&) const = default;
    };
    struct EntryHash {
        size_t operator()(const Entry& e) const {
            size_t h = Hash{}(e.key);
            for (int v : {e.pixels.width(), e.pixels.height(), e.phase.x(), e.phase.y(), e.offset.x(), e.offset.y(),
                          int(std::lround(e.scale * 100))})
                h = (h ^ size_t(unsigned(v))) * 0x100000001b3ULL;
            return h;
        }
    };
    void clearLocked() {
        images_.clear();
        bytes_ = 0;
    }

    mutable std::mutex mutex_;
    qsizetype capacity_, bytes_ = 0;
    std::unordered_map<Entry, QImage, EntryHash> images_;
};

}  // namespace corvane

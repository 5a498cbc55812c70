#pragma once
// A frame's items (a grid's card pictures and what goes over them, a window's backdrop) painted over a
// raster image at once, in horizontal bands, by the calling thread and the core's foreground workers.
// Blending two hundred card pictures onto a 40 MB frame is bound by one core's memory traffic; bands
// spread it over the cores, each writing rows of its own.
//
// Each band is a painter of its own over the frame's image, confined to the band's rows (and to the
// frame painter's own clip) by its system clip, as a widget's painter is confined to its part of the
// backing store. A band paints, in the order added, every item that reaches its rows, with the
// transform and state the frame's painter would have had: an item across two bands is painted by
// both, each its own rows, so the frame's pixels are those of painting the items one after another.
//
// Only where the frame's painter paints an image (an image, or a widget whose backing store is one)
// with no transform but a translation and the display scale, no clip of its own, full opacity and
// plain source-over, and not under the performance switch CV_PERF_NOBANDS; elsewhere `active()` is false
// and the caller paints as before.
//
// What an item's `paint` may use: as `PictureBatch` says (its own data, the painter, the components'
// locked caches), and pictures that are current (drawn, never rendered: two bands draw one at once).
// Not thread-safe itself: one instance is filled and run by one thread.

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <functional>
#include <vector>

namespace corvane {

class BandedPaint {
public:
    // Bands over what `p` paints on; `p` must stay open until `run` returns.
    explicit BandedPaint(QPainter& p);
    bool active() const { return target_ != nullptr; }
    // Adds an item that `paint` draws inside `bounds` (in `p`'s coordinates), with a painter whose origin
    // is moved to `origin` (whole points: a child widget's painter's) and, when `clip` is not empty,
    // clipped to it (in the moved coordinates: a child widget's own rectangle). False, and nothing added,
    // when the item is outside the frame (or the bands are not active).
    bool add(const QRectF& bounds, std::function<void(QPainter&)> paint, QPoint origin = {}, QRect clip = {});
    size_t size() const { return items_.size(); }
    // Paints every item and empties the list; `alone`: on the calling thread only, as one band.
    void run(bool alone = false);

private:
    struct Item {
        QRect device;  // the device rows and columns the item may reach
        QPoint origin;
        QRect clip;
        std::function<void(QPainter&)> paint;
    };
    void paintBand(const QRect& band) const;

    QImage* target_ = nullptr;
    QPoint offset_;  // the frame painter's translation, in points
    double scale_ = 1;
    QRegion clip_;   // the frame painter's system clip, in device pixels; empty for none
    QPainter::RenderHints hints_;
    QPen pen_;
    QBrush brush_;
    QFont font_;
    std::vector<Item> items_;
};

}  // namespace corvane

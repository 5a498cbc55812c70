#pragma once
// The pictures one frame must render before it can draw them (the cards' layers at their first show or
// after a change of theme, appearance or size), rendered at once by the calling thread and the core's
// foreground workers (`ludrel::WorkerPool::forEachIndex`: a person waits on the frame, so not the
// lowered priority of the scans' workers). Each picture is an image of its own with a painter of its own, so the pixels are those of
// rendering the pictures one after another, and a frame of many cards takes about its share of the cores.
//
// What a picture's `paint` may use off the main thread: its own data (which nothing changes while the
// batch runs), a painter on its image, fonts and text layout, and the components' painting caches (the
// shaped lines, widths, symbols and sprites of the strips, bars and dots, rounded fills, shadows, card
// chrome and agent glyphs), which lock. Not widgets, pixmaps, icons or style objects.
//
// The calling thread renders pictures too and returns once every one is rendered: when every worker is
// busy the frame renders them alone, and a worker that starts late finds nothing to do.
// Not thread-safe itself: one batch is filled and run by one thread.

#include "Corvane/Views/Components/Paint.h"

#include <functional>
#include <vector>

namespace corvane {

class PictureBatch {
public:
    // Adds the picture, unless it is current for these (`CachedPicture::stale`). The picture, and all
    // that `paint` reads, must outlive `run`.
    void add(Paint::CachedPicture& picture, QSizeF size, size_t key, double scale, std::function<void(QPainter&)> paint,
             double bleed = 0);
    size_t size() const { return jobs_.size(); }
    // Renders every picture added and empties the batch; `alone`: on the calling thread only.
    void run(bool alone = false);

private:
    struct Job {
        Paint::CachedPicture* picture;
        QSizeF size;
        size_t key;
        double scale, bleed;
        std::function<void(QPainter&)> paint;
    };
    std::vector<Job> jobs_;
};

}  // namespace corvane

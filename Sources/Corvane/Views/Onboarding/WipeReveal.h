#pragma once
// A soft left-to-right wipe: at progress p (0…1) the content shows fully up to `solidTo` of its width,
// fades out to `clearFrom` and is hidden beyond, the whole at `opacity`. The soft edge is a quarter of
// the width wide, so nothing shows at 0 and everything at 1.

#include <QRectF>
#include <functional>

class QPainter;

namespace corvane {

struct WipeReveal {
    double solidTo = 0;    // fraction of the width fully shown
    double clearFrom = 0;  // fraction of the width from which nothing shows
    double opacity = 0;

    static WipeReveal at(double progress);
    // Paints `content` into `painter` over `area`, masked and faded by the wipe at `progress`.
    static void paint(QPainter& painter, const QRectF& area, double progress, const std::function<void(QPainter&)>& content);
};

}  // namespace corvane

/*
 * Scrolls an area from the event loop and turns the measured frame times into text lines. run
 * picks the area through target and fills a shared Drive; frame then moves the bar, waits on a
 * timer, records the elapsed time and calls itself until enough times are collected, when report
 * formats them for scroll.txt. zoomFramesLine formats times collected elsewhere and shares only
 * the averaging.
 */
#include "Corvane/Dev/Diagnostics/ScrollBench.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"

namespace corvane {

namespace {

double monotonic() {
    // The timer starts on the first call, so the values mean something only as differences.
    static QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.nsecsElapsed() / 1e9;
}

double average(const std::vector<double>& v) {
    // The divisor 1 makes an empty sample average 0 instead of dividing by zero.
    return std::accumulate(v.begin(), v.end(), 0.0) / double(v.empty() ? 1 : v.size());
}

// The element at min(n-1, floor(n*p)) of the sorted times; 0 for an empty sample.
double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    // With 10 times, p 0.95 gives floor(9.5) = 9, the largest; with 4 times, p 0.5 gives index 2,
    // the third. The min keeps p = 1 inside the vector.
    const size_t at = std::min(sorted.size() - 1, size_t(double(sorted.size()) * p));
    return sorted[at];
}

// The state of one benchmark, held by shared_ptr: the pending timer's lambda owns a reference,
// which keeps it alive after run has returned.
struct Drive {
    QPointer<QAbstractScrollArea> area;
    int frames = 0;
    double step = 0;
    double offset = 0;
    double last = 0;
    QString label, dir;
    std::vector<double> times;
    std::function<void()> done;
    std::function<double()> clock;
};

void frame(const std::shared_ptr<Drive>& d) {
    if (!d->area) {
        d->done();
        return;
    }
    // Tested before moving, so 3 frames mean four calls, the last of which only writes the line.
    if (int(d->times.size()) >= d->frames) {
        const QString line = ScrollBench::report(d->label, d->times, d->offset, ScrollBench::contentHeight(*d->area));
        DiagnosticsFiles::appendLine(d->dir + "/scroll.txt", line);
        d->done();
        return;
    }
    // The offset stays fractional and only the bar's value is rounded: steps of 0.4 from 0 ask for
    // 0, 1, 1, 2 rather than sticking at 0. It also keeps growing once the bar has reached its
    // maximum.
    d->offset += d->step;
    d->area->verticalScrollBar()->setValue(int(std::lround(d->offset)));
    QTimer::singleShot(16, d->area, [d] {
        const double now = d->clock();
        d->times.push_back((now - d->last) * 1000);
        d->last = now;
        frame(d);
    });
}

}  // namespace

double ScrollBench::contentHeight(const QAbstractScrollArea& area) {
    // A bar maximum of 1400 with a 600 px viewport gives 2000. This relies on the bar's minimum
    // being 0.
    return area.verticalScrollBar()->maximum() + area.viewport()->height();
}

QAbstractScrollArea* ScrollBench::target(QWidget* root) {
    if (!root) return nullptr;
    QAbstractScrollArea* best = nullptr;
    // Starts below zero so that a visible area of height 0 can still be chosen.
    double tallest = -1;
    auto consider = [&](QAbstractScrollArea* a) {
        if (!a->isVisible()) return;
        const double h = contentHeight(*a);
        // Strictly greater, so the first of equally tall areas wins.
        if (h > tallest) {
            tallest = h;
            best = a;
        }
    };
    // findChildren does not include the root, so it is considered separately and first.
    if (auto* self = qobject_cast<QAbstractScrollArea*>(root)) consider(self);
    // findChildren visits a child before the children below it.
    for (QAbstractScrollArea* a : root->findChildren<QAbstractScrollArea*>()) consider(a);
    return best;
}

void ScrollBench::run(QWidget* window, int frames, double step, const QString& label, const QString& dir,
                      std::function<void()> done, std::function<double()> clock) {
    QAbstractScrollArea* area = target(window);
    if (!area || frames < 1) {
        // Here done runs before run returns, so a caller must have its state ready before calling.
        done();
        return;
    }
    auto d = std::make_shared<Drive>();
    d->area = area;
    d->frames = frames;
    d->step = step;
    d->label = label;
    d->dir = dir;
    d->done = std::move(done);
    d->clock = clock ? std::move(clock) : std::function<double()>(monotonic);
    // Taken before the first move, so the first frame time covers that move and its timer wait.
    d->last = d->clock();
    d->offset = area->verticalScrollBar()->value();
    frame(d);
}

QString ScrollBench::report(const QString& label, const std::vector<double>& frameMs, double scrolled, double total) {
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    // A frame of exactly 25.0 ms is not counted.
    const long hitches = std::count_if(frameMs.begin(), frameMs.end(), [](double t) { return t > 25.0; });
    return QString::asprintf("%s  frames %d  avg %.1f ms  p50 %.1f  p95 %.1f  p99 %.1f  max %.1f  hitches(>25ms) %ld  "
                             "scrolled %.0f px of %.0f",
                             label.toUtf8().constData(), int(frameMs.size()), average(frameMs), percentile(sorted, 0.5),
                             percentile(sorted, 0.95), percentile(sorted, 0.99), sorted.empty() ? 0.0 : sorted.back(),
                             hitches, scrolled, total);
}

QString zoomFramesLine(const QString& label, const std::vector<double>& frameMs) {
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    const long over = std::count_if(frameMs.begin(), frameMs.end(), [](double t) { return t > 16.0; });
    // Index size / 2 is the upper middle: for 4 times the third, with no averaging of the two in
    // the middle.
    const double middle = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    return QString::asprintf("%s  frames %d  avg %.1f ms  p50 %.1f  max %.1f  over16ms %ld", label.toUtf8().constData(),
                             int(frameMs.size()), average(frameMs), middle, sorted.empty() ? 0.0 : sorted.back(), over);
}

}  // namespace corvane

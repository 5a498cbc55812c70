#pragma once
// The synthetic scroll benchmark: moves the tallest visible scroll area of a window by a fixed step
// once a frame (every 16 ms) without input events, times each frame, and appends one line of
// frame-time statistics to "scroll.txt". It changes nothing else and does not scroll back. Main
// thread; the frames run from the event loop, so the caller learns the end through `done`.

#include <QString>
#include <functional>
#include <vector>

class QAbstractScrollArea;
class QWidget;

namespace corvane {

class ScrollBench final {
public:
    ScrollBench() = delete;

    // Drives `frames` frames of `step` pixels in `window` and writes the line to `dir`/scroll.txt; calls
    // `done` once, at once when the window has no visible scroll area. `clock` gives seconds (a
    // monotonic clock unless a test injects one).
    static void run(QWidget* window, int frames, double step, const QString& label, const QString& dir,
                    std::function<void()> done, std::function<double()> clock = {});

    // The visible scroll area with the tallest content, the first of equal ones in a walk that visits a
    // widget before its children; none when there is no visible one.
    static QAbstractScrollArea* target(QWidget* root);
    // The height of an area's content: its scroll range plus what its viewport shows.
    static double contentHeight(const QAbstractScrollArea& area);

    // The report line: label, frame count, average, p50/p95/p99 (index min(n-1, floor(n*p)) of the
    // sorted times), maximum, frames over 25 ms, the last requested offset and the content height.
    static QString report(const QString& label, const std::vector<double>& frameMs, double scrolled, double total);
};

// The line "zoomsteps" writes into "frames.txt": frame count, average, the middle sorted time, maximum
// and frames over 16 ms.
QString zoomFramesLine(const QString& label, const std::vector<double>& frameMs);

}  // namespace corvane

#pragma once
// What the main thread was doing during a stall. A thread of its own looks every 4 ms at whether the
// main run loop's current pass (`passStart`, set by the hang detector) has lasted longer than `after`
// milliseconds; while it has, it sends the main thread a real-time signal whose handler unwinds the
// interrupted stack into a buffer allocated in advance (the unwinder is loaded at start, so nothing
// loads or allocates in the handler; where it cannot get past the signal frame, frame pointers are
// followed, only within the thread's own stack). At most 192 frames a sample and 400 samples between
// two drains. Names come from the dynamic loader ("image`symbol", demangled), "?" where it knows
// nothing.
//
// `start`, `drain`, `symbol` and `summary` run on the main thread; the sampling thread lives until the
// process ends.

#include <QHash>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace corvane {

class StackSampler final {
public:
    using Sample = std::vector<uintptr_t>;  // innermost frame first

    static StackSampler& shared();

    // Starts sampling the calling (main) thread during passes longer than `afterMs`. Once.
    void start(double afterMs);
    bool started() const { return started_; }

    // When the current pass began, on `now()`'s clock; 0 outside a pass.
    std::atomic<double> passStart{0};
    static double now();

    // The samples taken since the last drain, which are dropped here.
    std::vector<Sample> drain();
    QString symbol(uintptr_t address);
    // The `top` frames present in most samples ("      <count>/<total> <name>"; a frame counted once per
    // sample, the run loop's own frames left out), then the 5 most frequent innermost frames
    // ("      leaf <count> <name>"); names cut at 150 characters.
    QString summary(const std::vector<Sample>& samples, int top);
    // The same over samples already named (innermost first).
    static QString summaryOfNames(const std::vector<std::vector<QString>>& samples, int top);
    // Frames of the run loop that nearly every sample holds.
    static bool isRunLoopFrame(const QString& name);

    static constexpr int maxFrames = 192;
    static constexpr size_t maxSamples = 400;

private:
    StackSampler() = default;
    void loop();
    bool capture(Sample& out);

    bool started_ = false;
    double after_ = 20;
    std::mutex lock_;
    std::vector<Sample> samples_;
    QHash<uintptr_t, QString> names_;
};

}  // namespace corvane

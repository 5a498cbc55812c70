#pragma once
// What the main thread was doing during a stall. A thread of its own looks every 4 ms at whether the
// main run loop's current pass (`passStart`, set by the hang detector) has lasted longer than `after`
// milliseconds; while it has, it sends the main thread a real-time signal whose handler unwinds the
// interrupted stack into a buffer allocated in advance (the unwinder is loaded at start, so nothing
// loads or allocates in the handler; where it cannot get past the signal frame, frame pointers are
// followed, only within the thread's own stack, after the return address at the top of the stack when
// that is one: a leaf that keeps no frame record, as the vDSO's clock, would otherwise lose its caller).
// A sample belongs to the pass it was asked for: the handler takes none once that pass has ended, and
// the loop keeps it only while the pass lasts, so a drain at the end of a pass holds that pass's samples
// alone. At most 192 frames a sample and 400 samples between two drains. Names come from the dynamic
// loader ("image`symbol", demangled), "?" where it knows nothing.
//
// `start`, `drain`, `symbol` and `summary` run on the main thread; the sampling thread lives until the
// process ends.

#include <QHash>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>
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
    // sample, the frames that hold the run loop left out: the innermost of the loop's own and every
    // frame outside it), then the 5 most frequent innermost frames ("      leaf <count> <name>"); names
    // cut at 150 characters.
    QString summary(const std::vector<Sample>& samples, int top);
    // The same over samples already named (innermost first).
    static QString summaryOfNames(const std::vector<std::vector<QString>>& samples, int top);
    // Frames of the run loop that nearly every sample holds.
    static bool isRunLoopFrame(const QString& name);

    // Sends the sampled thread the sampling signal; false when it could not be sent.
    using Deliver = bool (*)(pthread_t thread, int signal);
    // One sample of the sampled thread during the pass that began at `pass` (a `passStart` value): none
    // when that pass has ended by the time the thread stops. `deliver` queues the signal by default; a
    // test raises it on the sampled thread itself, from the instruction where it wants the sample
    // taken. After `start`; one capture at a time (the sampling thread's and a test's take turns).
    bool capture(Sample& out, double pass, Deliver deliver = queueSignal);
    static bool queueSignal(pthread_t thread, int signal);

    static constexpr int maxFrames = 192;
    static constexpr size_t maxSamples = 400;

private:
    StackSampler() = default;
    void loop();

    bool started_ = false;
    double after_ = 20;
    std::mutex lock_;
    std::mutex captureLock_;
    std::vector<Sample> samples_;
    QHash<uintptr_t, QString> names_;
};

}  // namespace corvane

#pragma once
// The one place where product code meets the developer tools (Dev/): what a view body or a timed
// main-thread operation reports to the hang detector, and whether a scripted run is on (then nothing of
// the user's stored state is written, and tooltips show in an inactive window). The detector itself
// (passes, stalls, the report) and the run belong to the tools; this part only collects and answers,
// at the cost of one flag test while the detector is off, so any widget may call it on every rebuild.
//
// A build without the developer tools (TOVARIN_DEV_TOOLS=0) keeps only empty inline functions here:
// every call compiles to nothing and the tools' state does not exist. Main thread only: a count from
// another thread is ignored.

#include <string>
#include <string_view>

// The build gives the switch to the files that read it (cmake/DevToolsCopies.cmake finds them by this
// header's name); a file it does not know of would read 0 here in the copy with the tools.
#ifndef TOVARIN_DEV_TOOLS
#error "TOVARIN_DEV_TOOLS is not set for this file: configure the build again (cmake) so that it is found"
#endif

#if TOVARIN_DEV_TOOLS
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QEvent;
class QObject;
#endif

namespace corvane {

#if TOVARIN_DEV_TOOLS

class HangDetector final {
public:
    HangDetector() = delete;

    // True once the diagnostics started the detector; it stays on for the rest of the run.
    static bool enabled() { return enabled_; }
    static void setEnabled(bool on) { enabled_ = on; }

    // One evaluation of a view body or layout step, named "<type>.body" or "<type>.<operation>":
    // counted for the whole run under "<step> · <name>" (the scripted run's current step) and for
    // the current pass under the bare name. Nothing while the detector is off.
    static void count(std::string_view name);

    // Notes of the current pass ("recompute 3.2ms"); instrumented code appends, the detector reads.
    static std::vector<QString>& passNotes();
    // A new pass of the run loop begins: the pass's notes and counts are emptied.
    static void beginPass();
    // The whole run's counts, the pass's and its notes emptied (a test that turns the detector on).
    static void clearCounts();

    static const std::map<std::string, int, std::less<>>& counters();
    static const std::map<std::string, int, std::less<>>& passCounts();

private:
    static inline bool enabled_ = false;
};

// Times a main-thread operation while the detector is on and leaves "<label> <ms>ms" in the pass's notes
// when it ends; while it is off it costs one flag test.
class HangNote final {
public:
    explicit HangNote(const char* label);
    ~HangNote();
    HangNote(const HangNote&) = delete;
    HangNote& operator=(const HangNote&) = delete;

private:
    const char* label_;
    QElapsedTimer timer_;
};

// The application's event delivery as the tools time it (their layout timing): while they time
// events they set a delivery of their own, which the application hands every event with the way to
// deliver it; while they do not, it delivers events itself at the cost of one test per event.
class EventTiming final {
public:
    EventTiming() = delete;
    using Delivery = bool (*)(QObject* receiver, QEvent* event, const std::function<bool()>& deliver);

    static Delivery delivery() { return delivery_; }
    static void setDelivery(Delivery delivery) { delivery_ = delivery; }

private:
    static inline Delivery delivery_ = nullptr;
};

namespace DebugSnapshots {
// A scripted screenshot run is on (`Switches::scripted()` of the process's switches). While it is on,
// nothing of the user's stored state is written (settings, pages, the login item).
bool scripted();
// The scripted run's current step, as the hang detector files view evaluations under it: "launch"
// before the first step; the run sets it as it goes. Main thread only.
const std::string& stepName();
void setStepName(std::string name);
}  // namespace DebugSnapshots

#else

class HangDetector final {
public:
    HangDetector() = delete;
    static constexpr bool enabled() { return false; }
    static void count(std::string_view) {}
};

class HangNote final {
public:
    explicit HangNote(const char*) {}
    HangNote(const HangNote&) = delete;
    HangNote& operator=(const HangNote&) = delete;
};

namespace DebugSnapshots {
constexpr bool scripted() { return false; }
}  // namespace DebugSnapshots

#endif

}  // namespace corvane

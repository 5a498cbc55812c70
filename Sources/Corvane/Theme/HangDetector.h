#pragma once
// The hang detector's side in every view: what a view body or a timed main-thread operation reports
// while the diagnostics measure the run loop. The detector itself (passes, stalls, the report) belongs
// to the diagnostics; this part only collects, and costs one flag test while the detector is off, so
// any widget may call it on every rebuild. Main thread only: a count from another thread is ignored.

#include <QElapsedTimer>
#include <QString>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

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

}  // namespace corvane

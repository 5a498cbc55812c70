/*
 * Collects what instrumented code reports to the hang detector: evaluation counts for the run and
 * for the current pass, and timed notes of the pass. They share one set of counters, of which
 * beginPass() empties the pass's part and keeps the run's totals. The scripted run's step name is
 * kept here too and goes into the run's keys.
 */
#include "Corvane/Probe/DevProbe.h"

#if TOVARIN_DEV_TOOLS

#include <QCoreApplication>
#include <QThread>

#include "CorvaneTheme/Switches.h"

namespace corvane {

namespace {
struct Counts {
    std::map<std::string, int, std::less<>> run, pass;
    std::vector<QString> notes;
};
Counts& counts() {
    static Counts c;
    return c;
}
bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
std::string& step() {
    static std::string name = "launch";
    return name;
}
}  // namespace

void HangDetector::count(std::string_view name) {
    if (!enabled_) return;
    // The counts and the step name belong to the main thread; a call from elsewhere is not counted.
    if (!onMainThread()) return;
    Counts& c = counts();
    // In step "launch", "RootView.body" is counted as "launch · RootView.body" in run and under
    // its bare name in pass.
    std::string key = DebugSnapshots::stepName();
    key += " \u00b7 ";
    key += name;
    ++c.run[key];
    if (auto it = c.pass.find(name); it != c.pass.end())
        ++it->second;
    else
        c.pass.emplace(std::string(name), 1);
}

std::vector<QString>& HangDetector::passNotes() { return counts().notes; }

HangNote::HangNote(const char* label) : label_(label) {
    if (HangDetector::enabled()) timer_.start();
}

HangNote::~HangNote() {
    // The timer is valid only if the detector was on at construction, so an operation already
    // under way when it is switched on leaves no note.
    if (!timer_.isValid() || !onMainThread()) return;
    HangDetector::passNotes().push_back(QString::asprintf("%s %.1fms", label_, timer_.nsecsElapsed() / 1e6));
}

void HangDetector::beginPass() {
    counts().notes.clear();
    counts().pass.clear();
}

void HangDetector::clearCounts() {
    beginPass();
    counts().run.clear();
}

const std::map<std::string, int, std::less<>>& HangDetector::counters() { return counts().run; }
const std::map<std::string, int, std::less<>>& HangDetector::passCounts() { return counts().pass; }

bool DebugSnapshots::scripted() { return Switches::current().scripted(); }
const std::string& DebugSnapshots::stepName() { return step(); }
void DebugSnapshots::setStepName(std::string name) { step() = std::move(name); }

}  // namespace corvane

#endif

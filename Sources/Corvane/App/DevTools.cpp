/*
 * Compiles one of two sets of the same functions, chosen by TOVARIN_DEV_TOOLS: one forwards to
 * DevToolsEntry, the other starts nothing and reports the switches it ignores. Callers therefore
 * need no condition of their own.
 */
#include "Corvane/App/DevTools.h"

#include <cstdio>

#include "CorvaneTheme/Switches.h"

namespace corvane {

std::string DevTools::unavailableLine(const Switches& switches) {
    const std::vector<std::string> set = switches.developerSwitchesSet();
    // An empty string tells `sayAtStart` in the copy without the tools to print nothing.
    if (set.empty()) return {};
    std::string line = "tovarin: this copy is built without the developer tools; ";
    // The separator precedes every name but the first: A and B give "A, B are unavailable", A
    // alone "A is unavailable".
    for (size_t i = 0; i < set.size(); ++i) line += (i ? ", " : "") + set[i];
    line += set.size() == 1 ? " is unavailable" : " are unavailable";
    return line;
}

#if TOVARIN_DEV_TOOLS

void DevTools::sayAtStart(const Switches& switches) {
    if (switches.scripted()) std::fprintf(stderr, "tovarin: scripted run (CORVANE_SHOTS): settings changes are not saved\n");
}

std::unique_ptr<QObject> DevTools::startDiagnostics(AppModel& model, StatusItemController* statusItem,
                                                    std::function<void()> quit) {
    return DevToolsEntry::startDiagnostics(model, statusItem, std::move(quit));
}

void DevTools::startBench(AppModel& model) { DevToolsEntry::startBench(model); }

#else

void DevTools::sayAtStart(const Switches& switches) {
    if (const std::string line = unavailableLine(switches); !line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
}

std::unique_ptr<QObject> DevTools::startDiagnostics(AppModel&, StatusItemController*, std::function<void()>) {
    // A null pointer is the normal result here, and `quit` is never called.
    return nullptr;
}

void DevTools::startBench(AppModel&) {}

#endif

}  // namespace corvane

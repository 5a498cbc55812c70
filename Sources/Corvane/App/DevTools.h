#pragma once
// The application's side of the developer tools (Dev/): what the launch starts when the switches ask
// for it. In a copy built without the tools (TOVARIN_DEV_TOOLS=0) nothing starts, and the launch says
// in one line which of the tools' switches it was given and does not read.
//
// Main thread only.

#include <QObject>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

class AppModel;
class StatusItemController;
struct Switches;

namespace DevTools {

// Said once on standard error at the process's start, after a cold start's restart in place (so that
// it is not said twice): during a scripted run, that settings changes are not saved; in a copy built
// without the tools, `unavailableLine`.
void sayAtStart(const Switches& switches);
// "tovarin: this copy is built without the developer tools; CORVANE_SHOTS, CORVANE_HANGS are
// unavailable", naming the tools' switches that are set; empty when none is.
std::string unavailableLine(const Switches& switches);
// Starts what the model's switches ask for (the scripted run, the hang monitor); none when they ask for
// nothing. `quit` ends the application through its quit path.
std::unique_ptr<QObject> startDiagnostics(AppModel& model, StatusItemController* statusItem, std::function<void()> quit);
// Starts the in-app benchmark the switches ask for, at the end of the launch.
void startBench(AppModel& model);

}  // namespace DevTools

// The tools' entry points: declared here, defined by the tools' library (Dev/DevToolsEntry.cpp) and
// called only by the copy with the tools, so that the application includes nothing of theirs and the
// copy without them links none of their code.
namespace DevToolsEntry {
std::unique_ptr<QObject> startDiagnostics(AppModel& model, StatusItemController* statusItem, std::function<void()> quit);
void startBench(AppModel& model);
}  // namespace DevToolsEntry
}  // namespace corvane

// The tools' side of the entry points the application declares (App/DevTools.h): the launch of the
// copy with the tools calls these, and they start the tools.
#include "Corvane/App/DevTools.h"
#include "Corvane/Dev/Bench/DebugBench.h"
#include "Corvane/Dev/Diagnostics/ScriptedRun.h"

namespace corvane {

std::unique_ptr<QObject> DevToolsEntry::startDiagnostics(AppModel& model, StatusItemController* statusItem,
                                                         std::function<void()> quit) {
    return corvane::startDiagnostics(model, statusItem, std::move(quit));
}

void DevToolsEntry::startBench(AppModel& model) { DebugBench::runIfRequested(model); }

}  // namespace corvane

// The scripted run's words that start the real-window scroll benchmark: "realscroll" on the main
// window, "panelscroll" on the tray panel while it is shown. Arguments: label, seconds (6 when missing
// or not a number), hover (on unless a third argument is given and is not "hover"), dir ("mixed" when
// missing). The run waits for the benchmark's end, has the hang report written and goes on at once,
// without a pause or a capture.
#include <QWidget>

#include "Corvane/Dev/Scroll/RealScrollBench.h"
#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/LayoutTiming.h"
#include "Corvane/Dev/Diagnostics/ScriptWords.h"
#include "Corvane/App/StatusItemController.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Views/Shell/RootView.h"

namespace corvane {

namespace {

bool startBench(QWidget* window, const ScriptStep& step, ScriptContext& c, ScriptWords::Finish finish) {
    const auto label = step.arg(0);
    if (!label || !window || !window->isVisible()) return false;
    RealScrollBench::Options o;
    o.label = *label;
    o.seconds = step.number(1).value_or(6);
    o.hover = !step.arg(2) || *step.arg(2) == QStringLiteral("hover");
    o.dir = step.arg(3).value_or(QStringLiteral("mixed"));
    o.shotsDir = c.shotsDir;
    // The main window's sidebar, also for a run on the panel.
    QPointer<RootView> root = qobject_cast<RootView*>(DebugSnapshots::mainWindow());
    o.toggleSidebar = [root] {
        if (root) root->toggleSidebar();
    };
    AppModel* model = &c.model;
    o.stepSelection = [model] {
        auto& navigation = model->navigation();
        navigation.setSelection(RealScrollBench::nextSelection(model->feed().installedAgents(), navigation.selection()));
    };
    o.clearLayoutTotals = &LayoutTiming::clear;
    if (const auto fragments = LayoutTiming::fragmentsFrom(c.model.appContext().switches.layoutTiming)) {
        LayoutTiming::install(*fragments);
        o.layoutReport = [] { return std::optional<QByteArray>(LayoutTiming::report().toUtf8()); };
    }
    std::function<void()> flushHangs = c.flushHangs;
    o.done = [finish, flushHangs] {
        if (flushHangs) flushHangs();
        finish(ScriptWords::After::next);
    };
    RealScrollBench::start(window, std::move(o));
    return true;
}

}  // namespace

void addRealScrollWords(ScriptWords& words) {
    words.addRun("realscroll", [](const ScriptStep& step, ScriptContext& c, ScriptWords::Finish finish) {
        return startBench(DebugSnapshots::mainWindow(), step, c, std::move(finish));
    });
    words.addRun("panelscroll", [](const ScriptStep& step, ScriptContext& c, ScriptWords::Finish finish) {
        return startBench(c.statusItem ? c.statusItem->debugPanel() : nullptr, step, c, std::move(finish));
    });
}

}  // namespace corvane

// The words the run waits for: typing a search, the synthetic scroll benchmark, the zoom sweeps and a
// plain wait. Each falls back to an unknown word (pause and capture) when its conditions fail.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/ScriptWords.h"
#include "Corvane/Dev/Diagnostics/ScrollBench.h"
#include "Corvane/Store/AppModel.h"

namespace corvane {

namespace {

// The ends of the text's user-perceived characters, in order.
std::vector<int> graphemeEnds(const QString& text) {
    std::vector<int> ends;
    // For an "e" with a combining accent followed by "x" the ends are 2 and 3, so no prefix cut at
    // them splits a character. The finder returns -1 past the last boundary, which stops the loop,
    // and empty text gives no ends.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0) ends.push_back(int(finder.position()));
    return ends;
}

// Sets one longer prefix per call and re-arms itself: "abc" sets "a", "ab" and "abc" 90 ms apart,
// and finishes 90 ms after the last. With no ends it finishes at once and leaves the search as it
// was.
void typeSearch(DashboardState* dashboard, QString text, std::vector<int> ends, size_t k, ScriptWords::Finish finish) {
    if (k >= ends.size()) {
        finish(ScriptWords::After::settleAndCapture);
        return;
    }
    dashboard->setSearch(text.left(ends[k]).toStdString());
    QTimer::singleShot(90, dashboard, [=] { typeSearch(dashboard, text, ends, k + 1, finish); });
}

// One sweep's state, shared by its timer callbacks, which keep it alive between frames. The window
// runs from `from` to `to` and back, and `times` collects both passes.
struct Sweep {
    QPointer<QWidget> window;
    QRect from, to;
    int count = 0;
    int k = 0;
    bool back = false;
    std::vector<double> times;
    QString label, dir;
    ScriptWords::Finish finish;
};

// Each component is rounded by itself: x from 100 to 40 at f = 0.25 gives 85. f = 1 lands exactly
// on b.
QRect between(const QRect& a, const QRect& b, double f) {
    auto mix = [f](int x, int y) { return int(std::lround(x + (y - x) * f)); };
    return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

void sweepFrame(const std::shared_ptr<Sweep>& s) {
    if (!s->window) {
        s->finish(ScriptWords::After::settleAndCapture);
        return;
    }
    // The end of a pass: k restarts and 600 ms go by untimed. The first time this starts the way
    // back, the second time it writes the line, so a count of 12 records 24 times.
    if (s->k >= s->count) {
        s->k = 0;
        QTimer::singleShot(600, s->window, [s] {
            if (!s->back) {
                s->back = true;
                sweepFrame(s);
                return;
            }
            DiagnosticsFiles::appendLine(s->dir + "/frames.txt", zoomFramesLine(s->label, s->times));
            s->finish(ScriptWords::After::settleAndCapture);
        });
        return;
    }
    // Stepped before the division, so a pass starts at 1/count and its last frame has f = 1.
    ++s->k;
    const double f = double(s->k) / s->count;
    const QRect frame = s->back ? between(s->to, s->from, f) : between(s->from, s->to, f);
    QElapsedTimer timer;
    timer.start();
    s->window->setGeometry(frame);
    // Layout requests are normally handled later by the event loop. Sending them here, and using
    // repaint rather than update, puts layout and painting inside the timed span.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    s->window->repaint();
    s->times.push_back(timer.nsecsElapsed() / 1e6);
    QTimer::singleShot(16, s->window, [s] { sweepFrame(s); });
}

}  // namespace

void addRunWords(ScriptWords& words) {
    words.addRun("search", [](const ScriptStep& step, ScriptContext& c, ScriptWords::Finish finish) {
        const auto agent = step.agent(0);
        if (!agent || step.args.size() < 2) return false;
        c.model.navigation().setSelection(SidebarItem::agent(*agent));
        const QString text = step.args[1];
        typeSearch(&c.model.dashboards().of(*agent), text, graphemeEnds(text), 0, std::move(finish));
        return true;
    });
    words.addRun("scroll", [](const ScriptStep& step, ScriptContext& c, ScriptWords::Finish finish) {
        const auto agent = step.agent(0);
        if (!agent) return false;
        c.model.navigation().setSelection(SidebarItem::agent(*agent));
        if (const auto layout = step.arg(2))
            c.model.dashboards().of(*agent).setLayout(*layout == "list" ? DashboardLayout::list : DashboardLayout::grid);
        const int frames = int(step.count(1).value_or(240));
        const QString label = step.text, dir = c.shotsDir;
        // The values are copied because the callback runs after this handler has returned. The
        // main window is looked up when the timer fires.
        QTimer::singleShot(1200, &c.model, [frames, label, dir, finish] {
            ScrollBench::run(DebugSnapshots::mainWindow(), frames, 36, label, dir,
                             [finish] { finish(ScriptWords::After::settleAndCapture); });
        });
        return true;
    });
    words.addRun("zoomsteps", [](const ScriptStep& step, ScriptContext& c, ScriptWords::Finish finish) {
        QWidget* window = DebugSnapshots::mainWindow();
        if (!window || !window->screen()) return false;
        auto s = std::make_shared<Sweep>();
        s->window = window;
        s->from = window->geometry();
        s->to = window->screen()->availableGeometry();
        // No number gives 12 frames; zero or less becomes 1, so each pass has at least one frame.
        s->count = int(std::max(1LL, step.count(0).value_or(12)));
        s->label = step.text;
        s->dir = c.shotsDir;
        s->finish = std::move(finish);
        sweepFrame(s);
        return true;
    });
    words.addRun("wait", [](const ScriptStep& step, ScriptContext& c, ScriptWords::Finish finish) {
        if (step.args.isEmpty()) return false;
        // Without a readable number the wait is one second. The limits of zero and one hour also
        // keep the value within an int.
        const double ms = std::clamp(step.number(0).value_or(1000.0), 0.0, 3600.0 * 1000);
        QTimer::singleShot(int(ms), &c.model, [finish] { finish(ScriptWords::After::next); });
        return true;
    });
}

}  // namespace corvane

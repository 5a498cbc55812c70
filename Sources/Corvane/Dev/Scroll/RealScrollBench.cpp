/*
 * Drives a scroll area with synthetic wheel gestures, or triggers sidebar or selection actions
 * instead, and measures how well the window keeps up. After `start`, `begin` finds the scroll area
 * and installs the hooks; a timer then calls `step`, while the event filter collects frame times
 * and the loop callbacks collect busy times. `finish`, reached from `begin` or `step`, removes the
 * hooks, turns both series into one line of text and schedules the bench's own deletion, so
 * callers must not delete it.
 */
#include "Corvane/Dev/Scroll/RealScrollBench.h"

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "Corvane/Dev/Bench/DebugBench.h"
#include "Corvane/Dev/Diagnostics/LoopPasses.h"
#include "Corvane/Views/List/LazyList.h"
#include "Corvane/Views/Overlay/ScrollActivity.h"

namespace corvane {

namespace {
// One gesture is 144 ticks of the 8 ms timer, about 1.15 s: finger on ticks 0 to 25, momentum on
// 26 to 119, then 24 ticks of rest.
constexpr int cycleLength = 144;
constexpr int fingerEnd = 25;     // the ended phase
constexpr int momentumEnd = 119;  // the momentum's end
// Actions fall on ticks 6, 90, 174 and so on, about 672 ms apart.
constexpr int actEvery = 84;      // sidebar and select modes
constexpr int actAt = 6;
constexpr double decay = 0.955;
constexpr double throwVelocity = 34;

RealScrollBench*& current() {
    static RealScrollBench* bench = nullptr;
    return bench;
}

// The target is replaced only on commit, so a failed open or short write leaves an earlier file as
// it was. Empty bytes still create a file, which the ".started" mark relies on.
void writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size()) out.commit();
}
}  // namespace

// Finger and momentum phases are folded into Qt's single one. Lifting the finger (4) and the end
// of momentum (3) both give ScrollEnd, so one gesture has two ends with ScrollMomentum between
// them.
Qt::ScrollPhase RealScrollBench::WheelStep::phase() const {
    if (scrollPhase == 1) return Qt::ScrollBegin;
    if (scrollPhase == 2) return Qt::ScrollUpdate;
    if (scrollPhase == 4 || momentumPhase == 3) return Qt::ScrollEnd;
    return Qt::ScrollMomentum;
}

// The caller keeps `velocity` between calls, so ticks must come in order: tick 25 sets it to 34,
// tick 26 sends it whole, tick 27 sends 34 * 0.955 = 32.47. The rest ticks return nothing.
std::optional<RealScrollBench::WheelStep> RealScrollBench::cycleStep(int64_t tick, const QString& dir, double& velocity) {
    const int64_t phase = tick % cycleLength;
    const int64_t cycle = tick / cycleLength;
    // Any direction other than "up" or "down" runs three cycles down and one up: cycle 3, ticks
    // 432 to 575, is the first upward one.
    const double sign = dir == "up" ? 1 : dir == "down" ? -1 : cycle % 4 == 3 ? 1 : -1;
    WheelStep s;
    if (phase == 0) s = {1, 0, 4};
    else if (phase < fingerEnd) s = {2, 0, 22};
    else if (phase == fingerEnd) {
        velocity = throwVelocity;
        s = {4, 0, 0};
    } else if (phase == fingerEnd + 1) s = {0, 1, velocity};
    else if (phase < momentumEnd) {
        velocity *= decay;
        s = {0, 2, velocity};
    } else if (phase == momentumEnd) s = {0, 3, 0};
    else return std::nullopt;
    s.delta *= sign;
    return s;
}

// `t` is in seconds, `busy` in milliseconds. Frames at 0, 0.010, 0.020 and 0.040 give intervals of
// 10, 10 and 20 ms: refresh 10, expected 40 / 10 = 4 against 3 seen, so one dropped (25%) and one
// hitch, as 20 exceeds 15. Fewer than three frames leave this part out.
QString RealScrollBench::summaryLine(const QString& label, const std::vector<double>& t, std::vector<double> busy, double scrolled) {
    QString line = label;
    if (t.size() >= 3) {
        const size_t n = t.size();
        std::vector<double> intervals;
        for (size_t i = 0; i + 1 < n; ++i) intervals.push_back((t[i + 1] - t[i]) * 1000);
        std::vector<double> sorted = intervals;
        std::sort(sorted.begin(), sorted.end());
        // The refresh period is estimated from the run itself, as the interval a tenth of the way
        // up the sorted list, so late frames do not stretch it.
        const double refresh = sorted[(n - 1) / 10];
        const int64_t expected = refresh > 0 ? std::llround((t[n - 1] - t[0]) * 1000 / refresh) : int64_t(n - 1);
        const int64_t dropped = std::max<int64_t>(0, expected - int64_t(n - 1));
        const double share = double(dropped) / double(std::max<int64_t>(expected, 1)) * 100;
        const auto hitches = std::count_if(intervals.begin(), intervals.end(), [&](double d) { return d > 1.5 * refresh; });
        line += QString::asprintf("  refresh %.1f ms  frames %d/%d  dropped %d (%.1f%%)  hitches %d  worst %.0f ms", refresh, int(n - 1),
                                  int(expected), int(dropped), share, int(hitches), sorted.back());
    }
    if (!busy.empty()) {
        std::sort(busy.begin(), busy.end());
        // Takes the sample at index size * p, capped at the last: with 10 samples p50 is the sixth
        // smallest and p99 the largest.
        auto at = [&](double p) { return busy[std::min(busy.size() - 1, size_t(double(busy.size()) * p))]; };
        double total = 0;
        for (double b : busy) total += b;
        const auto over = [&](double ms) { return int(std::count_if(busy.begin(), busy.end(), [ms](double b) { return b > ms; })); };
        line += QString::asprintf("  | main busy p50 %.1f p95 %.1f p99 %.1f max %.0f  >8.3ms %d  >16.7ms %d  total %.0f ms", at(0.5),
                                  at(0.95), at(0.99), busy.back(), over(8.33), over(16.7), total);
    }
    line += QString::asprintf("  scrolled %.0f pt", scrolled);
    return line;
}

SidebarItem RealScrollBench::nextSelection(const std::vector<ludrel::AgentID>& installed, const SidebarItem& now) {
    std::vector<SidebarItem> cycle;
    for (size_t i = 0; i < std::min<size_t>(4, installed.size()); ++i) cycle.push_back(SidebarItem::agent(installed[i]));
    cycle.push_back(SidebarItem::overview());
    cycle.push_back(SidebarItem::usage());
    cycle.push_back(SidebarItem::settings());
    auto it = std::find(cycle.begin(), cycle.end(), now);
    // The test itself advances `it`. An item outside the cycle and the last one, settings, both
    // lead back to the front, which is overview when no agent is installed.
    if (it == cycle.end() || ++it == cycle.end()) return cycle.front();
    return *it;
}

RealScrollBench* RealScrollBench::running() { return current(); }

// Registered before `begin`, because `begin` may finish at once and `finish` clears the entry. In
// that case `done` has already run and the returned bench is awaiting deletion.
RealScrollBench* RealScrollBench::start(QWidget* window, Options options) {
    auto* bench = new RealScrollBench(std::move(options));
    current() = bench;
    bench->begin(window);
    return bench;
}

RealScrollBench::RealScrollBench(Options options) : options_(std::move(options)) {}

RealScrollBench::~RealScrollBench() {
    // Only its own entry is cleared, so a bench that goes late leaves a newer one registered.
    if (current() == this) current() = nullptr;
}

double RealScrollBench::offset() const {
    if (!scrollView_) return 0;
    if (auto* list = qobject_cast<LazyList*>(scrollView_.data())) return list->scrollOffset();
    return scrollView_->verticalScrollBar()->value();
}

void RealScrollBench::begin(QWidget* window) {
    // Cleared before anything can fail, so no run reports an earlier run's layout passes.
    if (options_.clearLayoutTotals) options_.clearLayoutTotals();
    window_ = window;
    if (!window_) return finish();
    hoverPoint_ = QPointF(window->width() * 0.62, window->height() * 0.45);
    // Climbs from the deepest widget under the hover point to the nearest enclosing scroll area,
    // going no higher than the window.
    for (QWidget* w = window->childAt(hoverPoint_.toPoint()); w && !scrollView_; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) scrollView_ = area;
        if (w == window) break;
    }
    if (!scrollView_) return finish();
    started_ = true;
    startOffset_ = offset();
    // Frames: the window's update requests, on the widget and on its platform window.
    window->installEventFilter(this);
    if (QWindow* handle = window->windowHandle()) {
        handle->installEventFilter(this);
        windowHandle_ = handle;
    }
    passes_ = std::make_unique<LoopPasses>([this] { busySince_ = DebugBench::monotonicSeconds(); },
                                           [this] {
                                               // A pass end with no recorded start is ignored;
                                               // zeroing the start afterwards keeps one pass from
                                               // being counted twice.
                                               if (busySince_ <= 0) return;
                                               busy_.push_back((DebugBench::monotonicSeconds() - busySince_) * 1000);
                                               busySince_ = 0;
                                           });
    start_ = DebugBench::monotonicSeconds();
    // Written only once a scroll area is found and the hooks are in place.
    writeWhole(QDir(options_.shotsDir).filePath(options_.label + ".started"), {});
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(8);
    connect(timer_, &QTimer::timeout, this, &RealScrollBench::step);
    timer_->start();
}

// Only observes: the base class returns false, so the update request still reaches its receiver.
bool RealScrollBench::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::UpdateRequest && !finished_) {
        const double now = DebugBench::monotonicSeconds();
        // The widget and its platform window may both see one frame's request.
        if (frameTimes_.empty() || now - frameTimes_.back() > 1e-4) frameTimes_.push_back(now);
    }
    return QObject::eventFilter(watched, event);
}

void RealScrollBench::step() {
    if (!scrollView_ || DebugBench::monotonicSeconds() - start_ > options_.seconds) return finish();
    if (options_.dir == "sidebar" || options_.dir == "select") {
        if (tick_ % actEvery == actAt) {
            const auto& act = options_.dir == "sidebar" ? options_.toggleSidebar : options_.stepSelection;
            if (act) act();
        }
        ++tick_;
        return;
    }
    // The tick advances during the rest too, otherwise the cycle would never leave it.
    const std::optional<WheelStep> s = cycleStep(tick_++, options_.dir, velocity_);
    if (!s) return;
    // Looked up on every step, since scrolling changes which widget lies under the point.
    QWidget* target = window_ ? window_->childAt(hoverPoint_.toPoint()) : nullptr;
    if (!target) target = scrollView_->viewport();
    const QPointF local = target->mapFrom(window_ ? window_.data() : target, hoverPoint_);
    const QPointF global = target->mapToGlobal(local);
    // Truncation makes the tail of the momentum, from tick 103 of a cycle, send zero deltas,
    // though the phases still arrive.
    const int delta = int(s->delta);
    ScrollActivity::noteScroll();
    // Qt hands a synthetic wheel event to its receiver only, never on to the parents (a real one goes up
    // until some widget takes it), so it goes to the scroll view's viewport, the widget that scrolls.
    QWidget* port = scrollView_->viewport();
    const QPointF portLocal = window_ && window_->isAncestorOf(port) ? port->mapFrom(window_.data(), hoverPoint_) : local;
    QWheelEvent wheel(portLocal, global, QPoint(0, delta), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, s->phase(),
                      false, Qt::MouseEventSynthesizedByApplication);
    QApplication::sendEvent(port, &wheel);
    if (options_.hover && window_) {
        QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
}

// Runs its body once. A run that never found a scroll area still adds its line, without frame or
// busy figures.
void RealScrollBench::finish() {
    if (finished_) return;
    finished_ = true;
    if (timer_) timer_->stop();
    passes_.reset();
    if (window_) window_->removeEventFilter(this);
    if (windowHandle_) windowHandle_->removeEventFilter(this);

    const QString path = QDir(options_.shotsDir).filePath("realscroll.txt");
    // Earlier lines are read back and rewritten with the new one, so the file gathers the runs.
    QByteArray text;
    if (QFile f(path); f.open(QIODevice::ReadOnly)) text = f.readAll();
    text += summaryLine(options_.label, frameTimes_, busy_, offset() - startOffset_).toUtf8() + "\n";
    writeWhole(path, text);
    if (started_ && options_.layoutReport)
        if (const std::optional<QByteArray> report = options_.layoutReport())
            writeWhole(QDir(options_.shotsDir).filePath(options_.label + ".layout.txt"), *report);

    // The entry is cleared and `done` moved out first, so the callback may start the next bench.
    // Deletion is deferred because `finish` can be running inside the timeout of a timer this
    // object owns.
    if (current() == this) current() = nullptr;
    std::function<void()> done = std::move(options_.done);
    deleteLater();
    if (done) done();
}

}  // namespace corvane

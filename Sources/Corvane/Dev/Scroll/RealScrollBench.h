#pragma once
// Drives a real window with synthetic trackpad scrolling for a set time and appends one line of
// frame and main-thread figures to "realscroll.txt" in the shots folder. The diagnostics script
// starts it ("realscroll" for the main window, "panelscroll" for the tray panel) and waits for
// `done`.
//
// The probe point sits at 62 % of the window's width and 45 % of its height; the scroll area under
// it is driven. A 120 Hz precise timer fires the scroll cycle (`cycleStep`): 144 firings, a finger
// part of 26, a momentum part of 94 whose delta decays by 0.955 a firing, and 24 quiet ones. Each
// wheel event is sent to that scroll area's viewport (Qt passes no synthetic wheel event on to
// parents) after the application's scroll monitor is told
// of it, and (with `hover`) followed by a pointer move over the probe. Modes: "up", "down", "mixed"
// (three cycles down, one back), "sidebar" and "select" (toggle the sidebar or step the sidebar's
// selection every 84th firing, from the 7th, without scrolling).
//
// Frames are the window's update requests (Qt Widgets has no display link); main-thread busy spans
// are the event loop's passes (LoopPasses). Without vsync (Xvfb, offscreen)
// refresh, dropped and hitches say little; the busy figures keep their meaning.
//
// A run that finds no scroll area under the probe ends at set-up: its line holds only the label and
// "scrolled 0 pt", and it writes neither the marker nor a layout report. Main thread only.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Corvane/Store/Navigation.h"

class QAbstractScrollArea;
class QTimer;
class QWidget;

namespace corvane {

class LoopPasses;

class RealScrollBench final : public QObject {
public:
    struct Options {
        QString label;
        double seconds = 6;
        bool hover = true;
        QString dir = QStringLiteral("mixed");
        QString shotsDir;
        std::function<void()> done;
        // "sidebar" and "select" modes act through these.
        std::function<void()> toggleSidebar;
        std::function<void()> stepSelection;
        // Layout timing, when switched on: totals cleared at the start, the report after the end.
        std::function<void()> clearLayoutTotals;
        std::function<std::optional<QByteArray>()> layoutReport;
    };

    // One firing of the scroll cycle: Qt's phase, and the scroll and momentum phases of a trackpad.
    struct WheelStep {
        int scrollPhase = 0;    // 1 began, 2 changed, 4 ended, 0 none
        int momentumPhase = 0;  // 1 begin, 2 continue, 3 end, 0 none
        double delta = 0;       // points, signed: positive moves the content down (scrolls up)
        Qt::ScrollPhase phase() const;
    };
    // The event of firing `tick` in mode `dir` ("up", "down", anything else mixed); `velocity` is the
    // cycle's momentum, kept between firings. None in a cycle's quiet part.
    static std::optional<WheelStep> cycleStep(int64_t tick, const QString& dir, double& velocity);
    // The report line: the label, then the frame figures (3 timestamps or more, in seconds), the
    // busy figures (any span, in ms) and the points scrolled.
    static QString summaryLine(const QString& label, const std::vector<double>& frameTimes, std::vector<double> busyMs,
                               double scrolled);
    // The selection after `current` in the cycle of the first four installed agents, then overview,
    // usage and settings (wrapping); the cycle's first when `current` is not in it.
    static SidebarItem nextSelection(const std::vector<ludrel::AgentID>& installed, const SidebarItem& current);

    // The run in progress, if any.
    static RealScrollBench* running();
    // Makes a bench, keeps it as the running one and starts it on `window`.
    static RealScrollBench* start(QWidget* window, Options options);

    ~RealScrollBench() override;

    bool started() const { return started_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit RealScrollBench(Options options);
    void begin(QWidget* window);
    void step();
    void finish();
    double offset() const;

    Options options_;
    QPointer<QWidget> window_;
    QPointer<QAbstractScrollArea> scrollView_;
    QPointer<QObject> windowHandle_;
    QTimer* timer_ = nullptr;
    std::unique_ptr<LoopPasses> passes_;
    std::vector<double> frameTimes_;
    std::vector<double> busy_;
    double busySince_ = 0;
    int64_t tick_ = 0;
    double velocity_ = 0;
    double start_ = 0;
    double startOffset_ = 0;
    QPointF hoverPoint_;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace corvane

/*
 * Notes the time of wheel events through one application-wide filter and derives from it whether
 * the user is scrolling. Hover handlers ask that question before they light a widget. Times come
 * from the replaceable clock, so they are comparable only while the same clock is in place.
 */
#include "Corvane/Views/Overlay/ScrollActivity.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <chrono>

namespace corvane::ScrollActivity {

namespace {

double& lastEvent() {
    static double t = 0;
    return t;
}

// Only reads the clock: the event goes on to its target, so scroll views keep scrolling.
class WheelMonitor final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Wheel) noteScroll();
        return false;
    }
};

}  // namespace

void install() {
    static bool installed = false;
    // Without an application object the flag stays unset, so a later call can still install the
    // filter.
    if (installed || !qApp) return;
    installed = true;
    qApp->installEventFilter(new WheelMonitor(qApp));
}

void noteScroll() { lastEvent() = uptime(); }

double lastScroll() { return lastEvent(); }

std::function<double()>& clock() {
    static std::function<double()> c = [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
    return c;
}

double uptime() { return clock()(); }

// With the last wheel event at 10.0, a time of 10.1 counts as scrolling and 10.2 does not.
bool isScrollingAt(double now, double last) { return last > 0 && now - last < quietAfter; }

bool isScrolling() { return isScrollingAt(uptime(), lastScroll()); }

namespace {
class HoverHighlight final : public QObject {
public:
    HoverHighlight(QWidget* w, std::function<void(bool)> set) : QObject(w), set_(std::move(set)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::HoverMove:
            case QEvent::MouseMove:
            case QEvent::HoverEnter:
                // A move during a scroll leaves on_ false, so the first move after the quiet time
                // lights the widget.
                if (!on_ && !isScrolling()) {
                    on_ = true;
                    set_(true);
                }
                break;
            case QEvent::HoverLeave:
            case QEvent::Leave:
                // Leaving is not held back by scrolling, and set_(false) runs only after a
                // set_(true).
                if (on_) {
                    on_ = false;
                    set_(false);
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    std::function<void(bool)> set_;
    bool on_ = false;
};
}  // namespace

void hoverHighlight(QWidget* widget, std::function<void(bool)> set) {
    if (!widget) return;
    install();
    // Makes Qt send hover events to the widget even without mouse tracking.
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(new HoverHighlight(widget, std::move(set)));
}

}  // namespace corvane::ScrollActivity

/*
 * Turns the time since the last wheel event into a yes or no, and uses it in an event filter that
 * holds back a widget's hover highlight.
 */
#include "App/ScrollActivity.h"

#include <QEvent>
#include <QWidget>

namespace corvane::ScrollActivity {

// With `last` 10.0, a `now` of 10.1 still counts as scrolling and 10.2 does not.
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
                // `on_` limits `set_` to real changes; after a scroll, the next pointer move
                // lights the widget.
                if (!on_ && !isScrolling()) {
                    on_ = true;
                    set_(true);
                }
                break;
            case QEvent::HoverLeave:
            case QEvent::Leave:
                if (on_) {
                    on_ = false;
                    set_(false);
                }
                break;
            default:
                break;
        }
        // Nothing is consumed: the widget still handles these events itself.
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
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(new HoverHighlight(widget, std::move(set)));
}

}  // namespace corvane::ScrollActivity

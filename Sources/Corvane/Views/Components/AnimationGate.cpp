#include "Corvane/Views/Components/AnimationGate.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cstdlib>


namespace corvane {
namespace {
void refreshEveryGate() {
    if (qApp)
        for (QWidget* w : QApplication::topLevelWidgets()) AnimationGate::refreshAll(w);
}
}  // namespace

void ScreenVisibility::setActive(QWidget* screen, bool active) {
    if (!screen) return;
    screen->setProperty("corvScreenActive", active);
    AnimationGate::refreshAll(screen);
}

bool ScreenVisibility::isActive(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant v = w->property("corvScreenActive");
        if (v.isValid()) return v.toBool();
    }
    return true;
}

AnimationGate::AnimationGate(QWidget* widget, std::function<void(bool)> onChange)
    : QObject(widget), widget_(widget), onChange_(std::move(onChange)) {
    // One listener for all the gates, for the rest of the process.
    static const ReduceMotion::Subscription following = ReduceMotion::onChange(refreshEveryGate);
    widget_->installEventFilter(this);
    watchWindow();
}

void AnimationGate::watchWindow() {
    QWidget* w = widget_->window();
    if (w == window_) {
        watchHandle();
        return;
    }
    if (window_ && window_ != widget_) window_->removeEventFilter(this);
    window_ = w;
    if (window_ && window_ != widget_) window_->installEventFilter(this);
}

// Exposure is reported to the native window, not to the widget: watch it once it exists.
void AnimationGate::watchHandle() {
    QWindow* h = window_ ? window_->windowHandle() : nullptr;
    if (h == handle_) return;
    if (handle_) handle_->removeEventFilter(this);
    handle_ = h;
    if (handle_) handle_->installEventFilter(this);
}

bool AnimationGate::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::ParentChange:
    case QEvent::WinIdChange:
        watchWindow();
        watchHandle();
        refresh();
        break;
    default:
        break;
    }
    return false;
}

// The window shell marks each kept screen with its activity object (property "corvScreenActivity", a
// QObject with the signal activeChanged(bool)); it is looked up by name so that the gate works in hosts
// without a shell.
void AnimationGate::watchScreen() {
    QObject* found = nullptr;
    for (const QWidget* w = widget_; w && !found; w = w->parentWidget()) {
        QVariant v = w->property("corvScreenActivity");
        if (v.isValid()) found = v.value<QObject*>();
    }
    if (found == screen_) return;
    if (screen_) disconnect(screen_, nullptr, this, nullptr);
    screen_ = found;
    screenActive_ = true;
    if (screen_) connect(screen_, SIGNAL(activeChanged(bool)), this, SLOT(screenActivityChanged(bool)));
}

void AnimationGate::screenActivityChanged(bool active) {
    screenActive_ = active;
    refresh();
}

void AnimationGate::refresh() {
    bool open = false;
    if (widget_->isVisible() && window_) {
        QWindow* handle = window_->windowHandle();
        bool exposed = handle && handle->isExposed();
        bool minimised = window_->windowState() & Qt::WindowMinimized;
        watchScreen();
        open = exposed && !minimised && screenActive_ && ScreenVisibility::isActive(widget_) && !ReduceMotion::enabled();
    }
    if (known_ && open == open_) return;
    known_ = true;
    open_ = open;
    if (onChange_) onChange_(open);
}

void AnimationGate::refreshAll(QWidget* root) {
    if (!root) return;
    for (AnimationGate* gate : root->findChildren<AnimationGate*>()) gate->refresh();
}

}  // namespace corvane

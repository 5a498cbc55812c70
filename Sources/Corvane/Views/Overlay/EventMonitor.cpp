/*
 * Offers mouse, key and wheel input to registered handlers through one filter on the application.
 * eventFilter() drops other event types, asks firstDelivery() whether this receiver is the input's
 * first, then calls the handlers in order until one returns true. firstDelivery() judges by the
 * signatures of the inputs before, which it alone writes.
 */
#include "Corvane/Views/Overlay/EventMonitor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace corvane {

EventMonitor& EventMonitor::shared() {
    // Never deleted, so no destructor runs at static teardown, when the application object may be
    // gone.
    static EventMonitor* instance = new EventMonitor();
    return *instance;
}

EventMonitor::EventMonitor() = default;

EventMonitor::Token EventMonitor::add(std::vector<QEvent::Type> types, Handler handler) {
    // Handlers added before the application object exists are stored, but the filter is installed
    // by the first add() made after that.
    if (!installed_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        installed_ = true;
    }
    const Token token = next_++;
    entries_.push_back({token, std::move(types), std::move(handler)});
    return token;
}

void EventMonitor::remove(Token token) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; }),
                   entries_.end());
}

bool EventMonitor::contains(Token token) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; });
}

bool EventMonitor::firstDelivery(QObject* receiver, QEvent* event) {
    auto* input = static_cast<QInputEvent*>(event);
    int detail = 0;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* m = static_cast<QMouseEvent*>(event);
            const QPointF g = m->globalPosition();
            // Tells apart inputs that share a timestamp: a left press (button 1) at (100, 200)
            // gives 7919 + 3100 + 200 = 11219.
            detail = int(m->button()) * 7919 + int(g.x()) * 31 + int(g.y());
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            detail = static_cast<QKeyEvent*>(event)->key();
            break;
        case QEvent::Wheel: {
            auto* w = static_cast<QWheelEvent*>(event);
            detail = w->angleDelta().y() * 31 + w->angleDelta().x();
            break;
        }
        default:
            break;
    }
    const Signature sig{event->type(), input->timestamp(), detail};
    if (receiver->isWindowType()) {
        // Platform input reaches the window first, then Qt hands it to the widget.
        lastWindow_ = sig;
        // A new window input ends the previous widget chain; its event's address may be reused.
        lastWidgetEvent_ = nullptr;
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget) return false;
    // A stamp of 0 identifies nothing, so events without a time are not taken for forwarded ones.
    if (sig.stamp != 0 && sig == lastWindow_) return false;  // the window's input, forwarded
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // Keys sent straight to a widget go to the focus widget; ignored ones travel up its parents.
        QWidget* focus = QApplication::focusWidget();
        // A top-level widget counts as first only when the focus is not on a widget inside it.
        return widget == focus || (widget->isWindow() && (!focus || focus->window() != widget));
    }
    // A mouse or wheel event ignored by a child travels up as the same object.
    if (event == lastWidgetEvent_ && sig == lastWidget_) return false;
    lastWidgetEvent_ = event;
    lastWidget_ = sig;
    return true;
}

bool EventMonitor::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            break;
        default:
            return false;
    }
    if (entries_.empty()) return false;
    if (!firstDelivery(watched, event)) return false;
    // Tokens are collected first because a handler may add or remove entries, which would
    // invalidate iterators into entries_. Handlers added meanwhile wait for the next input.
    std::vector<Token> tokens;
    for (const Entry& e : entries_) {
        if (std::find(e.types.begin(), e.types.end(), event->type()) != e.types.end()) tokens.push_back(e.token);
    }
    for (Token t : tokens) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == t; });
        if (it == entries_.end()) continue;  // removed by an earlier handler
        // The copy keeps the callable alive if it removes its own entry.
        Handler h = it->handler;
        if (h(watched, event)) return true;
    }
    return false;
}

}  // namespace corvane

#include "Views/Overlay/EventMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace corvane {

EventMonitor& EventMonitor::shared() {
    static EventMonitor* instance = new EventMonitor();
    return *instance;
}

EventMonitor::EventMonitor() = default;

EventMonitor::Token EventMonitor::add(std::vector<QEvent::Type> types, Handler handler) {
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

bool EventMonitor::seen(QEvent* event) {
    auto* input = static_cast<QInputEvent*>(event);
    int detail = 0;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* m = static_cast<QMouseEvent*>(event);
            const QPointF g = m->globalPosition();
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
    const quint64 stamp = input->timestamp();
    // The same event object passed on to a parent, or the window's event re-sent to its widget.
    const bool same = event == lastEvent_ ||
                      (stamp != 0 && stamp == lastStamp_ && event->type() == lastType_ && detail == lastDetail_);
    lastEvent_ = event;
    lastType_ = event->type();
    lastStamp_ = stamp;
    lastDetail_ = detail;
    return same;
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
    if (seen(event)) return false;
    std::vector<Token> tokens;
    for (const Entry& e : entries_) {
        if (std::find(e.types.begin(), e.types.end(), event->type()) != e.types.end()) tokens.push_back(e.token);
    }
    for (Token t : tokens) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == t; });
        if (it == entries_.end()) continue;  // removed by an earlier handler
        Handler h = it->handler;
        if (h(watched, event)) return true;
    }
    return false;
}

}  // namespace corvane

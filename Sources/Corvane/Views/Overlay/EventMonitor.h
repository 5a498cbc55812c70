#pragma once
// Application-wide input monitors: handlers that see every mouse press, release, key press and wheel
// event of the application once, before any widget does, and may swallow it.
//
// One event filter on the application dispatches to the registered handlers in the order they were
// added. Qt hands the same input to several receivers (the window, then the widget, then its parents
// while it is ignored); a handler is called once per input event, at its first receiver. A handler
// returns true to swallow the event (nothing else receives it). Main thread only.

#include <QEvent>
#include <QObject>
#include <functional>
#include <vector>

namespace corvane {

class EventMonitor final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QObject* receiver, QEvent* event)>;
    using Token = int;

    static EventMonitor& shared();

    // `types`: the event types the handler wants (MouseButtonPress, MouseButtonRelease, KeyPress,
    // Wheel, ...). Returns a token for `remove`.
    Token add(std::vector<QEvent::Type> types, Handler handler);
    void remove(Token token);
    bool contains(Token token) const;
    int count() const { return int(entries_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EventMonitor();
    struct Entry {
        Token token;
        std::vector<QEvent::Type> types;
        Handler handler;
    };
    struct Signature {
        QEvent::Type type = QEvent::None;
        quint64 stamp = 0;
        int detail = 0;
        bool operator==(const Signature&) const = default;
    };
    // Whether this delivery is the input's first (the window's, or the widget's when sent directly).
    bool firstDelivery(QObject* receiver, QEvent* event);

    std::vector<Entry> entries_;
    Token next_ = 1;
    bool installed_ = false;
    // The inputs dispatched last, to call handlers once per input.
    Signature lastWindow_;
    Signature lastWidget_;
    const QEvent* lastWidgetEvent_ = nullptr;
};

}  // namespace corvane

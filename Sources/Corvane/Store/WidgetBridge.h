#pragma once
// What the desktop widgets show, kept current from the session feed and the live tracker once started.

namespace corvane {

class LiveTracker;
class SessionFeed;

class WidgetBridge {
public:
    virtual ~WidgetBridge() = default;
    // Both outlive the bridge.
    virtual void start(const SessionFeed& feed, const LiveTracker& live) {
        feed_ = &feed;
        live_ = &live;
    }

protected:
    const SessionFeed* feed_ = nullptr;
    const LiveTracker* live_ = nullptr;
};

}  // namespace corvane

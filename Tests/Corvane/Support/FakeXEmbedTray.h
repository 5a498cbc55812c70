#pragma once
// An X11 system tray for tests, on the test's own X server through a connection of its own, as a
// desktop's tray is another client: it takes the "_NET_SYSTEM_TRAY_S0" selection, tells every client
// by "MANAGER" on the root window, and embeds each window that asks it to dock (puts it into its own
// window, sizes it and tells it "XEMBED_EMBEDDED_NOTIFY"). Leaving, it gives its icons back to the
// root window before its own window goes, as a tray that quits does. Its events are read on the main
// thread by a timer, so a test's wait drives it.
//
// Main thread only; needs the xcb platform (`start` is false elsewhere).

#include <QObject>
#include <QRect>
#include <QTimer>
#include <cstdint>
#include <vector>

namespace corvane::testing {

class FakeXEmbedTray final : public QObject {
    Q_OBJECT
public:
    static constexpr int iconSide = 24;

    FakeXEmbedTray();
    ~FakeXEmbedTray() override;

    // Connects, takes the selection and announces it, asking for icons in a visual with an alpha
    // channel with `alpha` ("_NET_SYSTEM_TRAY_VISUAL"); false without an X server (or such a
    // visual) or when another client holds the selection.
    bool start(bool alpha = false);
    // Gives the icons back to the root window and ends the tray's window.
    void leave();
    // Ends as a tray that crashes does: its connection closes, and the server puts the icons it
    // embedded back on the root window, mapped.
    void crash();

    // Every window that asked to dock, in order.
    const std::vector<uint32_t>& requests() const { return requests_; }
    // `icon` lies in the tray's window now and is mapped.
    bool holds(uint32_t icon) const;
    // `window` is mapped (on the root window or anywhere); false for a window that is gone.
    bool mapped(uint32_t window) const;
    // Where `icon` lies on screen.
    QRect screenRect(uint32_t icon) const;
    // `icon`'s pixels, row after row, as the server holds them (ARGB at depth 32, RGB below).
    std::vector<uint32_t> pixels(uint32_t icon) const;
    // The number of distinct colours in `icon`'s pixels: 1 for an icon left blank.
    int colours(uint32_t icon) const;
    // The depth of `window`'s visual; 0 for a window gone.
    int depth(uint32_t window) const;
    // A press and release of `button` in the middle of `icon`, as the server delivers a click; with
    // `doubleClick`, 0.1 s after the click before.
    void click(uint32_t icon, int button, bool doubleClick = false);

private:
    void readEvents();
    void embed(uint32_t icon);
    void disconnect();

    struct Connection;
    Connection* x_ = nullptr;
    uint32_t window_ = 0;
    std::vector<uint32_t> requests_;
    std::vector<uint32_t> icons_;
    QTimer poll_;
};

}  // namespace corvane::testing

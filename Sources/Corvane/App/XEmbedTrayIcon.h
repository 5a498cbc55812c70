#pragma once
// The application's tray item in an X11 system tray (the freedesktop system tray protocol): a small
// window of the application's own that draws the icon and that the tray's manager embeds (XEmbed)
// once asked to dock it.
//
// The window is shown first, off every screen and outside the window manager's care, and only then
// docked: the manager's reparenting keeps it mapped, so it never flashes on screen as a window of its
// own and is painted from its first frame. The manager sizes it; the icon fills it. A press of any
// button reports `activated` at the pointer's place (both buttons do the same in the application),
// but for the second press of a double click, which would close what the first opened; the tooltip
// shows on hover. Where the manager gives it back to the root window (a tray that quits
// hands its icons back, the X server does when a tray crashes) the window hides and `undocked`
// follows: it is never left on the desktop as a stray square.
//
// Main thread only, on the xcb platform; the manager outlives the icon.

#include <QAbstractNativeEventFilter>
#include <QIcon>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace corvane {

class X11TrayManager;

class XEmbedTrayIcon final : public QWidget, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit XEmbedTrayIcon(X11TrayManager& manager);
    ~XEmbedTrayIcon() override;

    // Asks the manager to embed the icon; false when no manager is there.
    bool dock();
    // The manager embedded the icon and has not given it back.
    bool docked() const { return docked_; }
    // The icon's window on the display.
    uint32_t windowNumber() const;
    // Where the icon lies on screen, while it is docked.
    std::optional<QRect> screenRect() const;

    void setIcon(const QIcon& icon);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void activated(QPoint at);
    void undocked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    X11TrayManager& manager_;
    QIcon icon_;
    bool alpha_ = false;
    bool docked_ = false;
};

}  // namespace corvane

#pragma once
// The X11 system tray's manager, as the freedesktop system tray protocol makes it known: it owns the
// screen's "_NET_SYSTEM_TRAY_S<n>" selection and, when it starts, tells every client through a
// "MANAGER" message on the root window. `owned` asks the display; `arrived` follows those messages,
// so a tray that starts after the application is seen at once, and `left` the manager's window
// going (a tray that quits or crashes). An icon docks by asking the manager with
// "SYSTEM_TRAY_REQUEST_DOCK". Off X11 it never answers yes.
//
// Main thread only; one is made by the tray backend.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "Corvane/App/TrayBackend.h"

namespace corvane {

class X11TrayManager final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11TrayManager(QObject* parent = nullptr);
    ~X11TrayManager() override;

    // A tray manager owns the selection now.
    bool owned() const { return owner() != 0; }
    // The manager's window, 0 when none owns the selection.
    uint32_t owner() const;
    // The manager draws its icons in a visual with an alpha channel ("_NET_SYSTEM_TRAY_VISUAL" of
    // depth 32): an icon may leave its background clear.
    bool wantsAlpha() const;
    // Asks the manager to embed `window`; false without a manager.
    bool requestDock(uint32_t window) const;
    // Says on `window` that it may be embedded and wants to be shown ("_XEMBED_INFO").
    void markEmbeddable(uint32_t window) const;
    // The screen's root window; 0 off X11.
    uint32_t root() const { return root_; }
    // Where `window` lies on screen now, as the server says; none off X11 or for a window gone.
    std::optional<QRect> screenRect(uint32_t window) const;
    // The colours the manager asks icons to be drawn in, when its window says them.
    std::optional<TrayColors> colors() const;
    // "_NET_SYSTEM_TRAY_COLORS": twelve cardinals, the red, green and blue of the normal, error,
    // warning and success colours, each 0 to 65535. None for fewer values.
    static std::optional<TrayColors> parseColors(const uint32_t* values, size_t count);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void arrived();
    void left();

private:
    // Listens for the end of the manager's window `window` (0: none).
    void follow(uint32_t window);

    uint32_t selection_ = 0;  // the selection's atom; 0 off X11
    uint32_t manager_ = 0;    // the "MANAGER" atom
    uint32_t colors_ = 0;     // the "_NET_SYSTEM_TRAY_COLORS" atom
    uint32_t opcode_ = 0;     // the "_NET_SYSTEM_TRAY_OPCODE" atom
    uint32_t visual_ = 0;     // the "_NET_SYSTEM_TRAY_VISUAL" atom
    uint32_t followed_ = 0;   // the manager's window whose end is listened for
    uint32_t root_ = 0;
};

}  // namespace corvane

#pragma once
// The X11 system tray's manager, as the freedesktop system tray protocol makes it known: it owns the
// screen's "_NET_SYSTEM_TRAY_S<n>" selection and, when it starts, tells every client through a
// "MANAGER" message on the root window. `owned` asks the display; `arrived` follows those messages,
// so a tray that starts after the application is seen at once. Off X11 it never answers yes.
//
// Main thread only; one is made by the tray backend.

#include <QAbstractNativeEventFilter>
#include <QObject>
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
    bool owned() const;
    // The colours the manager asks icons to be drawn in, when its window says them.
    std::optional<TrayColors> colors() const;
    // "_NET_SYSTEM_TRAY_COLORS": twelve cardinals, the red, green and blue of the normal, error,
    // warning and success colours, each 0 to 65535. None for fewer values.
    static std::optional<TrayColors> parseColors(const uint32_t* values, size_t count);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void arrived();

private:
    uint32_t selection_ = 0;  // the selection's atom; 0 off X11
    uint32_t manager_ = 0;    // the "MANAGER" atom
    uint32_t colors_ = 0;     // the "_NET_SYSTEM_TRAY_COLORS" atom
};

}  // namespace corvane

#pragma once
// The X11 system tray's manager, as the freedesktop system tray protocol makes it known: it owns the
// screen's "_NET_SYSTEM_TRAY_S<n>" selection and, when it starts, tells every client through a
// "MANAGER" message on the root window. `owned` asks the display; `arrived` follows those messages,
// so a tray that starts after the application is seen at once. Off X11 it never answers yes.
//
// Main thread only; one is made by the tray backend.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>

namespace corvane {

class X11TrayManager final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11TrayManager(QObject* parent = nullptr);
    ~X11TrayManager() override;

    // A tray manager owns the selection now.
    bool owned() const;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void arrived();

private:
    uint32_t selection_ = 0;  // the selection's atom; 0 off X11
    uint32_t manager_ = 0;    // the "MANAGER" atom
};

}  // namespace corvane

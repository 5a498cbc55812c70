#pragma once
// The desktop's tray as the status item controller sees it: whether a tray host is there, one item
// shown or not, its icon and tooltip, and its activations. The application's is `DesktopTrayBackend`; a
// test fakes it.

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

namespace corvane {

// The colours a tray host asks its icons to be drawn in: its text colour and its error, warning and
// success colours.
struct TrayColors {
    QColor normal, error, warning, success;
    bool operator==(const TrayColors&) const = default;
};

class TrayBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayBackend() override = default;

    // A tray host is there to show an item.
    virtual bool hostAvailable() const = 0;
    virtual void setShown(bool shown) = 0;
    virtual bool shown() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // Where the pointer was at the last activation, in global coordinates; none where the desktop
    // does not say (Wayland).
    virtual std::optional<QPoint> activationPoint() const = 0;
    // The item's place on screen, where the tray says; none otherwise (diagnostics only).
    virtual std::optional<QRect> itemRect() const { return std::nullopt; }
    // The colours the host asks for, where it says (an X11 tray's "_NET_SYSTEM_TRAY_COLORS"); none
    // otherwise. Asked at each drawing; `hostChanged` tells of a new host.
    virtual std::optional<TrayColors> hostColors() const { return std::nullopt; }

Q_SIGNALS:
    // A click on the item, with either button.
    void activated();
    // A tray host came or went.
    void hostChanged();
};

}  // namespace corvane

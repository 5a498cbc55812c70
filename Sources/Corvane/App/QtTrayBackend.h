#pragma once
// The tray through Qt's QSystemTrayIcon: a StatusNotifierItem where the desktop runs a host, an
// XEmbed icon on X11 desktops that have only the older tray.
//
// Qt picks its tray kind once, at the first question about the tray, and keeps that answer. So Qt is
// asked only once a host is there: a StatusNotifierHost registered with the watcher on the session
// bus, or on X11 a tray manager owning its selection (the XEmbed tray). Both are followed (the
// watcher's signals, the manager's arrival message), so an item appears when a host starts after
// the application and goes when the host does.

#include <QDBusConnection>
#include <QPointer>
#include <functional>
#include <memory>

#include "Corvane/App/TrayBackend.h"

class QSystemTrayIcon;
class QDBusServiceWatcher;

namespace corvane {

class X11TrayManager;

class QtTrayBackend final : public TrayBackend {
    Q_OBJECT
public:
    // Where the backend looks for hosts: the session bus, and (on X11) the tray manager's selection.
    struct Seams {
        QDBusConnection bus;
        // Whether an X11 tray manager is there; none: the display's own answer.
        std::function<bool()> x11Tray;
        // The colours it asks for; none: the display's own answer.
        std::function<std::optional<TrayColors>()> x11Colors;
    };
    explicit QtTrayBackend(QObject* parent = nullptr);
    QtTrayBackend(Seams seams, QObject* parent = nullptr);
    ~QtTrayBackend() override;

    bool hostAvailable() const override { return available_; }
    void setShown(bool shown) override;
    bool shown() const override { return shown_; }
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    std::optional<QPoint> activationPoint() const override { return point_; }
    std::optional<QRect> itemRect() const override;
    std::optional<TrayColors> hostColors() const override;

public Q_SLOTS:
    // Looks again whether a host is there (a host came or went).
    void recheck();

private:
    void build();
    // Whether a host is there; notes whether it is a StatusNotifier host (the kind Qt then takes).
    bool hostThere();

    QDBusConnection bus_;
    X11TrayManager* x11_ = nullptr;
    std::function<bool()> x11Tray_;
    std::function<std::optional<TrayColors>()> x11Colors_;

    QDBusServiceWatcher* watcher_ = nullptr;
    QPointer<QSystemTrayIcon> item_;
    QIcon icon_;
    QString toolTip_;
    std::optional<QPoint> point_;
    bool available_ = false;
    bool statusNotifier_ = false;
    bool shown_ = false;
};

}  // namespace corvane

#pragma once
// The tray through Qt's QSystemTrayIcon: a StatusNotifierItem where the desktop runs a host, an
// XEmbed icon on X11 desktops that have only the older tray.
//
// Qt picks its tray kind once, at the first question about the tray. So the StatusNotifierWatcher is
// asked first, on the session bus, and Qt only once a host is registered there (or, on X11 with no
// watcher on the bus at all, at once, for the XEmbed tray); the watcher is then followed, so an item
// appears when a host registers later and goes when the host does.

#include <QPointer>
#include <memory>

#include "Corvane/App/TrayBackend.h"

class QSystemTrayIcon;
class QDBusServiceWatcher;

namespace corvane {

class QtTrayBackend final : public TrayBackend {
    Q_OBJECT
public:
    explicit QtTrayBackend(QObject* parent = nullptr);
    ~QtTrayBackend() override;

    bool hostAvailable() const override { return available_; }
    void setShown(bool shown) override;
    bool shown() const override { return shown_; }
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    std::optional<QPoint> activationPoint() const override { return point_; }
    std::optional<QRect> itemRect() const override;

private Q_SLOTS:
    void recheck();

private:
    void build();

    QDBusServiceWatcher* watcher_ = nullptr;
    QPointer<QSystemTrayIcon> item_;
    QIcon icon_;
    QString toolTip_;
    std::optional<QPoint> point_;
    bool available_ = false;
    bool shown_ = false;
};

}  // namespace corvane

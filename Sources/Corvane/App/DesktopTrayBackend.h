#pragma once
// The desktop's tray as the application meets it: a StatusNotifier host (a StatusNotifierHost
// registered with the org.kde.StatusNotifierWatcher on the session bus), or on X11 an XEmbed system
// tray (a manager owning the screen's "_NET_SYSTEM_TRAY_S<n>" selection), or none. The item goes to
// whichever is there, the StatusNotifier host where both are, and moves when one goes or comes: the
// watcher's name and its host signals are followed on the bus, the manager's arrival message and the
// end of its window on the display. A host that starts after the application gets the item then.
//
// The item is a `StatusNotifierItem` on the bus or an `XEmbedTrayIcon` on the display, made anew for
// each host it moves to and dropped when its host goes or the item is hidden. The hosts the tests
// talk to are real protocol peers (a watcher on a private bus, a tray manager on a virtual display),
// so the seam is the bus given and the display the application runs on.
//
// Main thread only. The bus outlives the backend.

#include <QDBusConnection>
#include <cstdint>
#include <memory>

#include "Corvane/App/TrayBackend.h"

class QDBusServiceWatcher;

namespace corvane {

class StatusNotifierItem;
class X11TrayManager;
class XEmbedTrayIcon;

class DesktopTrayBackend final : public TrayBackend {
    Q_OBJECT
public:
    enum class Host { none, statusNotifier, x11 };

    // On the session bus.
    explicit DesktopTrayBackend(QObject* parent = nullptr);
    explicit DesktopTrayBackend(QDBusConnection bus, QObject* parent = nullptr);
    ~DesktopTrayBackend() override;

    bool hostAvailable() const override { return host_ != Host::none; }
    // The host the item goes to now.
    Host host() const { return host_; }
    void setShown(bool shown) override;
    bool shown() const override { return shown_; }
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    std::optional<QPoint> activationPoint() const override { return point_; }
    std::optional<QRect> itemRect() const override;
    std::optional<TrayColors> hostColors() const override;

    // The item as it stands now (tests, diagnostics): on the bus, or on the display; none without.
    const StatusNotifierItem* statusNotifierItem() const { return item_.get(); }
    const XEmbedTrayIcon* x11Icon() const { return icon_.get(); }

public Q_SLOTS:
    // Looks again which host is there (a host came or went) and moves the item to it.
    void recheck();

private:
    Host lookForHost();
    void build();
    void tearDown();
    void clicked(std::optional<QPoint> at);

    QDBusConnection bus_;
    X11TrayManager* x11_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<XEmbedTrayIcon> icon_;
    uint32_t dockedWith_ = 0;  // the tray manager's window the icon asked to dock with
    QIcon iconImage_;
    QString toolTip_;
    std::optional<QPoint> point_;
    Host host_ = Host::none;
    bool shown_ = false;
};

}  // namespace corvane

#pragma once
// The application's tray item as a freedesktop StatusNotifierItem: an object at "/StatusNotifierItem"
// under a bus name of its own ("org.kde.StatusNotifierItem-<pid>-<n>"), serving the
// org.kde.StatusNotifierItem interface that a desktop's tray host reads, and registered with the
// host's org.kde.StatusNotifierWatcher.
//
// The item has no menu: the host's Activate, SecondaryActivate and ContextMenu (a left, middle or
// right click) all report `activated`, as both buttons do the same in the application; Scroll does
// nothing. Its icon goes to the host both by name (the symbolic picture the application puts in the
// icon theme, which a host drawing symbolic icons paints in its own colours) and as pictures, for the
// host that finds no such name. A change of the icon or the tooltip is announced by NewIcon and
// NewToolTip; the host reads the properties again.
//
// Nothing here waits on the host: the registration is sent without awaiting its answer, so a host
// that is slow or gone delays neither the start nor the quit. Leaving the bus (the destructor) drops
// the name and the object; the host sees the name go and removes the item.
//
// Main thread only. The connection outlives the item.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

namespace corvane {

// One picture of an icon as the protocol carries it: its size and its pixels as 32-bit ARGB, each
// in network byte order, row after row.
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

// The tooltip as the protocol carries it: an icon (by name or pictures), a title and a text.
struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString text;
};

// Their D-Bus forms: (iiay) and (sa(iiay)ss).
QDBusArgument& operator<<(QDBusArgument& out, const StatusNotifierPixmap& p);
const QDBusArgument& operator>>(const QDBusArgument& in, StatusNotifierPixmap& p);
QDBusArgument& operator<<(QDBusArgument& out, const StatusNotifierToolTip& t);
const QDBusArgument& operator>>(const QDBusArgument& in, StatusNotifierToolTip& t);

}  // namespace corvane

Q_DECLARE_METATYPE(corvane::StatusNotifierPixmap)
Q_DECLARE_METATYPE(corvane::StatusNotifierToolTip)

namespace corvane {

class StatusNotifierItem final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(corvane::StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(corvane::StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(corvane::StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyName)
    Q_PROPERTY(corvane::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)

public:
    static constexpr const char* objectPath = "/StatusNotifierItem";
    // The picture sizes the item offers a host.
    static constexpr int pictureSizes[] = {16, 22, 24, 32, 48, 64};

    // Takes a bus name on `bus` and puts the item there; `exported` says whether that worked.
    explicit StatusNotifierItem(QDBusConnection bus, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    bool exported() const { return exported_; }
    // The bus name the item is registered by.
    QString service() const { return service_; }
    // Registers the item with the watcher on its bus, without waiting for the answer. Called at
    // once and again whenever a watcher starts anew.
    void registerWithWatcher();

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);

    // The pictures of `icon` as the protocol carries them, one per size in `pictureSizes`.
    static StatusNotifierPixmaps pixmaps(const QIcon& icon);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("tovarin"); }
    QString title() const { return QStringLiteral("Tovarin"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconName() const { return icon_.name(); }
    QString iconThemePath() const { return {}; }
    StatusNotifierPixmaps iconPixmap() const { return pictures_; }
    QString emptyName() const { return {}; }
    StatusNotifierPixmaps noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const;
    bool itemIsMenu() const { return false; }

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation);

Q_SIGNALS:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);
    // A click on the item, with any button; `at` is where the host says it was (often 0,0).
    void activated(QPoint at);

private:
    QDBusConnection bus_;
    QString service_;
    bool exported_ = false;
    QIcon icon_;
    StatusNotifierPixmaps pictures_;
    QString toolTip_;
};

}  // namespace corvane

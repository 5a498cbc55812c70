/*
 * Puts a tray item on the session's D-Bus connection it is given and answers the host from stored
 * values. Construction registers the types, then the object, then the name; registerWithWatcher()
 * can only announce the item after all that has worked. The setters store the new value before
 * they emit a signal, since the host answers the signal by reading the property back. Calls from
 * the host come in as slots and go out as one Qt signal with the point.
 */
#include "Corvane/App/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QImage>
#include <QtEndian>
#include <atomic>

namespace corvane {

// The order of the fields is the wire format, (iiay), and the reader below must take them in the
// same order.
QDBusArgument& operator<<(QDBusArgument& out, const StatusNotifierPixmap& p) {
    out.beginStructure();
    out << p.width << p.height << p.argb;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, StatusNotifierPixmap& p) {
    in.beginStructure();
    in >> p.width >> p.height >> p.argb;
    in.endStructure();
    return in;
}

// Writes (sa(iiay)ss); the nested pictures go through the pixmap operator above.
QDBusArgument& operator<<(QDBusArgument& out, const StatusNotifierToolTip& t) {
    out.beginStructure();
    out << t.iconName << t.pixmaps << t.title << t.text;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, StatusNotifierToolTip& t) {
    in.beginStructure();
    in >> t.iconName >> t.pixmaps >> t.title >> t.text;
    in.endStructure();
    return in;
}

namespace {
const QString kItemWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// The static initialiser runs once per process, however many items are made. It has to come before
// the object is exported, as Qt can only marshal custom property types it knows.
void registerTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<StatusNotifierPixmap>();
        qDBusRegisterMetaType<StatusNotifierPixmaps>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    (void)once;
}
}  // namespace

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    registerTypes();
    if (!bus_.isConnected()) return;
    // A name of its own for each item the process puts on the bus: a host that saw the last one go
    // takes this one as new.
    static std::atomic<int> made{0};
    // With process 4242, the first item is named org.kde.StatusNotifierItem-4242-1 and the next
    // one ends in -2.
    service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++made);
    // The object is registered before the name is claimed, so whoever sees the name finds the
    // object behind it. If the first step fails, the second is not tried.
    exported_ = bus_.registerObject(QString::fromLatin1(objectPath), this,
                                    QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals |
                                        QDBusConnection::ExportScriptableProperties) &&
                bus_.registerService(service_);
}

StatusNotifierItem::~StatusNotifierItem() {
    if (!bus_.isConnected()) return;
    // Not tied to exported_: when only the name claim failed, the object is still on the bus.
    bus_.unregisterObject(QString::fromLatin1(objectPath));
    if (exported_) bus_.unregisterService(service_);
}

void StatusNotifierItem::registerWithWatcher() {
    if (!exported_) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kItemWatcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                       kItemWatcherService, QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    bus_.asyncCall(call);
}

StatusNotifierPixmaps StatusNotifierItem::pixmaps(const QIcon& icon) {
    StatusNotifierPixmaps out;
    if (icon.isNull()) return out;
    for (int size : pictureSizes) {
        // ARGB32 gives each pixel as one 0xAARRGGBB number with alpha not multiplied in. The size
        // sent is the image's own, which can differ from the size asked for.
        const QImage image = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) continue;
        StatusNotifierPixmap p{image.width(), image.height(), {}};
        // Four bytes a pixel: a 22 by 22 picture takes 1936 bytes.
        p.argb.resize(qsizetype(image.width()) * image.height() * 4);
        auto* to = reinterpret_cast<uchar*>(p.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            // Opaque red, 0xFFFF0000, is written as FF FF 00 00 whatever the machine's byte order.
            for (int x = 0; x < image.width(); ++x, to += 4) qToBigEndian<quint32>(row[x], to);
        }
        out << p;
    }
    return out;
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    icon_ = icon;
    pictures_ = pixmaps(icon);
    if (exported_) Q_EMIT NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    // An unchanged text sends no signal, which spares the host a needless read.
    if (text == toolTip_) return;
    toolTip_ = text;
    if (exported_) Q_EMIT NewToolTip();
}

StatusNotifierToolTip StatusNotifierItem::toolTip() const { return {QString(), {}, title(), toolTip_}; }

void StatusNotifierItem::Activate(int x, int y) { Q_EMIT activated(QPoint(x, y)); }
void StatusNotifierItem::SecondaryActivate(int x, int y) { Q_EMIT activated(QPoint(x, y)); }
void StatusNotifierItem::ContextMenu(int x, int y) { Q_EMIT activated(QPoint(x, y)); }
void StatusNotifierItem::Scroll(int, const QString&) {}

}  // namespace corvane

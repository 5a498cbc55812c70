/*
 * Asks the settings portal over the session bus for the colour scheme and answers true only for
 * the value 1, so an error, a timeout or an unreadable reply all count as light.
 */
#include "CorvaneTheme/DesktopScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace corvane {

bool systemPrefersDark() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                       "org.freedesktop.portal.Settings", "Read");
    call << QString("org.freedesktop.appearance") << QString("color-scheme");
    QDBusMessage reply = bus.call(call, QDBus::Block, 800);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // The answer is a variant, sometimes wrapped in a second variant: 1 prefers dark, 2 light, 0 none.
    QVariant v = reply.arguments().first();
    // Each pass peels one wrapper and a bare value skips the loop; the bound of three ends it
    // however deep the nesting goes.
    for (int i = 0; i < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    return ok && scheme == 1;
}

}  // namespace corvane

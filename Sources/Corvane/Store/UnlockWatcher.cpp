/*
 * Folds four D-Bus signals into the single unlocked() signal: the constructor subscribes, and the
 * slots drop the messages that do not mean a return to the screen. No state is kept, so a resume
 * followed by an unlock can announce twice, and a listener has to bear that.
 */
#include "Corvane/Store/UnlockWatcher.h"

#include <QStringList>

namespace corvane {

namespace {
const QString login1 = QStringLiteral("org.freedesktop.login1");
}  // namespace

UnlockWatcher::UnlockWatcher(QDBusConnection system, QDBusConnection session, QObject* parent) : QObject(parent) {
    // Any sender: the signals are matched by path pattern and interface, as the desktop sends them.
    system.connect(QString(), QString(), login1 + ".Session", QStringLiteral("Unlock"), this, SLOT(onUnlock()));
    system.connect(QString(), QString(), login1 + ".Manager", QStringLiteral("PrepareForSleep"), this,
                   SLOT(onPrepareForSleep(bool)));
    system.connect(QString(), QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("PropertiesChanged"), this,
                   SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    session.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"),
                    QStringLiteral("ActiveChanged"), this, SLOT(onActiveChanged(bool)));
}

void UnlockWatcher::onUnlock() { Q_EMIT unlocked(); }

void UnlockWatcher::onPrepareForSleep(bool sleeping) {
    if (!sleeping) Q_EMIT unlocked();
}

void UnlockWatcher::onActiveChanged(bool active) {
    if (!active) Q_EMIT unlocked();
}

void UnlockWatcher::onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    // PropertiesChanged is one signal shared by all interfaces with properties, so the interface
    // name is tested before the map is read.
    if (interface != login1 + ".Session") return;
    auto it = changed.find(QStringLiteral("LockedHint"));
    // The map holds only what changed: a message without LockedHint, or with it true, announces
    // nothing.
    if (it != changed.end() && !it->toBool()) Q_EMIT unlocked();
}

}  // namespace corvane

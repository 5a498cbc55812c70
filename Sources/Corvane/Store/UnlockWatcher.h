#pragma once
// Tells when the user is back at an unlocked screen: logind's Unlock signal and LockedHint turning
// false on the user's session, logind's PrepareForSleep(false) after a resume, and the desktop screen
// saver's ActiveChanged(false), all over D-Bus. Where none of them exists nothing is announced, and the
// limits reads that wait for an unlock retry after their back-off instead.

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

namespace corvane {

class UnlockWatcher final : public QObject {
    Q_OBJECT
public:
    // Listens on the given buses (the application passes the system and the session bus; a test
    // passes one private bus twice).
    UnlockWatcher(QDBusConnection system, QDBusConnection session, QObject* parent = nullptr);

Q_SIGNALS:
    void unlocked();

private Q_SLOTS:
    void onUnlock();
    void onPrepareForSleep(bool sleeping);
    void onActiveChanged(bool active);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
};

}  // namespace corvane

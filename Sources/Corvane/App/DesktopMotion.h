#pragma once
// The desktop's own wish for less motion: the "enable-animations" key of org.gnome.desktop.interface,
// which the XDG settings portal serves to every desktop. It is read once at start and followed on
// change into ReduceMotion; CORVANE_REDUCE_MOTION still reduces motion whatever the desktop says.
//
// A source reports the setting by its signal; the portal's source is the application's, a test hands
// in one of its own. Without a session bus, a portal or the key, the portal's source reports nothing
// and the application animates as before.

#include <QDBusConnection>
#include <QObject>
#include <optional>

class QDBusVariant;
class QDBusPendingCallWatcher;

namespace corvane {

class AnimationSetting : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The desktop's setting, when first known and on every change.
    void animationsEnabled(bool on);
};

class PortalAnimationSetting final : public AnimationSetting {
    Q_OBJECT
public:
    // Asks `bus` for the setting without waiting for the answer and listens for its changes.
    explicit PortalAnimationSetting(const QDBusConnection& bus, QObject* parent = nullptr);

    // The boolean a portal answer carries, wrapped in one variant (ReadOne, SettingChanged) or two
    // (Read); absent for any other type.
    static std::optional<bool> unwrap(const QVariant& value);

private Q_SLOTS:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void answered(QDBusPendingCallWatcher* call);
    QDBusConnection bus_;
    bool changed_ = false;  // a change came before the first answer, which is then older
};

// Hands every report of `source` to ReduceMotion for as long as the source lives (the last one stays).
void followDesktopMotion(AnimationSetting& source);

}  // namespace corvane

/*
 * Turns the settings portal's D-Bus messages into `animationsEnabled` signals. The constructor
 * subscribes to changes and sends one asynchronous read; the answer and later changes both pass
 * through `unwrap`, and `followDesktopMotion` carries the resulting boolean to ReduceMotion. Both
 * arrive through the event loop, so a listener connected right after construction misses nothing.
 */
#include "Corvane/App/DesktopMotion.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "Corvane/Views/Components/AnimationGate.h"

namespace corvane {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
}  // namespace

PortalAnimationSetting::PortalAnimationSetting(const QDBusConnection& bus, QObject* parent)
    : AnimationSetting(parent), bus_(bus) {
    if (!bus_.isConnected()) return;
    // Subscribed before the read is sent, so a change made in between is still heard.
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    // Read, not ReadOne: every version of the portal has it.
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << interfaceNamespace << animationsKey;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* c) { answered(c); });
}

std::optional<bool> PortalAnimationSetting::unwrap(const QVariant& value) {
    QVariant v = value;
    // The bound ends the loop on deeper nesting: five layers leave a QDBusVariant after four
    // passes, which the type test below turns into nullopt.
    for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    // The exact type is required because `toBool` would also convert numbers and strings, reading
    // an integer 1 as true.
    if (v.metaType() != QMetaType::fromType<bool>()) return std::nullopt;
    return v.toBool();
}

void PortalAnimationSetting::answered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    if (changed_ || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    if (auto on = unwrap(reply.arguments().front())) Q_EMIT animationsEnabled(*on);
}

void PortalAnimationSetting::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    if (nameSpace != interfaceNamespace || key != animationsKey) return;
    auto on = unwrap(QVariant::fromValue(value));
    if (!on) return;
    // Set only once the value proved to be a boolean, so a change of another type does not make
    // `answered` discard the pending read.
    changed_ = true;
    Q_EMIT animationsEnabled(*on);
}

void followDesktopMotion(AnimationSetting& source) {
    QObject::connect(&source, &AnimationSetting::animationsEnabled, &source,
                     [](bool on) { ReduceMotion::setDesktopAnimations(on); });
}

}  // namespace corvane

// The desktop's animation setting: how a source's reports reach the animation gates, how the portal's
// answers are unpacked, that no bus breaks nothing, and (under dbus-run-session, TOVARIN_PRIVATE_BUS)
// the portal's source against a fake portal: the first read and a change.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <atomic>

#include "Corvane/App/DesktopMotion.h"
#include "Corvane/Views/Components/AnimationGate.h"

namespace desktop_motion_tests {

using namespace corvane;

namespace {

// Leaves the desktop's wish as every other test expects it: animations on.
struct DesktopMotionReset {
    // Runs when the test's scope ends, so an ASSERT that returns early still puts the process-wide
    // setting back.
    ~DesktopMotionReset() { ReduceMotion::setDesktopAnimations(true); }
};

}  // namespace

TEST(DesktopMotion, TheDesktopsSettingOpensAndClosesTheGates) {
    // Declared first and so destroyed last: the setting is put back after the gate and the window
    // are gone.
    DesktopMotionReset reset;
    QWidget window;
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::vector<bool> seen;
    // The callback holds seen by reference, so seen has to be declared before the gate and outlive
    // it.
    AnimationGate gate(&window, [&](bool open) { seen.push_back(open); });
    gate.refresh();
    ASSERT_TRUE(gate.open());

    AnimationSetting source;
    followDesktopMotion(source);
    // This thread owns both ends and nothing is awaited: the checks below need the report to reach
    // ReduceMotion and the gate within the emit.
    Q_EMIT source.animationsEnabled(false);
    EXPECT_TRUE(ReduceMotion::enabled());
    EXPECT_FALSE(gate.open());
    // The application's own wish and the desktop's are apart: lifting one leaves the other.
    ReduceMotion::setEnabled(false);
    EXPECT_FALSE(gate.open());
    Q_EMIT source.animationsEnabled(true);
    EXPECT_FALSE(ReduceMotion::enabled());
    EXPECT_TRUE(gate.open());
    // One entry per change of state: open at the start, closed by the desktop, open again. Lifting
    // the application's own wish in between changed nothing, so it adds no entry.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST(DesktopMotion, APortalAnswerIsABooleanInOneOrTwoVariants) {
    const auto wrap = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
    struct Case {
        QVariant value;
        std::optional<bool> expected;
    };
    // Zero, one and two layers around a boolean are accepted. The text "false" and the number 1
    // are refused although QVariant::toBool would convert both, and an invalid variant gives no
    // answer instead of false.
    const std::vector<Case> cases{{QVariant(false), false},
                                  {wrap(true), true},
                                  {wrap(wrap(false)), false},
                                  {wrap(QStringLiteral("false")), std::nullopt},
                                  {wrap(wrap(1)), std::nullopt},
                                  {QVariant(), std::nullopt}};
    // The index printed on failure tells which case broke, counting from 0.
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(PortalAnimationSetting::unwrap(cases[i].value), cases[i].expected) << i;
}

TEST(DesktopMotion, WithoutABusNothingIsReportedAndMotionIsUnchanged) {
    DesktopMotionReset reset;
    const bool before = ReduceMotion::enabled();
    // No connection was ever made under this name, so QDBusConnection gives an unconnected object,
    // as on a desktop without a session bus.
    PortalAnimationSetting source(QDBusConnection(QStringLiteral("tovarin-no-such-bus")));
    followDesktopMotion(source);
    QSignalSpy spy(&source, &AnimationSetting::animationsEnabled);
    // Gives a report that was queued rather than emitted at once its chance to arrive before the
    // count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(ReduceMotion::enabled(), before);
}

namespace {

// The settings portal's Read, answered from a thread of its own with the value the test sets.
class FakePortal final : public QDBusVirtualObject {
public:
    // Atomic because handleMessage reads it on the fake's thread while a test may set it from its
    // own. It starts false, the opposite of the state the other tests leave, so the first read
    // shows as a change.
    std::atomic<bool> animations{false};
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false tells Qt the message was not handled here, and Qt then answers the
        // caller with an error itself.
        if (message.interface() != "org.freedesktop.portal.Settings" || message.member() != "Read") return false;
        const auto args = message.arguments();
        if (args.size() != 2 || args[0] != "org.gnome.desktop.interface" || args[1] != "enable-animations") {
            connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such key"));
            // An error reply is still an answer, so the message counts as handled.
            return true;
        }
        // Read answers the value in a variant inside the reply's variant.
        const QVariant inner = QVariant::fromValue(QDBusVariant(bool(animations)));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }
};

class DesktopMotionPortal : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here leaves fake_ null and the thread unstarted, which TearDown relies on to
        // return early.
        if (qEnvironmentVariableIsEmpty("TOVARIN_PRIVATE_BUS")) GTEST_SKIP() << "runs on a private bus under dbus-run-session";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        thread_.start();
        fake_ = new FakePortal;
        // The blocking call at the end of SetUp stops this thread's event loop, so the answer has
        // to come from another one. Only an object without a parent can be moved, hence the plain
        // pointer that TearDown deletes.
        fake_->moveToThread(&thread_);
        // A named connection apart from sessionBus(), which the source uses, so requests and
        // signals pass between two separate bus clients.
        QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
        ASSERT_TRUE(server.isConnected());
        // The object goes up before the service name, so whoever sees the name also finds
        // something answering at the path.
        ASSERT_TRUE(server.registerVirtualObject("/org/freedesktop/portal/desktop", fake_));
        ASSERT_TRUE(server.registerService("org.freedesktop.portal.Desktop"));
        // The fake answers before the source under test asks.
        QDBusMessage ping = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                           "org.freedesktop.portal.Settings", "Read");
        ping << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
        ASSERT_EQ(QDBusConnection::sessionBus().call(ping, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
    }
    void TearDown() override {
        ReduceMotion::setDesktopAnimations(true);
        if (!fake_) return;
        // Asking for a name already in use returns the connection made in SetUp, not a second one.
        QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
        server.unregisterService("org.freedesktop.portal.Desktop");
        server.unregisterObject("/org/freedesktop/portal/desktop");
        QDBusConnection::disconnectFromBus("fake-portal");
        thread_.quit();
        // The thread must have ended before fake_ is deleted and before thread_ is destroyed,
        // since destroying a running QThread aborts the program.
        thread_.wait();
        delete fake_;
    }
    void announce(const QString& nameSpace, const QString& key, bool on) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                                         "SettingChanged");
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(on));
        // Sent on the connection that owns the portal's service name; from sessionBus() the signal
        // would carry another sender.
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal").send(signal);
    }
    QThread thread_;
    FakePortal* fake_ = nullptr;
};

}  // namespace

TEST_F(DesktopMotionPortal, ReadsTheSettingOnceAndFollowsItsChanges) {
    PortalAnimationSetting source(QDBusConnection::sessionBus());
    followDesktopMotion(source);
    // The spy is attached after the source exists, so this test needs the first answer to come
    // later through the event loop, not from the constructor.
    QSignalSpy spy(&source, &AnimationSetting::animationsEnabled);
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.takeFirst().at(0).toBool(), false);
    EXPECT_TRUE(ReduceMotion::enabled());

    announce("org.gnome.desktop.interface", "gtk-theme", true);  // another key: not ours
    announce("org.gnome.desktop.interface", "enable-animations", true);
    ASSERT_TRUE(spy.wait(10000));
    // takeFirst emptied the spy after the first read, so this counts only what the announcements
    // brought.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toBool(), true);
    EXPECT_FALSE(ReduceMotion::enabled());
}

}  // namespace desktop_motion_tests

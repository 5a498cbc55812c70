// "Show in File Manager" against a fake file manager on a private session bus. CTest runs these under
// dbus-run-session with TOVARIN_PRIVATE_BUS set; anywhere else they are skipped, so they never reach
// the user's own file manager.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QUrl>
#include <atomic>

#include "Corvane/Store/SessionActions.h"

namespace file_manager_reveal_tests {

using namespace corvane;

namespace {

// Answers ShowItems from a thread of its own, so the app's blocking call on the main thread is heard.
class FakeFileManager final : public QDBusVirtualObject {
public:
    std::atomic<bool> fail{false};
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems") return false;
        {
            QMutexLocker lock(&mutex_);
            calls_.push_back(message.arguments());
        }
        connection.send(fail ? message.createErrorReply(QDBusError::Failed, "no window") : message.createReply());
        return true;
    }
    std::vector<QList<QVariant>> calls() {
        QMutexLocker lock(&mutex_);
        return calls_;
    }

private:
    QMutex mutex_;
    std::vector<QList<QVariant>> calls_;
};

class FileManagerReveal : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("TOVARIN_PRIVATE_BUS")) GTEST_SKIP() << "runs on a private bus under dbus-run-session";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }
    // Puts the fake on the bus under the file manager's name, served from its own thread.
    void serve() {
        thread_.start();
        fake_ = new FakeFileManager;
        fake_->moveToThread(&thread_);
        QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
        ASSERT_TRUE(server.isConnected());
        ASSERT_TRUE(server.registerVirtualObject("/org/freedesktop/FileManager1", fake_));
        ASSERT_TRUE(server.registerService("org.freedesktop.FileManager1"));
    }
    void TearDown() override {
        if (!fake_) return;
        QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
        server.unregisterService("org.freedesktop.FileManager1");
        server.unregisterObject("/org/freedesktop/FileManager1");
        QDBusConnection::disconnectFromBus("fake-file-manager");
        thread_.quit();
        thread_.wait();
        delete fake_;
    }
    QThread thread_;
    FakeFileManager* fake_ = nullptr;
};

}  // namespace

TEST_F(FileManagerReveal, ShowItemsGetsTheFileAsOneEncodedLink) {
    serve();
    QStringList folders;
    // Quotes, a command substitution and a line break stay inside the one link: nothing runs.
    const QString path = "/tmp/it's \"odd\" $(touch /tmp/tovarin-pwned)\nnext/session.jsonl";
    EXPECT_TRUE(SessionActions::revealInFileManager(path, QDBusConnection::sessionBus(),
                                                    [&](const QString& f) { folders << f; }));
    EXPECT_TRUE(folders.isEmpty());
    const auto calls = fake_->calls();
    ASSERT_EQ(calls.size(), 1u);
    const QStringList uris = calls[0].value(0).toStringList();
    ASSERT_EQ(uris.size(), 1);
    EXPECT_TRUE(uris[0].startsWith("file:///tmp/"));
    EXPECT_FALSE(uris[0].contains('\n'));
    EXPECT_EQ(QUrl(uris[0]).toLocalFile(), path);
    EXPECT_EQ(calls[0].value(1).toString(), "");
    EXPECT_FALSE(QFile::exists("/tmp/tovarin-pwned"));
}

TEST_F(FileManagerReveal, WithoutAnAnswerTheFolderOpens) {
    QStringList folders;
    // Nobody owns the name yet: the bus says so at once.
    EXPECT_FALSE(SessionActions::revealInFileManager("/work/project/notes.md", QDBusConnection::sessionBus(),
                                                     [&](const QString& f) { folders << f; }));
    EXPECT_EQ(folders, QStringList{"/work/project"});
    // A file manager that refuses: the folder opens all the same.
    serve();
    fake_->fail = true;
    EXPECT_FALSE(SessionActions::revealInFileManager("/work/project/notes.md", QDBusConnection::sessionBus(),
                                                     [&](const QString& f) { folders << f; }));
    EXPECT_EQ(folders.size(), 2);
    EXPECT_EQ(fake_->calls().size(), 1u);
}

}  // namespace file_manager_reveal_tests

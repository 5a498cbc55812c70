#include "Corvane/App/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Ludrel/Util/AppIdentity.h"

namespace corvane {

namespace {
constexpr qint64 maxMessage = 16 * 1024;
const char* activate = "activate";

// A folder only this user can enter: a directory (not a link to one) owned by us with mode 0700.
bool privateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0777) == 0700;
}

// The user id of the process at the other end of a connected local socket, or none.
std::optional<uid_t> peerUid(qintptr fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
    return cred.uid;
}
}  // namespace

QString SingleInstance::socketPath() {
    const QByteArray runtime = QByteArray::fromStdString(ludrel::AppIdentity::runtimeDirectory());
    QString folder;
    if (!runtime.isEmpty() && privateFolder(runtime)) {
        folder = QString::fromLocal8Bit(runtime);
    } else {
        // No runtime folder, or one that others can reach: a private folder of our own under the support
        // folder, made 0700 (an existing one that is not ours and private is not used).
        folder = QString::fromStdString(ludrel::AppIdentity::supportDirectory()) + "/run";
        const QByteArray encoded = QFile::encodeName(folder);
        QDir().mkpath(QFileInfo(folder).path());
        ::mkdir(encoded.constData(), 0700);
        struct stat st {};
        if (::lstat(encoded.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            ::chmod(encoded.constData(), 0700);
        if (!privateFolder(encoded)) return {};
    }
    return folder + "/tovarin-" + QString::number(::getuid()) + ".socket";
}

SingleInstance::SingleInstance(const QString& path, QObject* parent, int idleTimeoutMs, int lifetimeMs)
    : QObject(parent), path_(path), idleTimeoutMs_(idleTimeoutMs), lifetimeMs_(lifetimeMs) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

bool SingleInstance::forward(const QStringList& urls) {
    if (path_.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(500)) return false;
    // Only a Tovarin of this user gets the links; anything else listening there is not answered.
    if (peerUid(socket.socketDescriptor()) != ::getuid()) {
        socket.abort();
        return false;
    }
    QByteArray message;
    for (const QString& u : urls) message += u.toUtf8() + '\n';
    if (urls.isEmpty()) message += QByteArray(activate) + '\n';
    socket.write(message);
    socket.flush();
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(500);
    return true;
}

bool SingleInstance::listen() {
    if (path_.isEmpty()) return false;
    if (server_.listen(path_)) return true;
    // A socket file left by an instance that ended without cleaning up: nobody answers on it.
    QLocalSocket probe;
    probe.connectToServer(path_);
    if (probe.waitForConnected(300)) return false;
    QLocalServer::removeServer(path_);
    return server_.listen(path_);
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (peerUid(socket->socketDescriptor()) != ::getuid()) {
            socket->abort();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        // A peer that connects and then says nothing would hold the connection for good: each quiet
        // spell of the time-out ends it, and so does the end of its lifetime, which a peer sending a
        // byte now and then would otherwise never reach. The timers belong to the socket and go with it.
        const auto end = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, end);
        idle->start(idleTimeoutMs_);
        auto* life = new QTimer(socket);
        life->setSingleShot(true);
        connect(life, &QTimer::timeout, socket, end);
        life->start(lifetimeMs_);
        auto handle = [this, socket, buffer, idle] {
            idle->start(idleTimeoutMs_);
            *buffer += socket->readAll();
            if (buffer->size() > maxMessage) {
                socket->abort();
                return;
            }
            int nl;
            while ((nl = int(buffer->indexOf('\n'))) >= 0) {
                const QString line = QString::fromUtf8(buffer->left(nl)).trimmed();
                buffer->remove(0, nl + 1);
                if (line == activate) {
                    Q_EMIT activationRequested();
                    continue;
                }
                const QUrl url(line, QUrl::StrictMode);
                if (url.isValid() && url.scheme() == QLatin1String(ludrel::AppIdentity::urlScheme.data())) Q_EMIT urlReceived(url);
                else Q_EMIT activationRequested();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, handle);
        if (socket->bytesAvailable() > 0) handle();
    }
}

}  // namespace corvane

#include "Corvane/App/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
std::optional<uid_t> peerUid(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
    return cred.uid;
}

// The socket address of `path`, or none when the path does not fit in one.
std::optional<sockaddr_un> addressOf(const QByteArray& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof addr.sun_path) return std::nullopt;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    return addr;
}

int streamSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Waits until `fd` is ready for `events` or `ms` passed; false on a time-out or an error.
bool waitFor(int fd, short events, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(std::max<long long>(0, left.count())));
        if (n > 0) return (p.revents & events) != 0;
        if (n == 0 || errno != EINTR) return false;
    }
}

// A socket connected to `path` within `ms`, or -1.
int connectTo(const QByteArray& path, int ms) {
    const auto addr = addressOf(path);
    if (!addr) return -1;
    const int fd = streamSocket();
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) return fd;
    int error = errno;
    if (error == EINPROGRESS || error == EAGAIN) {
        socklen_t len = sizeof error;
        if (waitFor(fd, POLLOUT, ms) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}
}  // namespace

struct SingleInstance::Peer {
    // A child of the instance; deleted later, as it may be the sender of the running slot.
    QSocketNotifier* notifier = nullptr;
    QByteArray buffer;
};

QString SingleInstance::socketPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QString folder;
    if (runtime.startsWith('/') && privateFolder(runtime)) {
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

SingleInstance::SingleInstance(const QString& path, QObject* parent) : QObject(parent), path_(path) {}

SingleInstance::~SingleInstance() {
    while (!peers_.empty()) drop(peers_.begin()->first);
    if (listener_ >= 0) {
        accepting_.reset();
        ::close(listener_);
        ::unlink(QFile::encodeName(path_).constData());
    }
}

bool SingleInstance::forward(const QStringList& urls) {
    if (path_.isEmpty()) return false;
    const int fd = connectTo(QFile::encodeName(path_), 500);
    if (fd < 0) return false;
    // Only a Tovarin of this user gets the links; anything else listening there is not answered.
    if (peerUid(fd) != ::getuid()) {
        ::close(fd);
        return false;
    }
    QByteArray message;
    for (const QString& u : urls) message += u.toUtf8() + '\n';
    if (urls.isEmpty()) message += QByteArray(activate) + '\n';
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, 1000)) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
    return true;
}

bool SingleInstance::listen() {
    if (path_.isEmpty() || listener_ >= 0) return listener_ >= 0;
    const QByteArray path = QFile::encodeName(path_);
    const auto addr = addressOf(path);
    if (!addr) return false;
    const int fd = streamSocket();
    if (fd < 0) return false;
    auto bound = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0; };
    bool ok = bound();
    if (!ok && errno == EADDRINUSE) {
        // A socket file left by an instance that ended without cleaning up: nobody answers on it.
        const int probe = connectTo(path, 300);
        if (probe >= 0) {
            ::close(probe);
            ::close(fd);
            return false;
        }
        ::unlink(path.constData());
        ok = bound();
    }
    // The folder is this user's alone; the socket is made so as well.
    if (!ok || ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 16) != 0) {
        if (ok) ::unlink(path.constData());
        ::close(fd);
        return false;
    }
    listener_ = fd;
    accepting_ = std::make_unique<QSocketNotifier>(qintptr(fd), QSocketNotifier::Read);
    connect(accepting_.get(), &QSocketNotifier::activated, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (peerUid(fd) != ::getuid()) {
            ::close(fd);
            continue;
        }
        auto peer = std::make_unique<Peer>();
        peer->notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        connect(peer->notifier, &QSocketNotifier::activated, this, [this, fd] { read(fd); });
        peers_[fd] = std::move(peer);
        read(fd);
    }
}

void SingleInstance::read(int fd) {
    auto it = peers_.find(fd);
    if (it == peers_.end()) return;
    QByteArray& buffer = it->second->buffer;
    bool ended = false;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer.append(chunk, n);
            if (buffer.size() > maxMessage) {
                drop(fd);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    int nl;
    QList<QByteArray> lines;
    while ((nl = int(buffer.indexOf('\n'))) >= 0) {
        lines << buffer.left(nl);
        buffer.remove(0, nl + 1);
    }
    if (ended) drop(fd);
    // The signals last: a receiver may show a window and run the event loop.
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line == activate) {
            Q_EMIT activationRequested();
            continue;
        }
        const QUrl url(line, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String(ludrel::AppIdentity::urlScheme.data())) Q_EMIT urlReceived(url);
        else Q_EMIT activationRequested();
    }
}

void SingleInstance::drop(int fd) {
    auto it = peers_.find(fd);
    if (it == peers_.end()) return;
    it->second->notifier->setEnabled(false);
    it->second->notifier->deleteLater();
    peers_.erase(it);
    ::close(fd);
}

}  // namespace corvane

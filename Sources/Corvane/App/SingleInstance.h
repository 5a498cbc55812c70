#pragma once
// One running Tovarin per user. The first instance listens on a local socket in the user's runtime
// folder ($XDG_RUNTIME_DIR when it is a directory of this user with mode 0700, else a private "run"
// folder under the support folder); a later launch hands its tovarin: links (or a plain "show yourself")
// over that socket and exits. Both ends check the other's user id (SO_PEERCRED): the launch hands over
// only to a listener of this user, the server takes only peers of this user, reads at most a few
// kilobytes per connection, and passes on only links of the application's own scheme.
//
// The socket is the system's own (a stream socket in the Unix domain, watched by the event loop),
// so that starting needs nothing of Qt's network library. The listener removes its socket file when
// it is destroyed.

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <map>
#include <memory>

class QSocketNotifier;

namespace corvane {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // The socket's path for this user; empty when no private folder could be had (no hand-over then).
    static QString socketPath();

    explicit SingleInstance(const QString& path, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands the links to a running instance; true when one took them (this launch should exit).
    bool forward(const QStringList& urls);
    // Starts listening; false when it cannot (a running instance that did not answer keeps the name).
    bool listen();

Q_SIGNALS:
    void urlReceived(const QUrl& url);
    void activationRequested();

private:
    struct Peer;
    void accept();
    void read(int fd);
    void drop(int fd);

    QString path_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> accepting_;
    std::map<int, std::unique_ptr<Peer>> peers_;
};

}  // namespace corvane

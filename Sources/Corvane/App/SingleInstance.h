#pragma once
// One running Tovarin per user. The first instance listens on a local socket in the user's runtime
// folder ($XDG_RUNTIME_DIR when it is a directory of this user with mode 0700, else a private "run"
// folder under the support folder); a later launch hands its tovarin: links (or a plain "show yourself")
// over that socket and exits. Both ends check the other's user id (SO_PEERCRED): the launch hands over
// only to a listener of this user, the server takes only peers of this user, reads at most a few
// kilobytes per connection, drops a connection that sends nothing for `idleTimeout` or lasts longer
// than `lifetime` however it trickles (a launch hands its links over at once), and passes on only
// links of the application's own scheme.

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace corvane {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // The socket's path for this user; empty when no private folder could be had (no hand-over then).
    static QString socketPath();

    // How long the server keeps a connection that sends nothing.
    static constexpr int defaultIdleTimeoutMs = 5000;
    // How long the server keeps any connection at all.
    static constexpr int defaultLifetimeMs = 10000;

    explicit SingleInstance(const QString& path, QObject* parent = nullptr, int idleTimeoutMs = defaultIdleTimeoutMs,
                            int lifetimeMs = defaultLifetimeMs);

    // Hands the links to a running instance; true when one took them (this launch should exit).
    bool forward(const QStringList& urls);
    // Starts listening; false when it cannot (a running instance that did not answer keeps the name).
    bool listen();

Q_SIGNALS:
    void urlReceived(const QUrl& url);
    void activationRequested();

private:
    void accept();

    QString path_;
    int idleTimeoutMs_;
    int lifetimeMs_;
    QLocalServer server_;
};

}  // namespace corvane

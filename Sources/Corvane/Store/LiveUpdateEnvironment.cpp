/*
 * Carries out the update engine's requests on the real system: it reads small documents into
 * memory, streams a package to disk and starts the new executable. A failed transfer comes back as
 * an empty optional or a `DownloadResult`. A download writes to a temporary file beside its
 * destination, and a single `outcome` decides at the end whether that file is renamed into place
 * or removed. The relaunch shell waits for this process to end, so `relaunch` has to come before
 * `quit`.
 */
#include "Corvane/Store/LiveUpdateEnvironment.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <cerrno>

#include "Corvane/Store/AppVersion.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/QtHttpClient.h"
#include "Ludrel/Update/UpdateEngine.h"
#include "Ludrel/Util/ChildProcess.h"
#include "Ludrel/Util/FS.h"

namespace corvane {

using ludrel::DownloadResult;

// The base class is initialised before the members, so `options.publicKey` is read while `options`
// is still whole; the move into `options_` comes last.
LiveUpdateEnvironment::LiveUpdateEnvironment(const Preferences* prefs, Options options)
    : SystemUpdateEnvironment(options.publicKey, appVersion().toStdString(), appBuild()), prefs_(prefs),
      options_(std::move(options)) {}

std::string LiveUpdateEnvironment::selfExecutable() {
    return options_.executable.empty() ? SystemUpdateEnvironment::selfExecutable() : options_.executable;
}

std::optional<std::string> LiveUpdateEnvironment::data(const std::string& url) {
    if (!ludrel::UpdateEngine::secureURL(url)) return std::nullopt;
    try {
        // The feed is one object and the notes list a few entries: anything over 4 MiB is not one.
        QtHttpClient http(20, 20, int64_t(4) << 20);
        const HttpResponse r = http.send({"GET", url, {{"User-Agent", "Tovarin/" + runningApp().version}}, {}});
        // An empty body counts as a failure, so a caller that gets a value has at least one byte
        // to parse.
        if (r.status != 200 || r.body.empty()) return std::nullopt;
        return r.body;
    } catch (...) {
        // Whatever the client throws ends here, so callers have one failure to handle: no value.
        return std::nullopt;
    }
}

DownloadResult LiveUpdateEnvironment::download(const std::string& url, const std::string& destination, int64_t maxBytes,
                                               const Progress& progress, const std::atomic<bool>& cancel) {
    if (!ludrel::UpdateEngine::secureURL(url)) return DownloadResult::failed;
    std::string temporary = destination + ".part-XXXXXX";
    // mkostemp replaces the X's in place, so `temporary` holds the real name from here on. The
    // file shares the destination's directory, which keeps the final rename on one file system.
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return ludrel::UpdateEngine::isDiskFull(errno) ? DownloadResult::diskFull : DownloadResult::failed;

    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // With this policy Qt holds each redirect until `redirectAllowed` is emitted, which the
    // `redirected` handler below does for https targets only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setRawHeader("User-Agent", QByteArray::fromStdString("Tovarin/" + runningApp().version));
    // Qt takes milliseconds: the default of 60 s becomes 60000. Arriving data restarts this timer,
    // so a slow but steady transfer is bounded by `total` below instead.
    request.setTransferTimeout(options_.idleSeconds * 1000);
    QNetworkReply* reply = manager.get(request);

    // No value means nothing has gone wrong so far; it still has none after the rename when the
    // download succeeded.
    std::optional<DownloadResult> outcome;
    int64_t written = 0;
    // The first reason wins. It is stored before `abort`, which itself finishes the reply with an
    // error and would otherwise be reported as plain `failed`.
    auto stop = [&](DownloadResult why) {
        if (!outcome) outcome = why;
        reply->abort();
    };
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        if (target.scheme() == QLatin1String("https")) Q_EMIT reply->redirectAllowed();
        else stop(DownloadResult::failed);
    });
    // A declared length over the limit ends the transfer early, without waiting for the bytes to
    // add up.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes) stop(DownloadResult::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (outcome) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) return;  // an error page never reaches the file
        const QByteArray chunk = reply->readAll();
        // Counted before writing, so the file does not grow past `maxBytes`: with a limit of 100,
        // 90 written and a chunk of 20, the sum is 110 and the file stays at 90.
        written += chunk.size();
        if (written > maxBytes) return stop(DownloadResult::tooLarge);
        if (int e = ludrel::FS::writeAll(fd, std::string_view(chunk.constData(), size_t(chunk.size()))))
            return stop(ludrel::UpdateEngine::isDiskFull(e) ? DownloadResult::diskFull : DownloadResult::failed);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (outcome) return;
        if (total > maxBytes) return stop(DownloadResult::tooLarge);
        // Qt reports a total of -1 when the size is unknown; the callback then gets no total.
        if (progress) progress(received, total > 0 ? std::optional<int64_t>(total) : std::nullopt);
    });
    QTimer watch;
    // Nothing signals a change of `cancel`, so the event loop polls it every 100 ms.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (cancel.load()) stop(DownloadResult::cancelled);
    });
    watch.start(100);
    QTimer total;
    total.setSingleShot(true);
    QObject::connect(&total, &QTimer::timeout, &loop, [&] { stop(DownloadResult::failed); });
    total.start(options_.totalSeconds * 1000);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would send no further `finished` to end the loop.
    if (!reply->isFinished()) loop.exec();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!outcome && (reply->error() != QNetworkReply::NoError || status != 200)) outcome = DownloadResult::failed;
    // Picks up the bytes no `readyRead` delivered, under the same size limit. The status is known
    // to be 200 here, so they belong to the package. The fsync precedes the rename so that the
    // final name is not given to data still waiting to reach the disk.
    if (!outcome) {
        const QByteArray rest = reply->readAll();
        written += rest.size();
        if (written > maxBytes) outcome = DownloadResult::tooLarge;
        else if (int e = ludrel::FS::writeAll(fd, std::string_view(rest.constData(), size_t(rest.size()))))
            outcome = ludrel::UpdateEngine::isDiskFull(e) ? DownloadResult::diskFull : DownloadResult::failed;
        else if (::fsync(fd) != 0)
            outcome = ludrel::UpdateEngine::isDiskFull(errno) ? DownloadResult::diskFull : DownloadResult::failed;
    }
    reply->deleteLater();
    ::close(fd);
    if (!outcome && ::rename(temporary.c_str(), destination.c_str()) != 0)
        outcome = ludrel::UpdateEngine::isDiskFull(errno) ? DownloadResult::diskFull : DownloadResult::failed;
    // Any failure, including that of the rename, removes the partial file and leaves the
    // destination as it was.
    if (outcome) {
        ::unlink(temporary.c_str());
        return *outcome;
    }
    return DownloadResult::ok;
}

// `kill -0` sends no signal and only tests that the process exists. 300 rounds of 0.1 s make the
// 30 s; after that the new executable starts even if the old process is still there. `exec`
// replaces the shell, so none stays behind.
const char* LiveUpdateEnvironment::relaunchScript() {
    return "i=0; while kill -0 \"$1\" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; exec \"$2\"";
}

// After `-c` and the script, sh takes the next argument as $0, so "relaunch" is only a name, the
// pid is $1 and the executable $2.
void LiveUpdateEnvironment::relaunch(const std::string& folder) {
    const std::string executable = folder + "/bin/tovarin";
    if (options_.relaunchSeam) return options_.relaunchSeam(executable);
    // The waiting shell runs in a session of its own, so it outlives this process and its group; the
    // pid and the path are its arguments, never part of the script.
    ludrel::ChildProcess::spawnDetached("/bin/sh", {"-c", relaunchScript(), "relaunch",
                                                    std::to_string(QCoreApplication::applicationPid()), executable});
}

// The request is queued, so it is safe to make from a worker: the application quits from its own
// event loop after this call has returned.
void LiveUpdateEnvironment::quit() {
    if (options_.quitSeam) return options_.quitSeam();
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool LiveUpdateEnvironment::autoCheck() { return !prefs_ || prefs_->autoCheckUpdates(); }

bool LiveUpdateEnvironment::loginItemEnabled() { return prefs_ && prefs_->launchAtLogin(); }

void LiveUpdateEnvironment::enableLoginItem() {
    // Preferences is the one writer of the autostart entry; it is reached from the main thread.
    if (!prefs_) return;
    // The setter changes the object, hence the cast. Qt drops the queued call if the preferences
    // are destroyed before it runs.
    auto* prefs = const_cast<Preferences*>(prefs_);
    QMetaObject::invokeMethod(prefs, [prefs] { prefs->setLaunchAtLogin(true); }, Qt::QueuedConnection);
}

}  // namespace corvane

/*
 * Sends one request and blocks the calling thread in a local event loop until the reply finishes
 * or is aborted for its size, its total time or a stop. Each call has its own network manager, so
 * nothing but the stop flag is shared between calls. An HTTP status of whatever kind is returned
 * as an answer; having none is thrown as a TransportError.
 */
#include "Corvane/Store/QtHttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <atomic>

#include "Ludrel/Model/LimitsFailure.h"

namespace corvane {

namespace {

// A jar that neither sends nor keeps cookies.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Atomic because one thread may set it while requests on others read it; it holds for every client
// in the process.
std::atomic<bool> stopped{false};

}  // namespace

// Only raises the flag: new requests are refused at once, running ones abort at their next look,
// about 50 ms later at most.
void QtHttpClient::stopAll() { stopped = true; }
void QtHttpClient::allowAgain() { stopped = false; }

HttpResponse QtHttpClient::send(const HttpRequest& request) {
    const QUrl url(QString::fromStdString(request.url));
    if (stopped) throw ludrel::TransportError("no answer from " + url.host().toStdString() + " (the application is quitting)");
    QNetworkAccessManager manager;
    manager.setCookieJar(new NoCookies(&manager));
    // A redirect comes back as its 3xx answer, so the request's headers aren't carried on to
    // another address.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest r(url);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Limits silence, not length: the clock restarts whenever bytes move, so a slow but steady
    // answer is ended by `total` instead. Seconds become milliseconds, 1.5 giving 1500.
    r.setTransferTimeout(int(idle_ * 1000));
    for (const auto& [name, value] : request.headers) r.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));

    QNetworkReply* reply = request.method == "GET"
                               ? manager.get(r)
                               : manager.sendCustomRequest(r, QByteArray::fromStdString(request.method),
                                                           QByteArray::fromStdString(request.body));
    // Declared after the manager, so it goes first and takes the connections below, which refer to
    // locals, with it.
    QEventLoop loop;
    QTimer total;
    total.setSingleShot(true);
    // An abort looks the same whoever caused it; these flags keep the reason for the code after
    // the loop.
    bool timedOut = false, tooLarge = false;
    QObject::connect(&total, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        // Checked as bytes arrive, so no declared length is needed. A body of exactly maxBody_
        // bytes passes.
        if (received > maxBody_) {
            tooLarge = true;
            reply->abort();
        }
    });
    // The quit is looked for a few times a second: a flag, not a signal, since the request's thread
    // runs no event loop of its own but this one.
    QTimer quit;
    bool quitting = false;
    QObject::connect(&quit, &QTimer::timeout, &loop, [&] {
        if (!stopped || quitting) return;
        quitting = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    quit.start(50);
    total.start(int(total_ * 1000));
    // A reply that has already finished won't emit finished again, and the loop would have nothing
    // to end it.
    if (!reply->isFinished()) loop.exec();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::string host = url.host().toStdString();
    HttpResponse out;
    if (tooLarge) {
        out.status = 200;  // judged as an answer without limits
        reply->deleteLater();
        return out;
    }
    // A status may have arrived before the abort, so the flags are tested too; otherwise a cut-off
    // body would pass for a whole answer.
    if (!status.isValid() || timedOut || quitting) {
        reply->deleteLater();
        // Qt's error text may quote the whole address; only the host is named here.
        throw ludrel::TransportError("no answer from " + host +
                                     (quitting ? " (the application is quitting)" : timedOut ? " (timed out)" : ""));
    }
    out.status = status.toInt();
    out.body = reply->readAll().toStdString();
    // Handed on as raw text, since the header may hold seconds or a date.
    if (reply->hasRawHeader("Retry-After")) out.retryAfter = reply->rawHeader("Retry-After").toStdString();
    reply->deleteLater();
    return out;
}

}  // namespace corvane

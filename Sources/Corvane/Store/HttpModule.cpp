// The network module: one HTTP request through QNetworkAccessManager, made for the request on the
// calling (worker) thread and waited on with a local event loop. Built as libtovarin-network.so, not
// into the application; see HttpModule.h.
//
// Nothing of a session is kept: no cookie jar, no cache, no credentials store. A request fails when no
// data arrives for the idle time-out or it is not complete within the total time-out; redirects are
// never followed (a request may carry a login); an answer larger than the cap is cut off and judged as
// an answer without a body.

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <string>

#include "Corvane/Store/HttpModule.h"

namespace {

// A jar that neither sends nor keeps cookies.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QByteArray bytes(TovarinHttpText t) { return QByteArray(t.data, qsizetype(t.size)); }

void fail(TovarinHttpAnswer* answer, const std::string& sentence) {
    answer->fail(answer->context, {sentence.data(), sentence.size()});
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const int tovarin_http_module_version = tovarinHttpModuleVersion;

namespace {

int send(const TovarinHttpRequest* request, TovarinHttpAnswer* answer) {
    QNetworkAccessManager manager;
    manager.setCookieJar(new NoCookies(&manager));
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const QUrl url(QString::fromUtf8(bytes(request->url)));
    QNetworkRequest r(url);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setTransferTimeout(int(request->idleSeconds * 1000));
    for (size_t i = 0; i < request->headerCount; ++i)
        r.setRawHeader(bytes(request->headers[i].name), bytes(request->headers[i].value));

    const QByteArray method = bytes(request->method);
    QNetworkReply* reply = method == "GET" ? manager.get(r) : manager.sendCustomRequest(r, method, bytes(request->body));
    QEventLoop loop;
    QTimer total;
    total.setSingleShot(true);
    bool timedOut = false, tooLarge = false;
    const int64_t maxBody = request->maxBodyBytes;
    QObject::connect(&total, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > maxBody) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    total.start(int(request->totalSeconds * 1000));
    if (!reply->isFinished()) loop.exec();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::string host = url.host().toStdString();
    if (tooLarge) {
        answer->status = 200;  // judged as an answer without limits
        reply->deleteLater();
        return 1;
    }
    if (!status.isValid() || timedOut) {
        reply->deleteLater();
        // Qt's error text may quote the whole address; only the host is named here.
        fail(answer, "no answer from " + host + (timedOut ? " (timed out)" : ""));
        return 0;
    }
    answer->status = status.toInt();
    const QByteArray body = reply->readAll();
    answer->body(answer->context, {body.constData(), size_t(body.size())});
    if (reply->hasRawHeader("Retry-After")) {
        const QByteArray after = reply->rawHeader("Retry-After");
        answer->retryAfter(answer->context, {after.constData(), size_t(after.size())});
    }
    reply->deleteLater();
    return 1;
}

}  // namespace

// No exception crosses the boundary: one that escapes (memory ran out) is a request without an answer.
extern "C" __attribute__((visibility("default"))) int tovarin_http_send(const TovarinHttpRequest* request,
                                                                        TovarinHttpAnswer* answer) {
    try {
        return send(request, answer);
    } catch (...) {
        fail(answer, "no answer (the request could not be made)");
        return 0;
    }
}

#include "Corvane/Store/SecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <pwd.h>
#include <unistd.h>

namespace corvane::SecretStore {

namespace {

using Answer = ludrel::ClaudeLogin::StoreAnswer;

std::string userName() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
    return {};
}

Answer readOnce(const std::string& service, const std::string& account, double timeoutSeconds) {
    QKeychain::ReadPasswordJob job(QString::fromStdString(service));
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(account));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timer.start(int(timeoutSeconds * 1000));
    job.start();
    loop.exec();
    if (timedOut) return Answer{std::nullopt, Answer::Status::timedOut};
    switch (job.error()) {
        case QKeychain::NoError: return Answer{job.binaryData().toStdString(), Answer::Status::found};
        case QKeychain::EntryNotFound: return Answer{std::nullopt, Answer::Status::notFound};
        case QKeychain::AccessDenied: return Answer{std::nullopt, Answer::Status::locked};
        case QKeychain::AccessDeniedByUser: return Answer{std::nullopt, Answer::Status::declined};
        default: return Answer{std::nullopt, Answer::Status::failed, int(job.error())};
    }
}

}  // namespace

ludrel::ClaudeLogin::StoreAnswer read(const std::string& service, double timeoutSeconds) {
    Answer answer = readOnce(service, userName(), timeoutSeconds);
    if (!answer.data && answer.status == Answer::Status::notFound) answer = readOnce(service, "", timeoutSeconds);
    return answer;
}

}  // namespace corvane::SecretStore

/*
 * A signal's number goes from onSignal through a pipe to drain, which runs in the event loop, so
 * no Qt code runs inside a handler.
 */
#include "Corvane/App/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace corvane {

namespace {
int pipeFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal) {
    const int saved = errno;  // the interrupted code may be reading errno
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}
}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::drain);
}

bool QuitSignals::install(QObject* parent) {
    if (pipeFds[0] >= 0) return true;
    // Neither end blocks: a full pipe cannot stall the handler, and drain's loop ends once the
    // pipe is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    auto* self = new QuitSignals(parent);
    connect(self, &QuitSignals::received, QCoreApplication::instance(), [] { QCoreApplication::quit(); },
            Qt::QueuedConnection);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    // The call stands before `&& ok`, so one failure does not keep the remaining signals from
    // getting their handler.
    for (int s : kSignals) ok = ::sigaction(s, &action, nullptr) == 0 && ok;
    return ok;
}

void QuitSignals::drain() {
    unsigned char byte = 0;
    while (::read(pipeFds[0], &byte, 1) == 1) Q_EMIT received(byte);
}

}  // namespace corvane

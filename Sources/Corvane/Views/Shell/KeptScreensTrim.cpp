/*
 * Polls the kernel's memory figures every 30 s once installed, and emits the shared trim signal on
 * each poll that finds memory short, so the signal repeats while the shortage lasts.
 */
#include "Corvane/Views/Shell/KeptScreensTrim.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimer>

namespace corvane {

KeptScreensTrim& KeptScreensTrim::shared() {
    // Never deleted, so it stays valid for receivers during shutdown.
    static KeptScreensTrim* t = new KeptScreensTrim();
    return *t;
}

bool KeptScreensTrim::installed() { return shared().poll_ != nullptr; }

bool KeptScreensTrim::underPressure(const QString& pressure, const QString& meminfo) {
    static const QRegularExpression some(QStringLiteral("^some\\s+avg10=([0-9.]+)"),
                                         QRegularExpression::MultilineOption);
    const auto m = some.match(pressure);
    // When the pressure line is there it decides alone: 12.5 is short, 10.0 is not. The meminfo
    // text counts only without it.
    if (m.hasMatch()) return m.captured(1).toDouble() > 10.0;
    static const QRegularExpression total(QStringLiteral("^MemTotal:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    static const QRegularExpression avail(QStringLiteral("^MemAvailable:\\s+(\\d+)"),
                                          QRegularExpression::MultilineOption);
    const auto t = total.match(meminfo);
    const auto a = avail.match(meminfo);
    if (!t.hasMatch() || !a.hasMatch()) return false;
    const double tv = t.captured(1).toDouble();
    // With 16000000 in total, 700000 available is 4.4 % and short, while 800000 is exactly 5 % and
    // not.
    return tv > 0 && a.captured(1).toDouble() / tv < 0.05;
}

void KeptScreensTrim::install() {
    KeptScreensTrim& s = shared();
    if (s.poll_) return;
    s.poll_ = new QTimer(&s);
    s.poll_->setInterval(30000);
    QObject::connect(s.poll_, &QTimer::timeout, &s, [&s] {
        auto read = [](const char* path) {
            QFile f(QString::fromLatin1(path));
            // A file that cannot be opened gives an empty text, which matches no pattern.
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.read(4096)) : QString();
        };
        if (underPressure(read("/proc/pressure/memory"), read("/proc/meminfo"))) s.post();
    });
    s.poll_->start();
}

}  // namespace corvane

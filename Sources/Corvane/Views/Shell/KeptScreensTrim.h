#pragma once
// The signal to drop every hidden kept screen when memory runs short.

#include <QObject>
#include <QString>

class QTimer;

namespace corvane {

// One process-wide signal; the watcher polls the kernel's pressure information.
class KeptScreensTrim final : public QObject {
    Q_OBJECT
public:
    static KeptScreensTrim& shared();
    // Starts watching once; later calls do nothing.
    static void install();
    static bool installed();
    // Posts the trim (also what the watcher does when memory runs short).
    void post() { Q_EMIT trimKeptScreens(); }
    // True when a /proc/pressure/memory text says memory is short (some avg10 above 10 %), or a
    // /proc/meminfo text shows less than 5 % available.
    static bool underPressure(const QString& pressure, const QString& meminfo);

Q_SIGNALS:
    void trimKeptScreens();

private:
    KeptScreensTrim() = default;
    QTimer* poll_ = nullptr;
};

}  // namespace corvane

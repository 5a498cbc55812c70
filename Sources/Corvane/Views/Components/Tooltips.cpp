#include "Views/Components/Tooltips.h"

#include "Views/Overlay/AppTooltips.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <chrono>
#include <cstdlib>

namespace corvane {
namespace {

double& lastWheel() {
    static double t = 0;
    return t;
}

class WheelRecorder final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Wheel) lastWheel() = ScrollActivity::uptime();
        return false;
    }
};

}  // namespace

bool Tooltips::benchOff() {
    static const bool off = std::getenv("CORVANE_BENCH_NOTIPS") != nullptr;
    return off;
}

void ScrollActivity::install() {
    static bool installed = false;
    if (installed || !qApp) return;
    installed = true;
    qApp->installEventFilter(new WheelRecorder(qApp));
}

double ScrollActivity::lastScroll() { return lastWheel(); }

double ScrollActivity::uptime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool ScrollActivity::quiet() { return lastWheel() > 0 && uptime() - lastWheel() < 0.18; }

void tip(QWidget* widget, const QString& text) {
    if (!widget || Tooltips::benchOff()) return;
    ScrollActivity::install();
    Tooltips::attach(widget, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    widget->setAccessibleDescription(text);
}

}  // namespace corvane

/*
 * Turns the dispatcher's signals and the application's events into alternating began and ended
 * calls. Blocking sets waiting_, and whichever comes first afterwards, the awake signal or an
 * event, clears it and opens the pass; later ones find it cleared and change nothing. inPass_
 * keeps a block without an opened pass from calling ended.
 */
#include "Corvane/Dev/Diagnostics/LoopPasses.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

namespace corvane {

LoopPasses::LoopPasses(std::function<void()> began, std::function<void()> ended, QObject* parent)
    : QObject(parent), began_(std::move(began)), ended_(std::move(ended)) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is nothing to watch, and neither callback is called.
    if (!app) return;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread())) {
        awake_ = connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { wake(); });
        aboutToBlock_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            waiting_ = true;
            if (!inPass_) return;
            inPass_ = false;
            ended_();
        });
    }
    app->installEventFilter(this);
}

LoopPasses::~LoopPasses() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    disconnect(awake_);
    disconnect(aboutToBlock_);
}

void LoopPasses::wake() {
    if (!waiting_) return;
    waiting_ = false;
    inPass_ = true;
    began_();
}

bool LoopPasses::eventFilter(QObject* watched, QEvent* event) {
    if (waiting_) wake();
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane

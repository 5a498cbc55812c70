#pragma once
// The rule of the state types confined to the main thread (their headers say so), checked where
// they are entered: in Debug builds a call from another thread aborts, naming the place
// (Ludrel/Util/Check.h); in Release the check costs nothing.

#include <QCoreApplication>
#include <QThread>

#include "Ludrel/Util/Check.h"

namespace corvane {

// Whether the caller runs on the application's main thread; true while there is no application
// (tools and tests that build the state without one).
inline bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace corvane

#define CORVANE_CHECK_MAIN_THREAD() LUDREL_CHECK(::corvane::onMainThread(), "used on the main thread only")

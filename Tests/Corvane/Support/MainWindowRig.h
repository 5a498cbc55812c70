#pragma once
// The main window as the shell's tests open it: the rig's root state made, onboarded and started, a
// first clock step taken (the detection and the first scans published), and the window shown at
// `size` as the active one.

#include <QApplication>
#include <QSize>
#include <QTest>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Support/AppFakes.h"

namespace corvane::testing {

// The caller owns the window; none when it never got on screen.
inline RootView* openMainWindow(ModelRig& rig, QSize size = QSize(1360, 860)) {
    AppModel& model = rig.make();
    model.prefs().setOnboarded(true);
    model.start();
    rig.clock.advance(2);
    RootView* window = makeMainWindow(model);
    window->resize(size);
    window->show();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowExposed(window)) {
        delete window;
        return nullptr;
    }
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    return window;
}

}  // namespace corvane::testing

#pragma once
// Whether anybody can see a widget, so that its animation may run.
//
// A gate watches its widget and the widget's window and reports, on every change, whether all hold: the
// widget is visible, its window is exposed and not minimised, the screen it belongs to is the one on view
// (the shell's screen activity, or ScreenVisibility) and reduced motion is off. On Linux a covered window usually stays "exposed" under a
// compositor, so covering degrades to hiding, minimising and switching screens; all of those stop the
// animation here.

#include <QObject>

#include "CorvaneTheme/ReduceMotion.h"
#include <QPointer>
#include <functional>

class QWidget;
class QWindow;

namespace corvane {

class AnimationGate final : public QObject {
    Q_OBJECT
public:
    // `onChange` runs with the new state whenever it changes (and once when the state is first known).
    AnimationGate(QWidget* widget, std::function<void(bool)> onChange);
    bool open() const { return open_; }
    // Re-evaluates now; the gates call it themselves on every event that matters.
    void refresh();
    // Re-evaluates every gate under `root` (screen switches, reduced-motion changes).
    static void refreshAll(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    // The shell's screen activity reports its screen shown or hidden.
    void screenActivityChanged(bool active);

private:
    void watchWindow();
    void watchHandle();
    void watchScreen();
    QPointer<QObject> screen_;
    bool screenActive_ = true;
    QWidget* widget_;
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    std::function<void(bool)> onChange_;
    bool open_ = false;
    bool known_ = false;
};

namespace ScreenVisibility {
// Marks a widget tree as on view or hidden (for hosts other than the shell's kept screens, and tests);
// widgets under it animate only while it is on view. A widget under no marked tree counts as on view.
void setActive(QWidget* root, bool active);
bool isActive(const QWidget* widget);
}  // namespace ScreenVisibility

}  // namespace corvane

#pragma once
// The keyboard focus ring every control shows: one ring, drawn 3 pt outside the focused control in its
// theme's accent, following it as it moves. Text fields, lists and controls with the "corvOwnFocusRing"
// property (a strip of actions ringing the one in focus) draw their own focused look and get none; a
// control that took focus from a click shows none until the keyboard moves focus, nor one focused as
// its window comes forward or while the application's "corvQuietFocus" property is true (an overlay
// taking the focus as it opens).
// A control sets the ring's corner radius with the "corvFocusRadius" property (default: half its
// height, at most 8).

#include <QPointer>
#include <QWidget>

namespace corvane {

class FocusRing final : public QWidget {
public:
    // Starts following the application's focus (once; later calls do nothing).
    static void install();
    // Stops following it and takes the ring away; a later install() starts again. The application
    // follows focus for its whole life; a test program that shows several windows in turn puts the
    // application back this way after each test.
    static void uninstall();
    // The ring, while it is shown around a control (tests).
    static FocusRing* shown();
    QWidget* target() const { return target_.data(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing();
    void follow(QWidget* widget, bool fromKeyboard);
    void place();

    QPointer<QWidget> target_;
};

}  // namespace corvane

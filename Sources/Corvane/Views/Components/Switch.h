#pragma once
// An on/off switch: a rounded track, filled with the theme's accent while on, and a round knob at the
// end that says which. A click or Space flips it and emits `clicked(bool)`; `setChecked` follows the
// caller's value without emitting `clicked`.

#include <QAbstractButton>

namespace corvane {

struct SwitchStyle {
    double width = 32;
    double height = 18;
    double knobInset = 2;
};

class Switch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(bool on = false, QWidget* parent = nullptr, SwitchStyle style = {});
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    SwitchStyle style_;
    bool hover_ = false;
};

}  // namespace corvane

#pragma once
// A chip that shows a check mark and a tinted background while on.

#include "Corvane/Views/Components/ChipControl.h"

namespace corvane {

class CheckToggle final : public ChipControl {
public:
    CheckToggle(QString title, bool on = false, QWidget* parent = nullptr);
    // The caller's flag changed: the look follows with a 0.12 s ease-out.
    void setOn(bool on);
    bool isOn() const { return isChecked(); }
    double onAmount() const { return amount_; }

protected:
    std::vector<Part> parts() const override;
    void paintBackground(QPainter& p, const QRectF& r) override;

private:
    QString title_;
    double amount_;
    QVariantAnimation* anim_;
};

}  // namespace corvane

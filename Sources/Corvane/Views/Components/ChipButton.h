#pragma once
// A chip button with an optional symbol, active look and tint.

#include "Corvane/Views/Components/ChipControl.h"

namespace corvane {

class ChipButton final : public ChipControl {
public:
    ChipButton(QString title, std::optional<std::string> icon = std::nullopt, bool active = false,
               std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);
    void setActive(bool active);
    const QString& title() const { return title_; }
    // What the label is drawn on: the chip's fill over the theme's ground.
    QColor ground() const;
    // The label's colour: the tint (else the accent when active, the text colour otherwise), deepened
    // where needed so it reads at 4.5:1 on the ground.
    QColor ink() const;

protected:
    std::vector<Part> parts() const override;
    void paintBackground(QPainter& p, const QRectF& r) override;
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    std::optional<std::string> icon_;
    bool active_;
    std::optional<QColor> tint_;
};

}  // namespace corvane

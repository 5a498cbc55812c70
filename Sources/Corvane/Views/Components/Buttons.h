#pragma once

#include <string>
// The two shared looks of text buttons: the accent button (solid accent when prominent, neutral bordered
// otherwise) and the quiet button (text until hovered; destructive in the danger colour). Neither has a
// disabled look of its own.

#include <QAbstractButton>
#include <QFont>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

class QVariantAnimation;

namespace corvane {

// The sizes of an accent button; its colours are the theme's accent (prominent) or inset and border.
struct AccentButtonStyle {
    QFont font = Fonts::font(Metrics::Type::callout, Weight::semibold);
    double padX = 11;  // on each side of the label
    double padY = 6;
    double radius = Metrics::Radius::button;
    double borderWidth = 0.5;  // the neutral kind's outline
    // The fully pressed look: shrunk by this share and faded by this much.
    double pressShrink = 0.03;
    double pressFade = 0.2;
};

class AccentButton final : public QAbstractButton {
public:
    explicit AccentButton(const QString& text, bool prominent = true, QWidget* parent = nullptr,
                          AccentButtonStyle style = {});
    QSize sizeHint() const override;
    // A symbol before the text (or alone when the text is empty), in the text's colour or, with
    // `accentTint`, in the accent.
    void setSymbol(const std::string& name, double size, bool accentTint = false);
    const std::string& symbol() const { return symbol_; }
    // The press look in 0..1 (0 at rest, 1 fully pressed), animated over 0.12 s.
    double pressAmount() const { return press_; }
    // Shows the fully pressed look at once (screenshots, contact sheets).
    void setPressedLookForTesting(bool on) { press_ = on ? 1 : 0; update(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool prominent_;
    AccentButtonStyle style_;
    std::string symbol_;
    double symbolSize_ = 0;
    bool accentSymbol_ = false;
    double press_ = 0;
    QVariantAnimation* anim_;
};


}  // namespace corvane

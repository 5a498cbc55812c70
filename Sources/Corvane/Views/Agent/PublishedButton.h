#pragma once
// The hero's "Published" button of an agent that publishes pages: a symbol, the word, the number of
// pages on a small capsule (rolling when it changes) and a chevron, on the accent, brighter under the
// pointer and shrinking a little while pressed. Clicking opens the agent's published pages.

#include <QAbstractButton>
#include <QFont>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

class QVariantAnimation;

namespace corvane {

class RollingText;

// The button's sizes; its ink is the theme's on-accent colour over the accent.
struct PublishedButtonStyle {
    double labelHeight = 18;
    double gap = 7;  // between the label's parts
    double padLeft = 11, padRight = 10, padY = 6;
    double radius = 10;
    double fill = 0.88, hoverFill = 1.0;  // of the accent
    double symbolSize = 13, chevronSize = 10, chevronOpacity = 0.75;
    QFont word = Fonts::font(12.5, Weight::semibold);
    QFont count = Fonts::font(11.5, Weight::bold, FontDesign::rounded);
    double countPadX = 6, countPadY = 1;
    double countShare = 0.2;  // of the on-accent colour, under the count
    double pressedScale = 0.97, pressedOpacity = 0.85;
    int pressMs = 120;
};

class PublishedButton final : public QAbstractButton {
public:
    explicit PublishedButton(QWidget* parent = nullptr, PublishedButtonStyle style = {});
    void setCount(int64_t count);
    int64_t count() const { return count_; }
    bool hovered() const { return hover_; }
    // How far the pressed look has come, 0 to 1 (tests).
    double pressed() const { return pressed_; }
    QSize sizeHint() const override;
    void setHoveredForTesting(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void pressTo(double target);
    PublishedButtonStyle style_;
    int64_t count_ = -1;
    RollingText* countText_;
    bool hover_ = false;
    double pressed_ = 0;
    QVariantAnimation* press_;
};

}  // namespace corvane

#pragma once
// The two shared looks of text buttons: the accent button (solid accent when prominent, neutral bordered
// otherwise) and the quiet button (text until hovered; destructive in the danger colour). Neither has a
// disabled look of its own.

#include <QAbstractButton>

class QVariantAnimation;

namespace corvane {

class AccentButton final : public QAbstractButton {
public:
    explicit AccentButton(const QString& text, bool prominent = true, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The press look in 0..1 (0 at rest, 1 fully pressed), animated over 0.12 s.
    double pressAmount() const { return press_; }
    // Shows the fully pressed look at once (screenshots, contact sheets).
    void setPressedLookForTesting(bool on) { press_ = on ? 1 : 0; update(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool prominent_;
    double press_ = 0;
    QVariantAnimation* anim_;
};


}  // namespace corvane

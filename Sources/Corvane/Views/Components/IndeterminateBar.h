#pragma once
// A progress bar for work of unknown length: a segment sweeping along the track while shown.

#include <QWidget>

class QVariantAnimation;

namespace corvane {

class IndeterminateBar final : public QWidget {
public:
    explicit IndeterminateBar(double thickness = 4, QWidget* parent = nullptr);
    bool sweeping() const;
    double phase() const { return phase_; }
    QSize sizeHint() const override;
    static QRectF segment(double innerWidth, double thickness, double phase);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double thickness_;
    double phase_ = 0;
    QVariantAnimation* anim_;
};

}  // namespace corvane

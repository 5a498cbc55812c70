#pragma once

#include <QPointer>
#include <QWidget>

#include "Corvane/Views/Overlay/Toaster.h"

class QVariantAnimation;

namespace corvane {

// Draws the current toast of a model at the top of its parent: a capsule at most 560 wide, 12 pt from the
// top and 24 pt from the sides. Takes clicks only while the toast has an action.
class ToastOverlay final : public QWidget {
public:
    explicit ToastOverlay(Toaster& toaster, QWidget* host);
    QRect capsuleGeometry() const;  // in the host's coordinates; empty while nothing is shown
    double presence() const { return presence_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void sync();
    QRectF actionRect() const;
    Toaster& toaster_;
    QWidget* host_;
    double presence_ = 0;
    QString shownMessage_;
    Toaster::Kind shownKind_ = Toaster::Kind::success;
    std::optional<QString> shownAction_;
    QVariantAnimation* anim_;
};

}  // namespace corvane

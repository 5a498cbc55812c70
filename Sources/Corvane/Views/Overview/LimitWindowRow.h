#pragma once
// One limit window: its symbol and label, the used percentage coloured by how close it is to the
// limit, the pace note, a usage bar with the even-pace tick, the reset countdown (or used of limit)
// and whether the window runs out before its reset at the current pace. Painted from its value.

#include <QWidget>

#include "Corvane/Store/LimitCardModel.h"

namespace corvane {

class LimitWindowRow final : public QWidget {
public:
    LimitWindowRow(WindowRowInfo info, bool compact, QWidget* parent = nullptr);
    void setInfo(WindowRowInfo info);
    const WindowRowInfo& shown() const { return info_; }
    QSize sizeHint() const override;

    static QString paceTip(bool ahead);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    double barTop() const;
    double barHeight() const { return compact_ ? 5 : 7; }

    WindowRowInfo info_;
    bool compact_;
    QRectF paceRect_;
    QRectF localRect_;  // the "local" mark, when shown
};

}  // namespace corvane

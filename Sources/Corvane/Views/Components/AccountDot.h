#pragma once
// An account's colour as a dot with a faint white ring inside its edge: the same mark wherever an
// account is named (the limit cards' account lines, Settings' account rows).

#include <QColor>
#include <QWidget>

class QPainter;

namespace corvane {

class AccountDot final : public QWidget {
public:
    // A dot `diameter` points across, centred in a square of `side`.
    AccountDot(QColor color, double diameter, int side, QWidget* parent);
    // The dot filling `rect`, for views that paint their own line.
    static void paint(QPainter& p, const QRectF& rect, const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    double diameter_;
};

}  // namespace corvane

#pragma once

#include <QWidget>

class QPainter;
class QTimer;

namespace corvane {

// A small indeterminate spinner that stops (and draws nothing, keeping its room) while its screen is
// hidden, and holds its first frame while motion is reduced. Sizes: mini 10, small 16, regular 32.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    enum class Size { mini, small, regular };
    explicit Spinner(Size size = Size::small, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool spinning() const;
    int phase() const { return phase_; }
    // One frame of the spinner in `rect`: eight spokes in `base`, the newest at `phase` the most opaque.
    static void paint(QPainter& p, const QRectF& rect, const QColor& base, int phase);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    Size size_;
    QTimer* timer_;
    int phase_ = 0;
    bool hooked_ = false;
};

}  // namespace corvane

#pragma once
// A figure whose changes roll: when its text changes, the characters from the first one that differs
// on move up and fade out while the new ones rise from below into their place, as a counter moving on
// does; the characters both texts share stand still. It has no widget of its own: its owner paints it
// where it lays the text out and repaints while it rolls.
//
// Main thread only. Nothing rolls while the owner is hidden, under reduced motion, or for the first
// text it is given: the figure a screen opens with is simply there.

#include <QFont>
#include <QObject>
#include <QString>
#include <Qt>

class QColor;
class QPainter;
class QRectF;
class QVariantAnimation;
class QWidget;

namespace corvane {

class RollingText final : public QObject {
public:
    static constexpr int durationMs = 350;

    // `owner` is repainted on every step of a roll and owns this.
    explicit RollingText(QWidget* owner, QString text = {});
    // Rolls to `text` when it differs from the one shown.
    void set(const QString& text);
    const QString& text() const { return text_; }
    bool rolling() const;
    // How far the roll has come, 0 to 1 (1 when still).
    double progress() const;

    // Draws the text in one line in `rect` with `align` (left or right, vertically centred); during a
    // roll the changed tail of the old text above the new one's, clipped to `rect`.
    void paint(QPainter& p, const QRectF& rect, const QFont& font, const QColor& color,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) const;

private:
    QWidget* owner_;
    QString text_, before_;
    QVariantAnimation* roll_ = nullptr;
};

}  // namespace corvane

#pragma once
// The star that adds a session to the favourites or removes it. On: always visible, filled, in the
// accent. Off: invisible (keeping its room) unless hovered or asked to show; hovered it is outlined in
// the accent, shown it is outlined in the muted colour. Its tip says what a press does. Only a visible
// star (on or shown) takes the keyboard focus.

#include <QAbstractButton>

class QVariantAnimation;

namespace corvane {

class FavoriteStar final : public QAbstractButton {
    Q_OBJECT
public:
    explicit FavoriteStar(double size = 12, QWidget* parent = nullptr);
    void setOn(bool on);
    void setShown(bool shown);
    bool isOn() const { return on_; }
    // The opacity the star is drawn at now (after any running fade).
    double opacityNow() const { return opacity_; }
    double targetOpacity() const;
    QString tipText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void fadeTo(double target, bool animated);
    void syncFocusPolicy();
    double size_;
    bool on_ = false;
    bool shown_ = false;
    bool hover_ = false;
    double opacity_ = 0;
    QVariantAnimation* fade_;
};

}  // namespace corvane

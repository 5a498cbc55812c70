#pragma once
// The offer to show Claude Code's limits: a tinted row with the gauge, a line on what reading the login
// means on this computer (its credentials file or the Secret Service), and "Show limits", which gives
// the leave and reads the limits at once (`onAllow`).

#include <QWidget>
#include <functional>

namespace corvane {

class AccentButton;

class LimitsConsentCallout final : public QWidget {
public:
    // `hint` is LimitCards::consentHint for the number of Claude Code logins tracked.
    LimitsConsentCallout(const QString& hint, std::function<void()> onAllow, QWidget* parent = nullptr);
    AccentButton* button() const { return button_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRectF textRect(int width) const;

    QString hint_;
    AccentButton* button_;
};

}  // namespace corvane

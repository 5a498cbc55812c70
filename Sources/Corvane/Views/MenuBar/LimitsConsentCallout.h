#pragma once
// The offer to show the limits of an agent that waits for the user's leave to read its login: a tinted
// row with the gauge, a line on what reading the login means on this computer (its credentials file or
// the Secret Service), and "Show limits", which gives the leave and reads the limits at once (`onAllow`).

#include <QWidget>
#include <functional>

#include "CorvaneTheme/Metrics.h"

namespace corvane {

class AccentButton;

// The call-out's sizes; the inks come from the theme.
struct LimitsConsentCalloutStyle {
    double pad = Metrics::Space::l;
    double gap = 10;   // between the gauge and the text
    double icon = 16;
    double buttonGap = Metrics::Space::m;  // between the text and the button
    double radius = Metrics::Radius::field;
    double tint = 0.11;  // the accent's opacity under the row
    double titleSize = Metrics::Type::callout;
    double hintSize = Metrics::Type::caption;
    double lineGap = 2;  // between the title and the hint
    double leastText = 40;
    int width = 356;  // the width it asks for
};

class LimitsConsentCallout final : public QWidget {
public:
    // `hint` is LimitCards::consentHint for the number of the agent's logins tracked.
    LimitsConsentCallout(const QString& hint, std::function<void()> onAllow, QWidget* parent = nullptr,
                         LimitsConsentCalloutStyle style = {});
    AccentButton* button() const { return button_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRectF textRect(int width) const;
    QFont titleFont() const;
    QFont hintFont() const;

    LimitsConsentCalloutStyle style_;
    QString hint_;
    AccentButton* button_;
};

}  // namespace corvane

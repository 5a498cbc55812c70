#pragma once
// The Pricing section of the settings: the price table in use (its model count, the built-in table's
// date and where a refresh downloads from), the button that brings the prices up to date with the
// outcome beside it, and the look-up of one model name showing its four prices per million tokens.

#include <QWidget>
#include <array>

class QLabel;

namespace corvane {

class AccentButton;
class GlassField;
class PricingSettingsModel;

class PricingSettingsView final : public QWidget {
public:
    explicit PricingSettingsView(PricingSettingsModel& model, QWidget* parent = nullptr);

    // Re-reads the model's snapshot.
    void refresh();

    // What tests read.
    QString tableTitle() const;
    QString tableText() const;
    QString sourceText() const;
    QString buttonText() const;
    bool buttonEnabled() const;
    QString messageText() const;  // empty when there is none
    // The look-up's outcome as shown: "" (nothing), the no-price sentence, or the four rows as
    // "Input $1.250 / 1M" lines.
    QString lookupText() const;
    AccentButton* button() const { return button_; }
    AccentButton* builtInButton() const { return builtIn_; }
    GlassField* field() const { return field_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    PricingSettingsModel& model_;
    QLabel* tableTitle_;
    QLabel* table_;
    QLabel* source_;
    AccentButton* button_;
    AccentButton* builtIn_;  // shown while a fetched table is in use
    QLabel* message_;
    QLabel* caption_;
    GlassField* field_;
    QLabel* noPrice_;
    QWidget* grid_;
    std::array<QLabel*, 4> labels_{};
    std::array<QLabel*, 4> values_{};
};

}  // namespace corvane

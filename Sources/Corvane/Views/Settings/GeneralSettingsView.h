#pragma once
// The General section of the settings: Appearance (theme, estimated cost), App (login item, menu-bar
// item, what it shows and the two limits it may pair), Updates (automatic checks, version, Check Now
// and the updater's status line), Resume (the terminal), Notifications (finished work, limits and the
// threshold) and, once the user allowed a tool to summarise sessions, the consents to withdraw. Every
// control calls the model at once; `refresh` re-reads its snapshot and changes only what moved, so a
// drag on the slider survives the change it makes.

#include <QWidget>
#include <optional>

#include "Corvane/Store/GeneralSettingsModel.h"

class QLabel;

namespace corvane {

class AccentButton;
class DropdownPickerBase;
class SettingsSection;
class StepSlider;
class TextSegments;

class GeneralSettingsView final : public QWidget {
public:
    explicit GeneralSettingsView(GeneralSettingsModel& model, QWidget* parent = nullptr);

    void refresh();

    // What tests read and press.
    TextSegments* themeRow() const { return theme_; }
    DropdownPickerBase* metricPicker() const { return metric_; }
    // The pair pickers; none while they are not shown.
    DropdownPickerBase* firstLimitPicker() const { return first_; }
    DropdownPickerBase* secondLimitPicker() const { return second_; }
    DropdownPickerBase* terminalPicker() const { return terminal_; }
    AccentButton* checkNowButton() const { return checkNow_; }
    StepSlider* warnSlider() const { return warn_; }
    QString warnText() const;
    // The captions shown under "Menu bar shows", in order.
    QStringList metricCaptions() const;
    // The updater's status line as shown ("" when none).
    QString updateLineText() const;
    bool manualUpdatesCaptionShown() const;

private:
    // The sections, made once in their order; their changing rows are made again by the rebuilds.
    SettingsSection* makeAppearance(const GeneralSettingsModel::Snapshot& s);
    SettingsSection* makeApp(const GeneralSettingsModel::Snapshot& s);
    SettingsSection* makeUpdates(const GeneralSettingsModel::Snapshot& s);
    SettingsSection* makeResume();
    SettingsSection* makeNotifications(const GeneralSettingsModel::Snapshot& s);
    SettingsSection* makeAISummaries();
    void rebuildMetricRows();
    void rebuildUpdateLine();
    void rebuildTerminal();
    void rebuildConsents();

    GeneralSettingsModel& model_;
    GeneralSettingsModel::Snapshot shown_;
    bool built_ = false;
    TextSegments* theme_ = nullptr;
    QWidget* metricRow_ = nullptr;
    DropdownPickerBase* metric_ = nullptr;
    QWidget* metricBox_ = nullptr;  // the rows that depend on the metric
    DropdownPickerBase* first_ = nullptr;
    DropdownPickerBase* second_ = nullptr;
    QLabel* version_ = nullptr;
    AccentButton* checkNow_ = nullptr;
    QWidget* updateBox_ = nullptr;
    QLabel* manualCaption_ = nullptr;
    QWidget* terminalBox_ = nullptr;
    DropdownPickerBase* terminal_ = nullptr;
    QWidget* warnRow_ = nullptr;
    StepSlider* warn_ = nullptr;
    QLabel* warnValue_ = nullptr;
    QLabel* notesCaption_ = nullptr;  // shown while no notification service answers
    SettingsSection* consents_ = nullptr;
    QLabel* consentText_ = nullptr;
};

}  // namespace corvane

#pragma once
// The Usage & Limits section of the settings: live limits on or off with what reading them means, how
// often they are read, the consent to read the login of the agent whose limits wait for it (named from
// its row of the agent table) with each failed account's sentence and its "Try again", and per
// vendor-read agent its switch and the state of its last reading, with "Refresh now". Sentences from the vendors are plain text. `refresh` rebuilds the parts that follow
// the readings and sets the switches.

#include <QWidget>

#include "Corvane/Store/LimitsSettingsModel.h"

class QLabel;

namespace corvane {

class DropdownPickerBase;

class LimitsSettingsView final : public QWidget {
public:
    explicit LimitsSettingsView(LimitsSettingsModel& model, QWidget* parent = nullptr);

    void refresh();

    // What tests read and press.
    DropdownPickerBase* intervalPicker() const { return interval_; }
    // The error lines as "name: message" (or the message alone), in order.
    QStringList errorLines() const;
    // The agent rows' status texts, in order ("" for none; an error shows as "! <message>").
    QStringList agentStatuses() const;
    QWidget* errorBox() const { return errors_; }

private:
    void rebuildErrors();
    void rebuildAgents();

    LimitsSettingsModel& model_;
    LimitsSettingsModel::Snapshot shown_;
    DropdownPickerBase* interval_ = nullptr;
    QWidget* errors_ = nullptr;
    QWidget* agents_ = nullptr;
};

}  // namespace corvane

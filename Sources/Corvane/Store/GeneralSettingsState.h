#pragma once
// The General section's state over the settings store, the updater, the notifier and the menu-bar
// item's choices. The login item is read back from its autostart entry after each change, and a change
// that did not take is told in a toast. A scripted run writes nothing: the settings store and the
// updater see to that.

#include <QObject>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/GeneralSettingsModel.h"

namespace corvane {

class MenuBarChoices;
class SessionFeed;

class GeneralSettingsState final : public QObject, public GeneralSettingsModel {
    Q_OBJECT
public:
    // `context` (its settings set) and `choices` outlive the state; `feed` tells when the agents the
    // menu-bar item can show change.
    GeneralSettingsState(const AppContext& context, const MenuBarChoices& choices, SessionFeed* feed,
                         QObject* parent = nullptr);

    const Snapshot& snapshot() const override { return snapshot_; }

    void setAppearance(AppearanceMode mode) override;
    void setShowCost(bool on) override;
    void setLaunchAtLogin(bool on) override;
    void setShowMenuBarExtra(bool on) override;
    void setMenuBarMetric(MenuBarMetric metric) override;
    void pickFirstLimit(const std::string& id) override;
    void pickSecondLimit(const std::string& id) override;
    void setAutoCheck(bool on) override;
    void checkNow() override;
    void runUpdateAction(UpdateLine::Action action) override;
    void setTerminal(TerminalApp terminal) override;
    void setNotifyFinished(bool on) override;
    void setNotifyLimits(bool on) override;
    void setLimitWarn(int percent) override;
    void withdrawAIConsents() override;

    // Makes the snapshot anew; says `changed` when it differs.
    void recompute();

    // The title of a terminal in the picker.
    static QString terminalTitle(TerminalApp terminal, bool installed);
    // A percentage on the slider's steps.
    static int warnStepOf(double percent);

Q_SIGNALS:
    void changed();

private:
    const AppContext& context_;
    const MenuBarChoices& choices_;
    bool launchAtLogin_ = false;
    Snapshot snapshot_;
};

}  // namespace corvane

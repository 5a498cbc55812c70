#pragma once
// What the General section of the settings reads and may do: the look, where the application shows
// itself (login item, menu-bar item and the two limits it may show), self-updates, the terminal that
// resumes sessions, notifications and the AI-summary consents given so far. Every setter takes effect
// at once; there is no Save. The view paints from the snapshot and calls the setters, so a test builds
// it over a stand-in.

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Corvane/Store/SettingsChoices.h"
#include "Corvane/Store/UpdateLine.h"

namespace corvane {

class GeneralSettingsModel {
public:
    // One limit the menu-bar item can show: its limit id and its title.
    struct Limit {
        std::string id;
        QString title;
        bool operator==(const Limit&) const = default;
    };

    struct Snapshot {
        AppearanceMode appearance = AppearanceMode::system;
        bool showCost = true;
        // Read back from the autostart entry after every change.
        bool launchAtLogin = false;
        bool showMenuBarExtra = true;
        MenuBarMetric menuBarMetric = MenuBarMetric::tightestLimit;
        std::vector<Limit> limitChoices;  // the pickers' options, in order
        std::vector<std::string> pair;    // the pair as the menu-bar item shows it
        // Updates; no updater in this run: no row of the section but the switch.
        bool autoCheck = true;
        std::optional<QString> version;  // "Version 1.8.0 (212)"
        bool canCheckNow = false;
        std::optional<UpdateLine> updateLine;
        TerminalApp terminal = TerminalApp::terminal;
        // The terminals offered, with " (not installed)" after a missing one (looked up afresh).
        std::vector<std::pair<TerminalApp, QString>> terminals;
        bool notifyFinished = true;
        bool notifyLimits = true;
        // Whether the desktop's notification service answers; without it nothing can be posted.
        bool notificationsAvailable = true;
        int limitWarn = 80;  // percent, a step of 5 from 50 to 95
        // The tools the user allowed to read condensed sessions for summaries, by their names.
        std::vector<QString> aiConsents;
        bool operator==(const Snapshot&) const = default;
    };

    static constexpr int warnMin = 50;
    static constexpr int warnMax = 95;
    static constexpr int warnStep = 5;

    virtual ~GeneralSettingsModel() = default;
    virtual const Snapshot& snapshot() const = 0;

    virtual void setAppearance(AppearanceMode mode) = 0;
    virtual void setShowCost(bool on) = 0;
    virtual void setLaunchAtLogin(bool on) = 0;
    virtual void setShowMenuBarExtra(bool on) = 0;
    virtual void setMenuBarMetric(MenuBarMetric metric) = 0;
    virtual void pickFirstLimit(const std::string& id) = 0;
    virtual void pickSecondLimit(const std::string& id) = 0;  // empty: "None"
    virtual void setAutoCheck(bool on) = 0;
    virtual void checkNow() = 0;
    // The status line's action ("Restart", "Download").
    virtual void runUpdateAction(UpdateLine::Action action) = 0;
    virtual void setTerminal(TerminalApp terminal) = 0;
    virtual void setNotifyFinished(bool on) = 0;
    virtual void setNotifyLimits(bool on) = 0;
    virtual void setLimitWarn(int percent) = 0;
    // Forgets every AI-summary consent: the next summary asks again.
    virtual void withdrawAIConsents() = 0;
};

}  // namespace corvane

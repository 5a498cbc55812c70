#pragma once
// What the tray panel reads and may do: its header (the working count, the appearance), the agent
// chips, the followed agent's card (its limits, the five-hour block, seven days of tokens, today's and
// the month's totals) and the sessions running now, with the actions of its buttons.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/LimitCardModel.h"
#include "Corvane/Store/AppearanceCycle.h"
#include "Corvane/Store/SettingsChoices.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Usage/UsageEngine.h"

namespace corvane {

class MenuBarPanelModel {
public:
    static constexpr size_t runningShown = 4;

    struct Chip {
        std::optional<ludrel::AgentID> agent;  // none only in one not yet filled
        QString name;
        bool selected = false;
        bool operator==(const Chip&) const = default;
    };
    struct Running {
        std::string id;
        std::optional<ludrel::AgentID> agent;  // none only in one not yet filled
        QString title;
        QString project;
        ludrel::LiveState state = ludrel::LiveState::idle;
        bool operator==(const Running&) const = default;
    };
    struct Block {
        double end = 0;
        int64_t tokens = 0;
        double cost = 0;
        bool operator==(const Block&) const = default;
    };
    struct Snapshot {
        double now = 0;
        size_t working = 0;
        AppearanceMode appearance = AppearanceMode::system;
        std::vector<Chip> chips;  // empty with fewer than two agents to choose from
        std::optional<ludrel::AgentID> agent;
        QString agentName;  // the followed agent's short name
        // The agent's card. Its limits: the card of every account's limits; the consent call-out
        // instead when the agent has no target yet and its login may not be read.
        bool showsLimits = false;
        std::optional<AccountsLimitCardInfo> limits;
        bool consentCallout = false;
        QString consentHint;
        std::optional<Block> block;  // only while it has not ended
        bool usageKnown = false;     // the analytics have the agent's figures
        std::vector<ludrel::UsageEngine::DayPoint> days7;
        ludrel::UsageEngine::Totals today, month;
        // Working sessions, then open ones; at most `runningShown`, of `runningTotal`.
        std::vector<Running> running;
        size_t runningTotal = 0;
        bool operator==(const Snapshot&) const = default;
    };

    virtual ~MenuBarPanelModel() = default;
    virtual const Snapshot& snapshot() const = 0;

    virtual void chooseAgent(ludrel::AgentID agent) = 0;
    // System, Light, Dark, System.
    virtual void cycleAppearance() = 0;
    // Reads every limit again and rescans every agent; the panel stays open.
    virtual void refresh() = 0;
    // These close the panel and bring the main window forward.
    virtual void openSession(const std::string& id) = 0;
    virtual void openOverview() = 0;
    virtual void openMain() = 0;
    virtual void openSettings() = 0;
    virtual void quit() = 0;
    // Lets the application read Claude Code's login and reads its limits at once.
    virtual void allowLoginRead() = 0;
    virtual void retryLimits(const std::string& targetID) = 0;
    // A limit's pin: follows that account in the tray item, or adds or takes the limit out of the pair.
    virtual void pickPin(const std::string& targetID) = 0;
};

}  // namespace corvane

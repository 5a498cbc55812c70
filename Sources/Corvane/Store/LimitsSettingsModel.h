#pragma once
// What the Usage & Limits section of the settings reads and may do: whether limits are read live from
// the vendors and how often, the consent to read the login of the agent whose limits wait for it with
// the failed readings of its accounts, and per vendor-read agent its switch and the state of its last
// reading. Every setter takes effect at once. The view paints from the snapshot and calls the model, so
// a test builds it over a stand-in.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/AgentID.h"

namespace corvane {

class LimitsSettingsModel {
public:
    // A failed reading of one of the consenting agent's limit targets.
    struct ErrorLine {
        std::string target;             // the limit target's id
        std::optional<QString> account;  // the account's name, when the agent has several
        QString message;                // the vendor's or the reader's sentence, shown as plain text
        bool reading = false;           // a reading of the target runs: "Try again" waits
        bool operator==(const ErrorLine&) const = default;
    };

    struct AgentRow {
        std::optional<ludrel::AgentID> agent;  // none only in one not yet filled
        QString name;
        std::optional<QString> accounts;  // "2 accounts", with two or more targets
        // Either the first target's error (a warning symbol whose tooltip is the sentence), or the
        // first reading's "3 windows · 4m ago", or nothing.
        std::optional<QString> error;
        std::optional<QString> status;
        bool on = true;
        bool operator==(const AgentRow&) const = default;
    };

    struct Snapshot {
        bool remoteLimits = true;
        double refreshMinutes = 5;
        // The agent whose login the consent switch lets Tovarin read (the first whose limits wait for
        // the user's leave; the switch gives or takes it for every such agent); none leaves no switch.
        std::optional<ludrel::AgentID> consentAgent;
        bool consent = false;
        std::vector<ErrorLine> errors;  // only while the consent is on
        std::vector<AgentRow> agents;   // Claude Code, Codex, GitHub Copilot, Gemini CLI
        bool operator==(const Snapshot&) const = default;
    };

    // The intervals offered, in minutes.
    static constexpr double intervals[] = {2, 5, 10, 30};

    virtual ~LimitsSettingsModel() = default;
    virtual const Snapshot& snapshot() const = 0;
    virtual void setRemoteLimits(bool on) = 0;
    virtual void setRefreshMinutes(double minutes) = 0;
    virtual void setConsent(bool on) = 0;
    virtual void setAgentLive(ludrel::AgentID agent, bool on) = 0;
    virtual void retry(const std::string& target) = 0;
    virtual void refreshNow() = 0;
};

}  // namespace corvane

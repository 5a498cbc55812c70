#pragma once
// What the Agents section of the settings reads and may do: every agent the application can read with
// its detection state and switch, the custom data folders, the accounts of Claude Code and Codex (the
// tracked ones with their names, colours, order and live-limits switch, the folders no longer tracked,
// the folders added by hand) and the detection run again. Every change is stored at once and followed
// by the detection or account discovery it calls for, started and not waited for.

#include <QColor>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/AccountsService.h"
#include "Ludrel/Model/AgentID.h"

namespace corvane {

class AgentsSettingsModel {
public:
    struct AgentRow {
        std::optional<ludrel::AgentID> agent;  // none only in one not yet filled
        QString name;
        QString status;  // the first data folder ("~/..."), "Installed" or "Not detected"
        std::optional<QString> problem;  // the data folder exists but cannot be read
        bool customPath = false;
        bool enabled = true;
        bool operator==(const AgentRow&) const = default;
    };

    struct AccountRow {
        std::string id;
        QString name;
        std::optional<QString> plan;
        QString subtitle;  // "e-mail · ~/folder", or the folder alone
        std::optional<QString> signInHint;  // not signed in: how to sign in
        bool liveShown = false;  // the agent's limits are read from its vendor
        bool liveOn = true;
        bool liveEnabled = true;
        QColor color;
        AccountColor colorChoice = AccountColor::blue;
        int index = 0, count = 1;
        bool removable = false;  // a folder the user added
        bool operator==(const AccountRow&) const = default;
    };

    struct UntrackedRow {
        std::string id;
        QString name;
        QString folder;
        bool operator==(const UntrackedRow&) const = default;
    };

    struct AccountsSection {
        std::optional<ludrel::AgentID> agent;  // none only in one not yet filled
        QString title;  // "Claude Code accounts"
        bool footer = false;  // two or more tracked accounts
        std::vector<AccountRow> rows;
        std::vector<UntrackedRow> untracked;
        QString hint;
        bool operator==(const AccountsSection&) const = default;
    };

    struct Snapshot {
        std::vector<AgentRow> agents;            // every agent, registry order
        std::vector<AccountsSection> accounts;  // Claude Code's, then Codex's, each when it has one
        bool operator==(const Snapshot&) const = default;
    };

    virtual ~AgentsSettingsModel() = default;
    virtual const Snapshot& snapshot() const = 0;

    virtual void setEnabled(ludrel::AgentID agent, bool on) = 0;
    virtual void redetect() = 0;
    // The agent's stored data folder, as stored; empty when none.
    virtual QString pathOverride(ludrel::AgentID agent) const = 0;
    // Stores the folder (trimmed of white space and line breaks; empty: none), then detects again.
    virtual void savePath(ludrel::AgentID agent, const QString& text) = 0;

    // The account's custom name (trimmed), none when it has none, and its default name.
    virtual std::optional<QString> customName(const std::string& id) const = 0;
    virtual QString defaultName(const std::string& id) const = 0;
    virtual void rename(const std::string& id, const QString& name) = 0;
    virtual void setColor(const std::string& id, AccountColor color) = 0;
    virtual void move(const std::string& id, int by) = 0;
    virtual void stopTracking(const std::string& id) = 0;
    virtual void track(const std::string& id) = 0;
    virtual void forget(const std::string& id) = 0;
    virtual void setAccountLive(const std::string& id, bool on) = 0;
    // Adds a folder as one more account of the agent: none when it was added (then the accounts are
    // found again and the agents detected again), else the sentence to show. A blank text does nothing
    // and gives an empty sentence.
    virtual std::optional<QString> addFolder(ludrel::AgentID agent, const QString& text) = 0;
};

}  // namespace corvane

#pragma once
// What the onboarding's screens read and may do: the agents found (each with its line), the agent whose
// limits wait for leave to read its login and how many accounts it has, the agent whose own settings
// delete its history with that retention per account root, the flow with the user's choices, and
// finishing. The view paints from this, so a test builds it over a stand-in.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/OnboardingFlow.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/Retention.h"

namespace corvane {

class OnboardingModel {
public:
    struct FoundAgent {
        std::optional<ludrel::AgentID> agent;  // none only in one not yet filled
        QString name;
        QString line;  // OnboardingCopy::agentLine
        bool operator==(const FoundAgent&) const = default;
    };

    struct Snapshot {
        std::vector<FoundAgent> agents;  // installed, in the sidebar's order
        // The first installed agent whose limits are read only with the user's leave to read its login
        // (the live-limits row), and how many of its logins the app tracks; none: no such row.
        std::optional<ludrel::AgentID> consentAgent;
        int consentAccounts = 0;
        // The first installed agent whose own settings delete its old sessions (the retention card);
        // none: no card.
        std::optional<ludrel::AgentID> retentionAgent;
        std::vector<ludrel::ClaudeRetention::Status> retention;  // empty until read
        bool operator==(const Snapshot&) const = default;
    };

    virtual ~OnboardingModel() = default;
    virtual const Snapshot& snapshot() const = 0;
    virtual OnboardingFlow& flow() = 0;
    // Applies the choices; the first failure is told in a toast. The onboarding closes when the
    // window sees "onboarded".
    virtual void finish() = 0;
    // The home folder shown as "~".
    virtual std::string home() const = 0;
};

// The retention choice of the setup step, worked out from the statuses and the chosen count.
namespace OnboardingRetention {
// The user's own setting to list and preselect: the largest count among the set, unmanaged roots.
std::optional<int> existing(const std::vector<ludrel::ClaudeRetention::Status>& statuses);
// "Claude Code keeps your sessions for 1 year." or "Claude Code deletes a session 30 days after …",
// for the agent named `agent`.
QString intro(const QString& agent, const std::vector<ludrel::ClaudeRetention::Status>& statuses);
// None when no root changes; else "When you finish, Tovarin sets cleanupPeriodDays in ~/a/settings.json,
// ~/b/settings.json and ~/c/settings.json and keeps a copy of the original."
std::optional<QString> editNote(const std::vector<ludrel::ClaudeRetention::Status>& statuses, int days,
                                const std::string& home);
// Every status managed: the organisation's sentence about the agent named `agent`.
std::optional<QString> managedNote(const QString& agent, const std::vector<ludrel::ClaudeRetention::Status>& statuses);
}  // namespace OnboardingRetention

}  // namespace corvane

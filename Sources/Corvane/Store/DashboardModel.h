#pragma once
// What an agent's dashboard reads and may do: the snapshot one paint shows, the dashboard's choices
// (filters, sort, layout, selection, the stack of screens on top), what the agent's reader lets a
// card offer for one session, and every action of the cards, rows, filter bar and hero. The views
// paint from this and call it, so a test builds them over a stand-in.

#include <QColor>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/CoreModel.h"
#include "Corvane/Store/DashboardState.h"
#include "Corvane/Store/LimitCardModel.h"

namespace corvane {

class DashboardModel {
public:
    // The session screen's tabs a card opens on.
    enum class Tab { conversation, prompts, artifacts };

    // The account a session belongs to, when its agent has two or more.
    struct Badge {
        QString name;
        QColor color;
        bool operator==(const Badge&) const = default;
    };

    struct Account {
        std::string id;
        QString name;
    };

    // One limit bar of the hero.
    struct LimitBar {
        QString label;
        double usedPercent = 0;
        std::optional<double> resetsAt;
        std::optional<double> pace;  // where an even pace would be now, 0...100
        bool operator==(const LimitBar&) const = default;
    };

    // What the hero's limit slot shows.
    struct Limits {
        std::vector<LimitBar> bars;  // at most two
        bool stale = false;          // the reading is older than the refresh interval
        std::optional<double> readAt;
        std::optional<QString> error;
        bool askConsent = false;     // the agent's limits wait for the user's leave to read its login
        // The account the bars are of, named only when the agent has two or more tracked accounts.
        std::optional<AccountLineInfo> account;
        bool operator==(const Limits&) const = default;
    };

    struct Snapshot {
        // The dashboard's agent; none only before the state made its first snapshot, which paints an
        // unnamed head with no mark and no limits.
        std::optional<ludrel::AgentID> agent;
        std::optional<std::string> name;  // the reader's display name; none without a reader
        std::string vendor, tagline;
        DashboardState::Snapshot data;
        std::map<std::string, Badge> badges;  // by account id; empty with fewer than two accounts
        std::vector<Account> accounts;        // offered by the account menu (two or more, else none)
        bool lite = false;
        bool publishesPages = false;
        int64_t pageCount = 0;
        Limits limits;
        // What the agent's last scan could not read, one sentence each; empty when it read everything.
        std::vector<std::string> problems;
    };

    // What the agent's reader offers for one session.
    struct Abilities {
        bool hasReader = false;
        bool canRename = false;
        bool canDelete = false;
        bool resume = false;                 // a resume command exists
        std::optional<std::string> openURL;  // the agent's own link to the session, checked
        QString shortName;                   // the reader's short name ("App" without one)
        bool operator==(const Abilities&) const = default;
    };

    // The sessions a bulk delete would move, and how many of them the filters hide.
    struct DeleteTargets {
        ludrel::SessionList sessions;
        int hidden = 0;
    };

    virtual ~DashboardModel() = default;

    // ---- what one paint shows ----
    virtual const Snapshot& snapshot() const = 0;
    virtual DashboardState& choices() = 0;
    virtual Abilities abilities(const ludrel::SessionSummary& session) const = 0;
    // Editors found on this machine, by name, in menu order.
    virtual std::vector<std::string> editors() const = 0;
    virtual QString terminalName() const = 0;
    virtual std::optional<std::string> resumeCommand(const ludrel::SessionSummary& session) const = 0;
    // Why the agent's sessions cannot be deleted here; none when they can.
    virtual std::optional<QString> cantDelete() const = 0;
    // The view tells whether its screen is on view; while not, the snapshot stays as it was.
    virtual void setActive(bool active) = 0;

    // ---- actions ----
    // Filters that need the store: a source (turning programmatic sessions on for one of theirs), and
    // the programmatic switch (dropping filters only programmatic sessions could meet).
    virtual void pickSource(const std::optional<std::string>& source) = 0;
    virtual void setIncludeProgrammatic(bool on) = 0;
    virtual void open(const ludrel::SessionSummary& session, Tab tab) = 0;
    virtual void openInWindow(const ludrel::SessionSummary& session) = 0;
    virtual void popScreen() = 0;
    virtual void showPublishedPages() = 0;
    virtual void setFavorite(const ludrel::SessionList& sessions, bool on) = 0;
    // Stars the selection (or unstars it when all are favourites) and ends selection mode.
    virtual void favoriteSelected() = 0;
    virtual DeleteTargets selectedForDelete() const = 0;
    // Moves the sessions to the trash and reports in a toast. A bulk delete ends selection mode; a
    // single card's delete only drops the deleted ids from the selection.
    virtual void performDelete(const ludrel::SessionList& sessions, bool bulk) = 0;
    virtual void copyResume(const ludrel::SessionSummary& session) = 0;
    virtual void resumeInTerminal(const ludrel::SessionSummary& session) = 0;
    virtual void revealProject(const ludrel::SessionSummary& session) = 0;
    virtual void revealTranscript(const ludrel::SessionSummary& session) = 0;
    virtual void openInEditor(const ludrel::SessionSummary& session, size_t editor) = 0;
    virtual void openInAgent(const ludrel::SessionSummary& session) = 0;
    virtual void exportMarkdown(const ludrel::SessionSummary& session) = 0;
    virtual void copyText(const QString& text) = 0;
    virtual void toast(const QString& message, ToastKind kind, const QString& actionTitle = {},
                       std::function<void()> action = {}) = 0;
    // Renames; the failure's sentence, or none on success (the caller closes its form and toasts).
    virtual std::optional<QString> rename(const ludrel::SessionSummary& session, const std::string& name) = 0;
    // Whether Claude Code holds the session open, so a new name is written again once it closes.
    virtual bool renameWaits(const ludrel::SessionSummary& session) const = 0;
    virtual void allowLoginRead() = 0;
};

}  // namespace corvane

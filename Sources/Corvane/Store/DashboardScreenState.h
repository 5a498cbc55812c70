#pragma once
// An agent's dashboard over the parts of the root state it reads: the feed (the agent's store, the clock,
// the scans), the live tracker, the session operations, the menu bar's account, the agent's dashboard
// choices and the context's settings, accounts, limits and published pages. It recomputes the visible list when an input moves (a search edit 140 ms
// after the last keystroke, anything else at once), keeps the last snapshot while a screen covers
// the dashboard or the dashboard is off view, and says `changed` when there is something new to paint.

#include <QObject>

#include "Corvane/Store/DashboardModel.h"
#include "Corvane/Store/Scheduler.h"

namespace corvane {

class AgentStore;
class LiveTracker;
class MenuBarChoices;
class SessionFeed;
class SessionOperations;

class DashboardScreenState final : public QObject, public DashboardModel {
    Q_OBJECT
public:
    static constexpr double searchDebounce = 0.14;
    // Limit readings older than this are shown dimmed, with their age.
    static constexpr double staleAfter = 600;

    // The parts of the root state the dashboard reads; each outlives the state.
    struct Parts {
        SessionFeed& feed;
        LiveTracker& live;
        SessionOperations& operations;
        const MenuBarChoices& menuBar;
        const AppContext& context;  // its settings, accounts and limits set
    };

    // `choices` are `agent`'s own and outlive the state. `openWindow` shows a session in a window of its own.
    DashboardScreenState(const Parts& parts, DashboardState& choices, ludrel::AgentID agent,
                         std::function<void(const std::string&)> openWindow = {}, QObject* parent = nullptr);

    const Snapshot& snapshot() const override { return snapshot_; }
    DashboardState& choices() override { return state_; }
    Abilities abilities(const ludrel::SessionSummary& session) const override;
    std::vector<std::string> editors() const override;
    QString terminalName() const override;
    std::optional<std::string> resumeCommand(const ludrel::SessionSummary& session) const override;
    std::optional<QString> cantDelete() const override;
    void setActive(bool active) override;

    void pickSource(const std::optional<std::string>& source) override { state_.pickSource(source, store_); }
    void setIncludeProgrammatic(bool on) override { state_.setIncludeProgrammatic(on, store_); }
    void open(const ludrel::SessionSummary& session, Tab tab) override;
    void openInWindow(const ludrel::SessionSummary& session) override;
    void popScreen() override;
    void showPublishedPages() override;
    void setFavorite(const ludrel::SessionList& sessions, bool on) override;
    void favoriteSelected() override;
    DeleteTargets selectedForDelete() const override;
    void performDelete(const ludrel::SessionList& sessions, bool bulk) override;
    void copyResume(const ludrel::SessionSummary& session) override;
    void resumeInTerminal(const ludrel::SessionSummary& session) override;
    void revealProject(const ludrel::SessionSummary& session) override;
    void revealTranscript(const ludrel::SessionSummary& session) override;
    void openInEditor(const ludrel::SessionSummary& session, size_t editor) override;
    void openInAgent(const ludrel::SessionSummary& session) override;
    void exportMarkdown(const ludrel::SessionSummary& session) override;
    void copyText(const QString& text) override;
    void toast(const QString& message, ToastKind kind, const QString& actionTitle = {},
               std::function<void()> action = {}) override;
    std::optional<QString> rename(const ludrel::SessionSummary& session, const std::string& name) override;
    bool renameWaits(const ludrel::SessionSummary& session) const override;
    void allowLoginRead() override;

    // A screen lies over the dashboard (its path is not empty).
    bool covered() const { return !state_.path().empty(); }
    bool active() const { return active_; }
    // How many times the visible list was recomputed (tests and benchmarks).
    int recomputes() const { return recomputes_; }
    // Makes the snapshot now unless covered or off view; emits `changed` when it moved.
    void refresh();

Q_SIGNALS:
    void changed();
    // The stack of screens on top changed.
    void pathChanged();

private:
    void inputsMoved(bool searchOnly);
    void recomputeNow();
    Limits limits() const;

    Parts parts_;
    ludrel::AgentID agent_;
    AgentStore& store_;
    DashboardState& state_;
    std::function<void(const std::string&)> openWindow_;
    Snapshot snapshot_;
    bool active_ = true;
    bool stale_ = true;
    std::string lastSearch_;
    TimerHandle debounce_;
    int recomputes_ = 0;
};

}  // namespace corvane

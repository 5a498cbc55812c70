#pragma once
// The screen of one session over the parts of the root state it reads: the session looked up by id in
// its agent's store at every change there, its live state, the favourites and terminal settings, the
// accounts, and, on an agent's dashboard, the dashboard's path (the back bar). It owns the one
// `SessionDocument` of the screen for as long as the screen lives and drives it:
//   - when the session's content comes on screen (at creation with the session known, or when it
//     appears later): the requested first tab is taken, the document activated and loaded, and the
//     artifacts read when that tab is Artifacts and none are held yet;
//   - when the session leaves the index: the document is deactivated ("Session not found");
//   - when the screen is hidden behind another one and shown again (`setActive`): deactivated, then
//     activated and loaded;
//   - when the card fingerprint of the session changes: loaded (the document decides from its own
//     fingerprint whether anything is read again);
//   - when the Artifacts tab is chosen and no artifacts are held: the artifacts are read.
// Main thread only.

#include <QObject>
#include <functional>

#include "Corvane/Store/SessionDocument.h"
#include "Corvane/Store/SessionScreenModel.h"

namespace corvane {

class DashboardState;
class SessionFeed;
class SessionOperations;

class SessionScreenState final : public QObject, public SessionScreenModel {
    Q_OBJECT
public:
    // The parts of the root state the screen reads; each outlives the state.
    struct Parts {
        SessionFeed& feed;
        SessionOperations& operations;
        const AppContext& context;  // its settings, scheduler, accounts and toasts set
    };

    // `dashboard`: the choices of the agent's dashboard whose stack the screen is on; none in a window
    // of its own (no back bar). `openWindow` shows a session in a window of its own. `reading` replaces
    // the document's readers and digest where set (tests); the scheduler, context and deferral come
    // from the parts, the digest from the session digest of the core.
    SessionScreenState(const Parts& parts, std::string sessionID, DashboardState* dashboard,
                       std::function<void(const std::string&)> openWindow,
                       SessionDocument::Services reading = {}, QObject* parent = nullptr);

    const std::string& sessionID() const { return id_; }
    // The agent a session id names ("claude:…"), known before the session is.
    static std::optional<ludrel::AgentID> agentOf(const std::string& id);
    // Looks the session up again and drives the document; emits `changed`.
    void refresh();

    const Snapshot& snapshot() const override { return snapshot_; }
    SessionDocument& document() override { return *doc_; }
    void setActive(bool active) override;
    void selectTab(DetailTab tab) override;

    void back() override;
    void resume() override;
    void copyResume() override;
    void toggleFavorite() override;
    void openInWindow() override;
    void revealProject() override;
    void revealTranscript() override;
    void openInEditor(size_t editor) override;
    void exportMarkdown() override;
    void copySessionID() override;
    std::optional<QString> rename(const std::string& name) override;
    void copyText(const QString& text, const std::optional<QString>& confirmation) override;
    void toast(const QString& message, ToastKind kind) override;
    void revealFile(const std::string& path) override;
    void openFile(const std::string& path) override;
    void openLink(const std::string& url) override;
    bool promptsNewestFirst() const override;
    void setPromptsNewestFirst(bool on) override;

Q_SIGNALS:
    void changed();

private:
    void showContent(const ludrel::SessionSummary& session);

    Parts parts_;
    std::string id_;
    std::optional<ludrel::AgentID> agent_;
    DashboardState* dashboard_;
    std::function<void(const std::string&)> openWindow_;
    SessionDocument* doc_;
    Snapshot snapshot_;
    bool shown_ = false;  // the session's content is on screen
    bool active_ = true;
    uint64_t fingerprint_ = 0;
};

}  // namespace corvane

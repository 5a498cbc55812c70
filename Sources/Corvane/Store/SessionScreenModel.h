#pragma once
// What the screen of one session reads and may do: the snapshot one paint of its back bar, header and
// tab bar shows, the session document its tabs read, and every action of the header, its menus and the
// tabs. The view paints from this and calls it, so a test builds it over a stand-in; the texts, lists
// and enable flags are the plain functions of SessionScreenText.h, tested without widgets.

#include <QColor>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/CoreModel.h"
#include "Corvane/Store/SessionDetailState.h"

namespace corvane {

class SessionDocument;

class SessionScreenModel {
public:
    // The account a session belongs to, shown only when its agent has two or more.
    struct AccountPill {
        QString name;
        QColor color;
        QString tip;  // e-mail · folder, or the folder alone
        bool operator==(const AccountPill&) const = default;
    };

    struct Snapshot {
        // The session as the index has it now; none: not (or no longer) known.
        ludrel::SessionRef session;
        std::optional<std::string> agentName;  // the reader's display name; none without a reader
        ludrel::LiveState live = ludrel::LiveState::idle;
        bool favorite = false;
        bool resume = false;      // the reader gives a resume command for the session
        bool canRename = false;   // the reader renames sessions
        QString terminal;         // the name of the terminal chosen in the settings
        std::optional<QString> back;  // the back bar's label; none: no back bar (a window of its own)
        std::optional<AccountPill> account;
        // The Insights details' account line (name · e-mail · folder) when the session's account must
        // be told apart: its agent has several, or it is not the agent's standard folder.
        std::optional<QString> accountLine;
        std::vector<std::string> editors;  // installed editors, by name, in menu order
        std::optional<std::string> home;   // the user's home folder, for "~" in paths
        DetailTab tab = DetailTab::conversation;
        double now = 0;
    };

    virtual ~SessionScreenModel() = default;

    // ---- what one paint shows ----
    virtual const Snapshot& snapshot() const = 0;
    // The one document of the screen: transcript, artifacts and digest as they arrive.
    virtual SessionDocument& document() = 0;
    // The view tells whether its screen is on view (a kept screen hidden behind another one is not).
    virtual void setActive(bool active) = 0;
    virtual void selectTab(DetailTab tab) = 0;

    // ---- actions ----
    virtual void back() = 0;
    virtual void resume() = 0;
    virtual void copyResume() = 0;
    virtual void toggleFavorite() = 0;
    virtual void openInWindow() = 0;
    virtual void revealProject() = 0;
    virtual void revealTranscript() = 0;
    virtual void openInEditor(size_t editor) = 0;
    virtual void exportMarkdown() = 0;
    virtual void copySessionID() = 0;
    // Renames; the failure's sentence, or none on success (the form then closes and a toast says so).
    virtual std::optional<QString> rename(const std::string& name) = 0;
    // Puts text on the clipboard and, when it took it, confirms with `confirmation` (none: silently).
    virtual void copyText(const QString& text, const std::optional<QString>& confirmation) = 0;
    virtual void toast(const QString& message, ToastKind kind) = 0;
    // A file the session wrote: shown in the file manager, or opened with its default application
    // (refused for programs and launchers).
    virtual void revealFile(const std::string& path) = 0;
    virtual void openFile(const std::string& path) = 0;
    // A published page's address; opened only when it is a web page of the publishing service.
    virtual void openLink(const std::string& url) = 0;
    // The Prompts tab's order, shared by every session ("prompts.newestFirst").
    virtual bool promptsNewestFirst() const = 0;
    virtual void setPromptsNewestFirst(bool on) = 0;
};

}  // namespace corvane

#pragma once
// The texts, lists and enable flags of the session screen's chrome (tab bar, back bar, header, More
// menu), as plain functions of the session and the few facts the state looks up. The counts come from
// the session summary the index publishes, never from the loaded transcript, so they are right before
// anything has loaded.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/CoreModel.h"
#include "Corvane/Store/SessionDetailState.h"

namespace corvane::SessionScreenText {

// A text from the agent's records (a title, a branch) as one line safe to show: white space runs made
// one space, at most `limit` characters, control characters and the bidirectional embedding, override
// and isolate marks removed (they would reorder the text around them).
QString displayLine(const std::string& text, int64_t limit = 300);

// "Conversation", "Prompts 0", "Artifacts" (nothing written or published) or "Artifacts 3", "Insights".
QString tabTitle(DetailTab tab, const ludrel::SessionSummary& session);
// The symbol of a tab in the tab bar.
std::string tabIcon(DetailTab tab);

// The header's live badge: the state's word and colour; none while idle.
struct LiveBadge {
    QString word;
    QString color;        // "#RRGGBB"; empty: the agent's spark and its colour
    double spacing = 4;   // between the dot and the word
    bool operator==(const LiveBadge&) const = default;
};
std::optional<LiveBadge> liveBadge(ludrel::LiveState state, ludrel::AgentID agent);

// The back bar's label for the dashboard path the screen is the top of: "Published" when the element
// under it is the published-pages page, else the agent's name (its raw id without a reader).
QString backLabel(const std::vector<std::string>& path, const std::optional<std::string>& agentName, ludrel::AgentID agent);
QString backTip(const QString& label);

QString resumeTip(const QString& terminal);

// One entry of the More menu; the view turns each into a menu item with its action.
struct MoreItem {
    enum class Action { rename, openWindow, revealProject, revealTranscript, openIn, editor, separator, exportMarkdown, copyID };
    Action action = Action::separator;
    QString title;
    std::optional<std::string> icon;
    bool enabled = true;
    size_t editor = 0;  // Action::editor: the index in the installed editors
    std::vector<MoreItem> children;
    bool operator==(const MoreItem&) const = default;
};
std::vector<MoreItem> moreItems(const ludrel::SessionSummary& session, bool canRename, const std::vector<std::string>& editors);

// What the Conversation, Prompts and Artifacts tabs say of a session whose transcript its agent
// removed: who removed it, and, for Claude Code, where its keeping time is set.
QString removedMessage(const ludrel::SessionSummary& session, const std::optional<std::string>& agentName);

}  // namespace corvane::SessionScreenText

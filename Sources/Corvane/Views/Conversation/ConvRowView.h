#pragma once
// One conversation row drawn as its turn: the user's bubble (Markdown and thumbnails), the agent's
// reply under its header, thinking as a folded card, system and subagent notes as centred capsules,
// tool calls and unclaimed results as tool cards. The find bar's current match is a yellow frame
// around the turn, painted by the item view in room that is always kept.
//
// Foldable turns start closed; their open state lives as long as the view. Opening one changes the
// layouts' answers, which the item view above passes on to the list.

#include <QWidget>
#include <optional>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/ConvRowsBuilder.h"

namespace corvane {

class ConvRowView final : public QWidget {
    Q_OBJECT
public:
    ConvRowView(const ludrel::ConvRow& row, ludrel::AgentID agent, std::optional<QString> highlight,
                QWidget* parent = nullptr);

    // A system note can be opened when its one-line preview is cut or it spans several lines.
    static bool noteExpands(const std::string& text);
    // The thinking card's preview and whether a term opens it (case and diacritics folded).
    static QString thinkingPreview(const std::string& text);
    static bool termOpens(const std::string& text, const std::optional<QString>& highlight);
    QWidget* turn() const { return turn_; }

private:
    QWidget* turn_ = nullptr;
};

}  // namespace corvane

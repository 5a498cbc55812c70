#pragma once
// One conversation row drawn as its turn: the user's bubble (Markdown and thumbnails), the agent's
// reply under its header, thinking as a folded card, system and subagent notes as centred capsules,
// tool calls and unclaimed results as tool cards. The find bar's current match is a yellow frame
// around the turn, painted by the item view in room that is always kept.
//
// Foldable turns start closed; their open state lives as long as the view. Opening one changes the
// layouts' answers, which the item view above passes on to the list.

#include <QFont>
#include <QWidget>
#include <optional>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/ConvRowsBuilder.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

// The sizes of a conversation row's turns; the plates are tone colours at these shares.
struct ConvRowStyle {
    double spacing = Metrics::Space::s;  // between a turn's header and its body
    double bodySize = Metrics::Type::groupTitle;  // the prompt's and the reply's text
    double replyIndent = 2;
    // The user's bubble.
    double bubbleFill = 0.1;
    double bubbleRadius = Metrics::Radius::field;
    double bubblePad = Metrics::Space::l;
    double bubbleSpacing = Metrics::Space::m;  // between the text and the thumbnails, and between thumbnails
    int emptyBubble = 24;  // the side of a prompt with neither text nor images
    // The thinking card.
    double thinkingFill = 0.6;
    double thinkingRadius = Metrics::Radius::chip;
    double thinkingPadX = 10;
    double thinkingPadY = Metrics::Space::s;
    double thinkingSymbolSize = Metrics::Icon::small;
    double thinkingLabelSize = Metrics::Type::subheadline;
    QFont thinkingFont = [] {
        QFont f = Fonts::font(Metrics::Type::label);
        f.setItalic(true);
        return f;
    }();
    // The note capsule of system and subagent turns.
    double noteFill = 0.7;
    double noteRadius = Metrics::Radius::field;  // once opened; a capsule while closed
    double notePadX = Metrics::Space::l;
    double notePadY = Metrics::Space::s;
    double noteSymbolSize = 10.5;
    double noteLabelSize = Metrics::Type::footnote;
    double noteBodySize = 12;
    double noteMaxWidth = 720;
    // The one-line buttons of both.
    double lineSpacing = Metrics::Space::xs;  // between the button and the opened text
    double lineGap = Metrics::Space::s;  // after the symbol and after the bold word
    double linePadY = 1;
};

class ConvRowView final : public QWidget {
    Q_OBJECT
public:
    ConvRowView(const ludrel::ConvRow& row, ludrel::AgentID agent, std::optional<QString> highlight,
                QWidget* parent = nullptr, const ConvRowStyle& style = {});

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

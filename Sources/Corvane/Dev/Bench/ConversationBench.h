#pragma once
// The conversation benchmark: the transcript viewer's renderers timed over one real conversation.
// The session is DebugBench::conversationSession; its transcript becomes rows as the viewer builds
// them (every kind kept), of which the first 20 user, assistant, system and sub-agent rows are drawn
// six ways at width 900 (five samples each, the median the 3rd): the rows themselves, their texts as
// Markdown, as wrapped and as selectable labels, and their code blocks as code blocks (language
// "swift", at most 460 high) and as coloured text alone. The two code variants are left out when
// the rows hold no code. Report: "conv <agent> · <m> msgs · <r> rows · code blocks <c>" and the
// lines, or "no session".

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "Corvane/Dev/Bench/ViewTiming.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/ConvRowList.h"

namespace corvane {

class AppModel;

namespace DebugBench {

struct ConversationContent {
    std::vector<const ludrel::ConvRow*> rows;  // into the list given
    std::vector<std::string> texts;            // one per row
    std::vector<std::string> codes;            // the bodies of the rows' code blocks, in order
};

// The drawn content of a conversation's rows (parsed through the shared Markdown cache).
ConversationContent conversationContent(const ludrel::ConvRowList& rows);
QString conversationHeader(ludrel::AgentID agent, int64_t messages, const ConversationContent& content);

// Five samples of each rendering in a 980-point host, 900 points wide, 40 ms apart unless `options` say
// otherwise.
void runConversation(AppModel& model, ludrel::AgentID agent, const QString& log, const std::function<double()>& clock,
                     ViewTiming::Options options = {5, {980, 9000}, 900, 40, {}});

}  // namespace DebugBench
}  // namespace corvane

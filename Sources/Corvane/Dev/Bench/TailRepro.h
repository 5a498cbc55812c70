#pragma once
// The transcript tail repro: how the transcript viewer shows the end of one session, away from the
// real window. The session is the first whose title holds the query; its rows are built as the
// viewer builds them, the last 120 user, assistant, system and sub-agent rows are expanded into
// display items, and the report gives their counts, duplicate ids (display items, their scroll ids,
// and every row of the builder), the kinds, the longest row, and the first-layout time of the tail
// in a lazy list at the bottom and at the top (less a 1.5 s settle), with a picture of each
// ("repro-bottom.png", "repro-top.png") beside the report. Or "no session".

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/ConvItem.h"
#include "Ludrel/Model/ConvRowList.h"

namespace corvane {

class AppModel;

namespace DebugBench {

struct ReproContent {
    QStringList lines;  // the four lines before the anchor lines
    std::vector<ludrel::ConvItem> items;
};

// The diagnostics of a transcript's tail; `blocks` gives a text's Markdown blocks.
ReproContent reproContent(const std::string& title, size_t transcriptItems, const std::shared_ptr<const ludrel::ConvRowList>& rows,
                          const std::function<std::vector<ludrel::MDBlock>(const std::string&)>& blocks);

void reproTail(AppModel& model, ludrel::AgentID agent, const std::string& query, const QString& log,
               const std::function<double()>& clock);

}  // namespace DebugBench
}  // namespace corvane

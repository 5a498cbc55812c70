#pragma once
// The view benchmark: what the pieces of one agent's session list cost to be mounted, laid out and
// painted. Up to 12 of the agent's sessions (DebugBench::viewSessions) are drawn by 26 variants, one
// item per session each: the real card and list line, four ways of drawing the card's chips, the
// button styles, tooltips, a context menu, hover and press handling, a hidden popup, a card shell
// with a drop shadow, elided path labels, and trimmed chips and buttons beside the ones in use. The
// labels name the item counts for 12 sessions and stay so with fewer; the header gives the real
// number. Report: "bench <agent> · <n> sessions" and 26 timed lines, or "no sessions".

#include <QString>
#include <QStringList>
#include <functional>

#include "Corvane/Dev/Bench/ViewTiming.h"
#include "Ludrel/Model/AgentID.h"

namespace corvane {

class AppModel;

namespace DebugBench {

void runViews(AppModel& model, ludrel::AgentID agent, const QString& log, const std::function<double()>& clock,
              ViewTiming::Options options = {});

// The 26 labels in measuring order.
QStringList viewLabels();

}  // namespace DebugBench
}  // namespace corvane

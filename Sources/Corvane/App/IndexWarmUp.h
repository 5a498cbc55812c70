#pragma once
// The cached sessions of the agents the window will show, read into the session index from the
// process's first moments, beside the toolkit's own start, so that the first screen's read finds
// them loaded (or joins the load under way) instead of beginning once the application's state
// exists. The agents are the session feed's: installed here and not turned off in the settings,
// in the readers' order; an agent found only through an account's extra folder is left to the
// feed. Nothing is kept but what the index keeps anyway.
//
// `run` makes no Qt object, so it may run on a thread of its own before the application object
// exists (Qt takes the thread of the first object made for its main thread); the settings are read
// by the caller, on the main thread. The index serialises the loads.

#include <map>
#include <set>
#include <string>

#include "Ludrel/Model/AgentID.h"

namespace ludrel {
class SessionIndex;
}

namespace corvane::IndexWarmUp {

// `disabled` and `overrides` are the settings' agents turned off and data folders chosen.
void run(ludrel::SessionIndex& index, const std::set<ludrel::AgentID>& disabled,
         const std::map<ludrel::AgentID, std::string>& overrides);

}  // namespace corvane::IndexWarmUp

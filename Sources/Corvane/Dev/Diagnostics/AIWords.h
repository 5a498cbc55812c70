#pragma once
// The scripted run's AI words (AIWords.cpp) and the rule that guards the ones that send a session
// away.

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Summary/AIBrief.h"
#include "Ludrel/Summary/SummariesFile.h"

namespace corvane {

class Preferences;
class ScriptWords;
struct Switches;

// Whether a scripted run may send a session to `engine` for `agent`: the user agreed to that engine
// for the agent (the consent the summary card stores), the engine runs on this machine, or
// CORVANE_ALLOW_AI is among the switches.
bool aiRunAllowed(const Switches& switches, const Preferences& prefs, ludrel::SummaryEngine engine, ludrel::AgentID agent);

// The made-up brief "aibrief" shows: a goal of 202 characters, five done items of 102, 99, 67, 76 and
// 88, and a status of 96 saying the latest changes wait for review.
ludrel::AIBrief sampleBrief();

// aiconfirm, aiconfirmagent, summary, aibrief, aiclaude, aiagent, aiondevice
void addAIWords(ScriptWords& words);

}  // namespace corvane

#pragma once
// The texts that ask for the user's leave to read an agent's login for its live limits, and say where
// that login is read from and whom it is sent to, made from the agent's row of the agent table (its
// name, folder, login file and vendor): the settings, the dashboard, the limit cards and the setup step
// word the request alike for whichever agent makes it. Plain functions, main thread or not.

#include <QString>

#include "Ludrel/Model/AgentID.h"

namespace corvane::LimitsConsentText {

// Where the login is read from before the secret store, as the user writes it:
// "~/.claude/.credentials.json" (the agent's folder under the home folder, "~").
QString loginPath(ludrel::AgentID agent);
// The settings' switch: "Read Claude Code's login".
QString switchLabel(ludrel::AgentID agent);
// Under the switch: where the agent keeps its login and what Tovarin calls with it.
QString settingsCaption(ludrel::AgentID agent);
// The dashboard's call-out: "See Claude Code's limits here", and what reading the login means.
QString dashboardTitle(ludrel::AgentID agent);
QString dashboardLine(ludrel::AgentID agent);
// A limit card's offer: "See your 5-hour & weekly limits, live from Anthropic."
QString offerTitle(ludrel::AgentID agent);

}  // namespace corvane::LimitsConsentText

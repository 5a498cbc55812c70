#pragma once
// Which links a reader gives for a session the app will hand to the desktop: the scheme of the
// session's own agent ("kiro://…"), or a VS Code-family editor's folder link ("cursor://file/…") for
// the agents whose extensions live in those editors. Never a web, file or script link, nor any
// other editor action, that a session record could smuggle in.

#include <string>

#include "Ludrel/Model/AgentID.h"

namespace corvane {

bool agentLinkAllowed(const std::string& link, ludrel::AgentID agent);

}  // namespace corvane

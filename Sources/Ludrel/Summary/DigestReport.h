#pragma once
// One session's digest as a JSON line, for the developer tool and the checks over real agent files:
// the prompts in order, the work files written, the shell commands run, the digest's rows and the
// request a command-line engine would be sent.
//
//   {"id":…,"prompts":[…],"files":[…],"commands":[…],"digest":{…},"request":"…"}

#include <string>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"

namespace ludrel {

std::string digestLine(const SessionSummary& session, const Transcript& transcript, const ArtifactReport& artifacts);

}  // namespace ludrel

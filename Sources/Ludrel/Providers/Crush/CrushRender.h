#pragma once
// What the screens show of one Crush session, from its whole messages and stored file versions
// (CrushStore::loadFull): the transcript and the files it read, wrote and edited. Pure functions;
// only the artifact report looks at the disk, to tell which files are still there.

#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Crush/CrushStore.h"

namespace ludrel::CrushRender {

// Prompts with their images, replies, reasoning, tool calls and results, shell commands, the
// reasons a turn stopped and conversation summaries, in message order.
Transcript transcript(const std::vector<CrushStore::FullMessage>& messages);

// The two items (call and result) of each "shell_command" part of one message.
void appendShell(const std::vector<JSONObject>& parts, TranscriptBuilder& into, std::optional<double> at);

// The file tools' calls (failed ones left out) and, for files no write or edit call handled, the
// change from a file's first stored version to its last.
ArtifactReport artifacts(const std::vector<CrushStore::FullMessage>& messages,
                         const std::vector<CrushStore::FileContent>& files, const std::optional<std::string>& cwd);

}  // namespace ludrel::CrushRender

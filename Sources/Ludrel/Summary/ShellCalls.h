#pragma once
// The shell commands of a transcript as the digest and the git evidence read them: a shell call is
// a tool call whose summary begins with "$ " (the readers describe shell commands so); its command
// text is the command a JSON tool input holds ("command", "cmd", "commandLine" or "script", a list
// joined with spaces; or "commands", a list of command lines joined with "; "), else the input as the
// reader stored it, else the summary after "$ ".
//
// Results are looked up by call id; the last result of an id counts.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Ludrel/Model/Transcript.h"

namespace ludrel::ShellCalls {

bool isShellCall(const TranscriptItem& item);
// The command text of a shell call (see above).
std::string commandText(const TranscriptItem& call);

// The results of a transcript's tool calls, by call id.
class Results {
public:
    explicit Results(const std::vector<TranscriptItem>& items);
    // The last result entered for the call's id; none when the call has no id.
    const TranscriptItem* of(const TranscriptItem& call) const;

private:
    std::unordered_map<std::string_view, const TranscriptItem*> byID_;
};

// Text split at white space and line breaks, joined with single spaces.
std::string normalizeSpaces(std::string_view text);

}  // namespace ludrel::ShellCalls

#pragma once
// The command-line tools that write an AI summary: Claude Code's, for a session of any agent, and
// the session's own agent's for the agents whose row of the agent table names a summary command
// (Gemini CLI, GitHub Copilot and Cursor).
//
// Finding a tool: fixed install folders first (~/.local/bin, Linuxbrew, /usr/local/bin, bun, volta,
// npm, the nvm versions newest first), then the user's login shell ("command -v", 6 s). Running
// one: from an argument list in the summaries' work folder, the request beginning with the marker
// line, Claude Code reading it on standard input and the agents' tools as one argument (kept under
// the system's limit for one argument). Every failure is a finished sentence for the user.
//
// Everything here blocks for as long as the tool runs (minutes at most): call it off the GUI thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Summary/AIBrief.h"

namespace ludrel {

// A failed summary run: `message` is shown to the user unchanged.
struct SummaryRunError {
    std::string message;
    bool operator==(const SummaryRunError&) const = default;
};

struct AgentSummarizer {
    AgentID agent;
    std::string binary;  // the executable's name
    std::string plan;    // what a run counts against, in the user's words
    std::function<std::vector<std::string>(const std::string& prompt)> arguments;

    bool operator==(const AgentSummarizer& other) const { return agent == other.agent && binary == other.binary; }

    static std::optional<AgentSummarizer> of(AgentID agent);
    // The marker line, the instructions, an empty line, the body.
    static std::string prompt(const std::string& instructions, const std::string& body);
    // One short sentence from a tool's failing output.
    static std::string failure(std::string_view output, const std::string& binary);

    // Linux refuses a single argument longer than 128 KiB; a prompt handed to a tool as one argument
    // stays below this.
    static constexpr std::size_t maxArgumentBytes = 120 * 1024;
};

namespace CommandLineEngines {

struct Lookup {
    std::string home;                // the user's home folder
    std::string shell;               // the login shell
    std::chrono::milliseconds shellTimeout{6000};
};
// The user's home folder and login shell (password database, then $SHELL, then /bin/bash).
Lookup defaultLookup();

// The absolute path of an executable file named `name`, or none.
std::optional<std::string> find(const std::string& name, const Lookup& lookup = defaultLookup());
// The path an interactive shell printed among its prompts and title sequences.
std::optional<std::string> pathFromShell(std::string_view output);

struct ClaudeAnswer {
    std::string text;
    std::optional<std::string> model;
    bool operator==(const ClaudeAnswer&) const = default;
};

std::variant<ClaudeAnswer, SummaryRunError> runClaude(const std::string& claude, const std::string& request,
                                                      const std::string& workDir, const std::string& agentName,
                                                      std::chrono::milliseconds timeout = std::chrono::seconds(150));

struct AgentAnswer {
    AIBrief brief;
    // The tool ended with a failure status or a signal although it printed a brief.
    std::optional<std::string> exitNote;
};
// `body`: the request without the marker and instructions. A body whose prompt is too long for one
// argument is cut at a character boundary; callers build a shorter body first (fitBody).
std::variant<AgentAnswer, SummaryRunError> runAgent(const AgentSummarizer& summarizer, const std::string& path,
                                                    const std::string& body, const std::string& workDir,
                                                    const std::string& agentName,
                                                    std::chrono::milliseconds timeout = std::chrono::seconds(240));

// The body `build(limit)` makes with the largest limit, starting from `limit`, whose prompt fits one
// argument; the prompt texts grow with the limit.
std::string fitBody(const std::function<std::string(int64_t limit)>& build, int64_t limit, const std::string& instructions);

// This process's environment with PATH led by the executable's folder and the usual tool folders.
std::vector<std::string> toolEnvironment(const std::string& executable, bool forClaude);

}  // namespace CommandLineEngines
}  // namespace ludrel

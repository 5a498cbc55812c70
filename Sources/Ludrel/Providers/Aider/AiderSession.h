#pragma once
// One run of an Aider chat log made into what the app shows: its events (prompts, commands, replies,
// token reports, edits, commits, shell commands, notes, architect hand-offs), the session summary,
// the transcript and the files it wrote.
//
// Aider writes no time on its messages: the times come from the run's header, from the input
// history entries the reader hands over (a prompt found there lends its time to what follows it),
// and, for the last run of a file, the file's modification time.
//
// Everything here is pure and may run on any thread; each caller interprets the run again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Aider/AiderEditBlocks.h"
#include "Ludrel/Providers/Aider/AiderFormat.h"
#include "Ludrel/Providers/Aider/AiderRunText.h"

namespace ludrel {

struct AiderEvent {
    enum class Kind { prompt, command, note, handoff, reply, usage, edit, create, commit, shell, editFailed };
    Kind kind = Kind::note;
    std::string text;
    // What the user typed, when `text` is the prompt Aider made of a command.
    std::optional<std::string> display;
    // The input history's time of this very prompt (prompts and commands only).
    std::optional<double> at;
    // The time of the turn: the latest prompt found in the input history, else the run's start.
    std::optional<double> turnAt;
    // The model that answered (reply, usage) or takes over (handoff).
    std::optional<std::string> model;
    std::optional<AiderFormat::UsageReport> report;

    bool operator==(const AiderEvent&) const = default;
};

struct AiderRunMeta {
    std::optional<std::string> version;
    std::optional<std::string> model;
    std::optional<std::string> editorModel;
    std::optional<std::string> weakModel;
    std::optional<std::string> editFormat;
    // Launched with a message option: a one-shot run.
    bool isExec = false;

    bool operator==(const AiderRunMeta&) const = default;
};

namespace AiderSession {

// What the reader knows of a run beyond its lines.
struct RunContext {
    std::string path;
    std::optional<std::string> inputPath;
    std::optional<std::string> cwd;
    std::string nativeID;
    std::string storageKey;
    // The last run of its file: the file's modification time belongs to it, unless that time lies
    // further past the run's own times than its prompts could have kept Aider writing.
    bool isLast = false;
    std::optional<double> fileMtime;
};

struct Interpretation {
    std::vector<AiderEvent> events;
    AiderRunMeta meta;
};

struct Command {
    std::optional<std::string> name;
    std::string args;
    bool operator==(const Command&) const = default;
};

struct Reasoning {
    std::optional<std::string> thinking;
    std::string answer;
    bool operator==(const Reasoning&) const = default;
};

Interpretation interpret(const AiderFormat::Run& run, const std::vector<AiderFormat::InputEntry>& inputs);
Interpretation interpret(const AiderFormat::RunText& run, const std::vector<AiderFormat::InputEntry>& inputs);

// "/cmd args" (a unique beginning of a known command resolves to it) or "!shell" (the name "run").
Command resolveCommand(std::string_view text);
// The reasoning of a reply ("<think>…</think>" and Aider's own tags) split from its answer.
Reasoning splitReasoning(std::string_view text);
// Whether an output line is the command line that started Aider; whether it started a one-shot
// message run. Aider's own "Aider v0.80.0" banner is no launch line.
bool isLaunchLine(std::string_view line);
bool launchIsExec(std::string_view line);
// From "<model> with <format> edit format, …": the model, and the edit format.
std::optional<std::string> modelName(std::string_view rest);
std::optional<std::string> editFormat(std::string_view rest);

// The run as a session; none when it holds neither a prompt nor a reply.
std::optional<SessionSummary> summary(const AiderFormat::Run& run, const std::vector<AiderFormat::InputEntry>& inputs,
                                      const RunContext& context);
// The same of a run as the scan reads it.
std::optional<SessionSummary> summary(const AiderFormat::RunText& run, const std::vector<AiderFormat::InputEntry>& inputs,
                                      const RunContext& context);

Transcript transcript(const AiderFormat::Run& run, const std::vector<AiderFormat::InputEntry>& inputs);

// The files the run wrote: only those Aider confirmed ("Applied edit to", "Creating empty file"),
// with the hunks and contents of the edit blocks that match them.
ArtifactReport artifacts(const AiderFormat::Run& run, const std::vector<AiderFormat::InputEntry>& inputs,
                         const std::optional<std::string>& cwd);

}  // namespace AiderSession

}  // namespace ludrel

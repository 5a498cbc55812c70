#pragma once
// The trajectory database of Antigravity and Windsurf's Cascade: one SQLite file per conversation
// whose rows carry protobuf messages, read without a schema by field number (ProtobufLite).
//
// Tables read: "steps" (idx, step_type, status, metadata, step_payload; required),
// "trajectory_metadata_blob" (data, first row: creation time, workspace, branch, parent),
// "executor_metadata" (data: the last step an executor covered and its model) and "gen_metadata"
// (idx, data: the steps a generation served, its model and token counts).
//
// `read` opens the file read-only (SQLiteDB::openForReading), reads every table once and closes it;
// nothing is kept between calls and nothing is written. Two depths: the full read for transcripts
// and written files; the light read for scans, where SQLite hands back payloads only for prompts,
// planner steps and checkpoints, replies stand as "(reply)" and thinking, tool results, errors and
// notes are skipped. Prompts, tool calls with their arguments and file operations, statuses, models,
// tokens and the title are read in both. A blob that does not parse counts as absent; a table that
// fails part-way gives what was read before. Any thread; one connection per call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/ProtobufLite.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::CortexTrajectory {

struct Info {
    std::optional<double> createdAt;
    std::optional<std::string> cwd;
    std::optional<std::string> branch;
    std::optional<std::string> parentID;
    // The title of the last checkpoint that carries one.
    std::optional<std::string> title;
    std::vector<TesselEvent> events;
    int64_t steps = 0;
    // The distinct models the generation records name, in ascending order.
    std::vector<std::string> models;
    // Read past the editor's lock on the store (SQLiteDB::lockedOut): what the file held on disk.
    bool lockedOut = false;
};

// The last step an executor covered and its model; kept sorted by lastStep.
struct Executor {
    int64_t lastStep = 0;
    std::string model;
};

// None when the file cannot be opened or has no "steps" table or view. `failure`, when given, gets
// why a file that could not be opened or is no database was not read (SQLite's words); a store
// without steps leaves it as it was.
std::optional<Info> read(const std::string& path, bool full, std::string* failure = nullptr);
// The file opens as a database but holds no "steps" table or view: another program's store that
// happens to lie among the conversations, not a conversation.
bool isOtherDatabase(const std::string& path);

// A workspace text as a folder: spaces and tabs trimmed, a text beginning with "/" as it is, a
// "file:" address as its decoded path; none for anything else.
std::optional<std::string> fileURI(std::string_view text);

// The model of a generation: the served name (details' field 21) when plausible; else the
// requested name (field 19), written as the executor's when the two differ only by the executor's
// effort suffix ("-low", "-medium", "-high") and the request's "-exp-b"; else the executor's.
std::optional<std::string> modelName(const std::optional<ProtobufLite>& details, const std::vector<Executor>& executors,
                                     int64_t step);
// Not empty, at most 64 characters, printable ASCII without spaces, at least one letter.
bool plausibleModel(std::string_view text);
// The model of the first executor whose lastStep reaches the step, else the last executor's.
std::optional<std::string> executorModel(const std::vector<Executor>& executors, int64_t step);
// Input 2, output 3, cache write 4, cache read 5, reasoning 9.
TokenUsage tokens(const ProtobufLite& counts);

// The call's arguments without "toolAction" and "toolSummary", with the command, path, pattern,
// url, query and description also under those keys when only an alias of the agent's names them.
JSONObject normalizedArgs(const JSONObject& args);
// The file a call read, wrote, edited or deleted, by the agent's tool names; none for other tools
// or when no path is given ("TargetFile", "AbsolutePath", "FilePath").
std::optional<TesselFileOp> fileOp(std::string_view tool, const JSONObject& args, const std::optional<std::string>& cwd);

}  // namespace ludrel::CortexTrajectory

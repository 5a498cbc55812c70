#pragma once
// What Junie leaves on disk, read into plain records:
// - the command line's append-only event log, "<Junie home>/sessions/<id>/events.jsonl", folded by
//   JunieStore::Fold into the visible conversation (TesselEvents), usage, title, times and failures;
// - the shared "sessions/index.jsonl" (rows per session, the last one wins);
// - the "instances" folder, one JSON file per registered Junie instance (project folder and pid);
// - the IDE plug-in's task chains ("chain-<id>.json" and the companion folder of task files).
// And the two summaries made from them. Everything here is a pure function of what it reads; no
// operation throws except parse, which passes on the error of reading the log.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::JunieStore {

// One command-line log, folded.
struct Parsed {
    std::vector<TesselEvent> events;  // the events active at the end of the log, in creation order
    UsageAccumulator usage;
    std::optional<std::string> title;  // the last non-empty title the log set
    std::optional<double> firstTs;
    std::optional<double> lastTs;
    int64_t failures = 0;  // failed agent tasks
};

// The fold of an event log, line by line. A prompt or an assistant block logged again (by its
// "requestId" or "stepId") replaces its first slot in place, and history updates switch prompts on
// and off; so slots are never removed and the indices kept in the maps stay valid. A value: a copy
// carries the whole state (the transcript cursor keeps one).
class Fold {
public:
    void ingest(const JSONObject& line);
    // The same line read through a view of it, as the scan parses its lines.
    void ingest(const JSONView& line);
    // The active events, in slot order.
    std::vector<TesselEvent> events() const;
    // `parsed` with its events filled.
    Parsed finish() const&;
    Parsed finish() &&;

    const Parsed& parsed() const { return p_; }

private:
    struct Slot {
        TesselEvent event;
        bool active = true;
    };
    // Keys looked up by view, so a block logged again costs no copy of its key.
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };
    using SlotMap = std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>>;
    template <class Object>
    void take(const Object& line);
    void put(std::optional<std::string_view> key, SlotMap& map, TesselEvent::Kind kind, std::string_view text,
             std::optional<double> at, bool active);
    size_t activeCount() const;

    Parsed p_;
    // A deque: a long log's slots are never moved as the list grows.
    std::deque<Slot> slots_;
    SlotMap byRequest_;
    SlotMap byStep_;
};

// Reads the whole log. Throws the std::system_error of opening or reading it.
Parsed parse(const std::string& path);

// ---- index and instances ----

struct IndexRow {
    std::optional<double> created;
    std::optional<double> updated;
    std::optional<std::string> projectDir;
    std::optional<std::string> taskName;
    std::optional<std::string> status;
    bool operator==(const IndexRow&) const = default;
};
// The stable text of a row, for a change key that moves only when the session's own row does.
std::string stamp(const IndexRow& row);

// "sessionId" to its last row; lines without a non-empty "sessionId" are skipped. Never throws: a
// file that cannot be read gives what was read before the failure.
std::map<std::string, IndexRow> index(const std::string& path);

struct Instance {
    int32_t pid = 0;
    double fileMtime = 0;  // when the instance file was last written
};
// "*.json" files of the folder (exact case): the normalised "project_path" to its instance; files
// that are not JSON objects, lack either key, or name a pid outside 1...INT32_MAX are skipped. A
// later file for the same folder wins.
std::map<std::string, Instance> instances(const std::string& folder);

// ---- task chains ----

struct Task {
    int64_t index = 0;
    std::optional<double> created;
    std::optional<std::string> prompt;  // trimmed, absent when blank
    std::vector<std::string> plan;      // "[status] description"
};

struct Chain {
    std::string id;
    std::optional<std::string> name;
    std::optional<double> created;
    std::optional<std::string> state;
    std::vector<Task> tasks;  // by index, stable
};

// The chain file and the task files of its companion folder (the path without ".json"); none when
// the file cannot be read, is not a JSON object or lacks the nested "id"."id".
std::optional<Chain> chain(const std::string& path);
// Per task: its prompt as a user event, then its plan as a system event "Plan:\n...".
std::vector<TesselEvent> chainEvents(const Chain& chain);

// ---- summaries ----

// A command-line session from its log and its index row; none when the log cannot be read or holds
// no prompt, reply, title, tokens or recorded cost.
std::optional<SessionSummary> cliSummary(const std::string& events, const std::string& sessionID,
                                         const std::optional<IndexRow>& row);
// A task chain's session; none when the chain cannot be read or has neither a prompt nor a name.
std::optional<SessionSummary> ideSummary(const std::string& chainPath, const std::optional<std::string>& cwd);

}  // namespace ludrel::JunieStore

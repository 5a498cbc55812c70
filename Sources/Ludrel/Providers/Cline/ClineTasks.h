#pragma once
// The task folders of a Cline-lineage agent: finding them under every root of a variant (one folder
// per task id, the newer of two copies winning), their change key, their metadata, and the summary
// of one task from its UI message log or, without one, its API history.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Model/ScanOutput.h"
#include "Ludrel/Providers/Cline/ClineFormat.h"
#include "Ludrel/Providers/Cline/ClineIndex.h"
#include "Ludrel/Providers/Cline/ClineStores.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel::ClineTasks {

inline constexpr std::string_view kAPIHistory = "api_conversation_history.json";
inline constexpr std::string_view kMetadata = "task_metadata.json";
// The storage key of a task found under a command-line root.
inline constexpr std::string_view kCLIRootKey = "cli";

// One task folder.
struct Ref {
    std::string id;  // the folder's name
    std::string dir;
    std::shared_ptr<const ClineStores::Root> root;  // shared by the tasks of the root
    std::shared_ptr<const ClineIndexEntry> entry;   // into the root's memoised index
    std::optional<std::string_view> uiName;  // "ui_messages.json", else "claude_messages.json"
    bool hasAPI = false;
    bool hasItemFile = false;
    bool hasMetadata = false;
    // What examining the folder found, the change key less the index entry: the folder's stamp, the
    // files it holds and the stamps of those that feed the summary. Empty when the folder could not
    // be examined (then it has no change key), and once discovery made `key` out of it.
    std::string stamp;
    std::optional<std::string> key;  // fingerprint(*this), as discovery made it
    int64_t primaryMtimeMs = INT64_MIN;  // the distant past when the file cannot be examined
    const CachedSource* previous = nullptr;  // the folder's source in the cache discovery was given
    // `previous` taken over, when the key discovery made is its change key: the folder and the key
    // moved into it (`dir` and `key` are then empty).
    std::optional<CachedSource> reused;

    // The UI log when there is one, else the API history.
    std::string primaryFile() const;
    // The UI log, the API history and "history_item.json", those present.
    std::vector<std::string> relatedFiles() const;
};

// The task folder's UI message log: the file named `uiName`, and, when that is "ui_messages.json"
// and cannot be read, the older "claude_messages.json" beside it (extensions that renamed the log
// may leave both). None when neither reads; `why` gets the named file's error.
std::optional<ClineFormat::MessageLog> loadUILog(const std::string& dir, std::string_view uiName,
                                                 std::error_code* why = nullptr);

// What "task_metadata.json" says.
struct Metadata {
    std::vector<std::pair<double, std::string>> models;  // by time, stable
    std::optional<std::string> hostName;
    std::optional<std::string> version;

    // Empty when the file is missing, unreadable or not an object.
    static Metadata load(const std::string& path);
    // The model in use at `at` (one second of allowance); the last without a time, the first when
    // every entry is later; none without models.
    std::optional<std::string> model(std::optional<double> at) const;
};

// Every task folder of the variant's roots not in `excluding`, each id once, examined and keyed: one
// stat of the folder and one of each file that feeds its summary, taken on all cores, or the ones
// `stats` keeps from the last pass while nothing in the folder changed. A folder whose
// stamp is the one in its source's change key in `previous` is not listed again: the key names the
// files the listing found (unless it was taken too soon after the folder changed to be sure of
// them). A task whose key is its source's takes that source over (`reused`). A folder that could not
// be examined is listed too, keyless, so that its source is kept.
// `searched`, when given, receives the tasks folders that may hold a source of `previous` no task
// found now stands for: every root's, but those each of whose sources is a listed task's.
// `locked`, when given, receives the sentence of each editor state database read past the editor's
// lock (SQLiteSessionScan::lockedSentence).
std::vector<Ref> discover(const ClineStores::Variant& variant, const ProviderContext& ctx,
                          const std::set<std::string>& excluding,
                          const std::map<std::string, CachedSource>& previous = {},
                          std::vector<std::string>* searched = nullptr, WatchedStats& stats = WatchedStats::shared(),
                          std::vector<std::string>* locked = nullptr);

// "t3|<folder>|<files held>|<primary>|<metadata>|<history item>|<entry stamp>", each file's stamp
// its size, modification and status-change times and inode (a file rewritten in place, which
// leaves its folder's time alone, changes it); none when the folder could not be examined.
std::optional<std::string> fingerprint(const Ref& ref);

// The source keyed by the task folder, with the task's summary when it shows any sign of life. A
// message log that is there but cannot be read (not a regular file, no permission, not JSON) while
// the last read (`previous`) gave a session fails the parse with a sentence naming it: the task
// folder itself can still be listed, so nothing else would keep the task as it was. Without a
// session to keep, the task is read from what else it holds.
FileScanner::ParseOutcome parse(const Ref& ref, AgentID agent, const std::string& fingerprint,
                                const CachedSource* previous = nullptr);

// Where a task came from: the root's source, except that a command-line root whose metadata names
// its host says "CLI", "VS Code" or "JetBrains" by that name.
std::string sourceLabel(const std::optional<std::string>& hostName, const ClineStores::Root& root);

// The user's typed words of an API history entry: its string content, or its text blocks less
// echoed tool results ("[…] Result:"), each cleaned, joined by line feeds.
std::string userText(const JSONObject& entry);
// All plain text of an entry.
std::string entryText(const JSONObject& entry);

// Folds one task's log into the counts of its summary.
class Builder : public SessionTally {
public:
    Builder(const Ref& ref, std::optional<ClineIndexEntry> entry, Metadata meta);

    void ingest(const std::vector<ClineFormat::Message>& messages);
    void ingestAPIHistory(const std::vector<const JSONObject*>& entries);
    // None when the task shows no sign of life (no time, no prompt, no request).
    std::optional<SessionSummary> summary(AgentID agent) const;

    std::optional<std::string> cwd;
    bool pending = false;
    bool endedOnAssistant = false;
    bool sawUsage = false;
    // The requests skipped because none of their counts is a count.
    int64_t uncounted = 0;

private:
    void prompt(const std::string& cleaned, std::optional<double> at);
    void event(std::optional<double> at);
    void closeTurn();
    void tool(std::string_view name);
    void files(std::vector<TesselFileOp> ops);

    const Ref& ref_;
    std::optional<ClineIndexEntry> entry_;
    Metadata meta_;
    std::optional<double> turnStart_, turnLast_;
};

}  // namespace ludrel::ClineTasks

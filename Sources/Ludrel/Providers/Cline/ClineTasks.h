#pragma once
// The task folders of a Cline-lineage agent: finding them under every root of a variant (one folder
// per task id, the newer of two copies winning), their change key, their metadata, and the summary
// of one task from its UI message log or, without one, its API history.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Ludrel/Model/ScanOutput.h"
#include "Ludrel/Providers/Cline/ClineFormat.h"
#include "Ludrel/Providers/Cline/ClineIndex.h"
#include "Ludrel/Providers/Cline/ClineStores.h"
#include "Ludrel/Providers/Kit/SessionTally.h"

namespace ludrel::ClineTasks {

inline constexpr std::string_view kAPIHistory = "api_conversation_history.json";
// The storage key of a task found under a command-line root.
inline constexpr std::string_view kCLIRootKey = "cli";

// One task folder.
struct Ref {
    std::string id;  // the folder's name
    std::string dir;
    ClineStores::Root root;
    std::optional<ClineIndexEntry> entry;
    std::optional<std::string> uiName;  // "ui_messages.json", else "claude_messages.json"
    bool hasAPI = false;
    bool hasItemFile = false;
    bool hasMetadata = false;

    // The UI log when there is one, else the API history.
    std::string primaryFile() const;
    // The UI log, the API history and "history_item.json", those present.
    std::vector<std::string> relatedFiles() const;
};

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

// Every task folder of the variant's roots not in `excluding`, each id once.
std::vector<Ref> discover(const ClineStores::Variant& variant, const ProviderContext& ctx,
                          const std::set<std::string>& excluding);

// "t2|<primary>|<folder>|<metadata>|<history item>|<entry stamp>"; none when the folder cannot be
// examined.
std::optional<std::string> fingerprint(const Ref& ref);

// The source keyed by the task folder, with the task's summary when it shows any sign of life.
CachedSource parse(const Ref& ref, AgentID agent, const std::string& fingerprint);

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

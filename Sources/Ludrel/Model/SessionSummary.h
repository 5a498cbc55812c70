#pragma once
// The record of one session of one agent: who and where it ran, what it was about, how long, how
// much it used and what it produced. Every reader builds one per session; the session index stores
// them and the app reads them.

#include "Ludrel/Model/Activity.h"
#include "Ludrel/Model/CallLedger.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionParts.h"
#include "Ludrel/Model/SharedText.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/CopyOnWrite.h"
#include "Ludrel/Util/FlatMap.h"
#include "Ludrel/Util/Interned.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ludrel {

struct SessionSummary {
    // Who the session is: the agent, the agent's own identifier of the session (may contain "/") and
    // the account tag of the agent's extra login folder it was found under (absent for the default
    // folder). They are set through the setters, which keep the id made from them.
    AgentID agent() const { return agent_; }
    const std::string& nativeID() const { return nativeID_; }
    const std::optional<std::string>& account() const { return account_; }
    void setAgent(AgentID agent);
    void setNativeID(std::string nativeID);
    void setAccount(std::optional<std::string> account);

    std::string title;
    TitleSource titleSource = TitleSource::fallback;
    std::optional<std::string> customTitle;
    std::optional<std::string> generatedTitle;
    std::optional<std::string> firstPrompt;
    std::optional<std::string> lastPrompt;
    // Texts that recur from session to session (folders, branches, versions, model and tool
    // names, caption keys) are interned: thousands of sessions hold a few copies of them.
    OptionalInterned cwd;
    OptionalInterned gitBranch;
    OptionalInterned gitRepo;
    // Where the session was started (command line, editor extension, subagent, ...).
    OptionalInterned source;
    bool isProgrammatic = false;
    std::optional<std::string> parentID;
    // For an older copy of a session the agent keeps in several files (an archived or forked copy
    // of the same thread), the id the copy shares with the newest one; its own nativeID then has a
    // suffix of its own. Such a copy is not resumed or renamed.
    std::optional<std::string> copyOf;
    std::optional<double> createdAt;
    std::optional<double> updatedAt;
    int64_t activeMs = 0;
    int64_t promptCount = 0;
    int64_t messageCount = 0;
    int64_t toolCallCount = 0;
    int64_t toolErrorCount = 0;
    int64_t artifactCount = 0;
    int64_t agentOwnFileCount = 0;
    int64_t publishedCount = 0;
    // Absent when the reader collected no details of the published pages.
    std::optional<std::vector<PublishedPage>> published;
    std::optional<int64_t> publishedFormat;
    FlatMap<Interned, int64_t> toolCounts;
    FlatMap<Interned, int64_t> models;
    TokenUsage tokens;
    int64_t requests = 0;
    std::optional<double> recordedCost;
    // Ascending by slot, then by model.
    std::vector<UsageBucket> usage;
    // The calls behind `usage`, for agents whose files repeat calls of one another (CallLedger);
    // absent for the others. `usage`, `tokens` and `requests` hold only the calls counted here.
    std::optional<CallLedger> calls;
    std::vector<ActivitySlot> activity;
    OptionalInterned agentVersion;
    int64_t webSearches = 0;
    int64_t webFetches = 0;
    int64_t sizeBytes = 0;
    bool pendingToolCall = false;
    bool endedOnAssistant = false;
    // Lower-cased, bounded search text built by the reader (up to tens of kilobytes a session):
    // shared between copies of the summary, so the index and the application hold it once, and
    // left in the index's file when loaded from it, so that a loaded session holds none in memory.
    SharedText searchText;
    StorageRef storage;
    // Facts of the agent's own files that a reader acts on later (resume, rename, live state).
    // They live here rather than in `extras`, which only holds text to show, so a caption can be
    // reworded without changing what the program does. Absent when the agent records nothing.
    // The run's state in the agent's own word ("running", "idle", "completed", ...).
    OptionalInterned agentStatus;
    // The agent moved the session to its archive: shown, but neither resumed nor renamed.
    std::optional<bool> archived;
    // Another program drives the session through the agent, which alone may rename it.
    std::optional<bool> managed;
    FlatMap<Interned, std::string> extras;
    // Set when a scan found the agent had removed the session's files; the record is kept.
    std::optional<double> removedAt;

    SessionSummary();
    // The title is the bare native identifier until resolveTitle runs.
    SessionSummary(AgentID agent, std::string nativeID, StorageRef storage);

    // "<agent>:<nativeID>", then "~<account>" when there is an account (even an empty one); made
    // when one of them is set, so reading it costs nothing.
    const std::string& id() const { return id_; }
    bool isRemoved() const { return removedAt.has_value(); }
    bool isArchived() const { return archived.value_or(false); }
    bool isManaged() const { return managed.value_or(false); }
    // The parent's id, taken to be a session of the same agent under the same account.
    std::optional<std::string> parentSessionID() const;
    // Milliseconds from createdAt to updatedAt; 0 when either is missing or the span is below 1 ms.
    int64_t spanMs() const;
    // The cwd with trailing "/" dropped and cut before the first worktree marker found.
    std::optional<std::string> projectRoot() const;
    // Last component of projectRoot, "—" when there is none.
    std::string projectName() const;
    // The cwd with the home folder shown as "~"; empty without a cwd.
    std::string cwdShort() const;
    bool hasCustomTitle() const { return titleSource == TitleSource::custom; }
    // No prompts, no messages and no custom title.
    bool isEmpty() const;
    // The model with the highest count; among equal counts the smallest name.
    std::optional<std::string> primaryModel() const;
    // Tokens of the usage buckets from the slot holding `instant` on (that slot counts whole).
    TokenUsage tokensSince(double instant) const;
    int64_t activeSecondsSince(double instant) const;
    // Sets title and titleSource from customTitle, generatedTitle, firstPrompt or nativeID.
    void resolveTitle();

    bool operator==(const SessionSummary&) const = default;
    void fields(Archive& ar);

private:
    void makeID();

    AgentID agent_ = AgentID::claude;
    std::string nativeID_;
    std::optional<std::string> account_;
    // Derived from the three above: not stored, and equal whenever they are.
    std::string id_;
};

// Decodes a stored list record by record: an element that cannot be read is left out and its error
// added to `errors`, so one damaged record never costs the others (kept records of sessions whose
// files are gone could not be read back any other way). Throws CodingError only when `list` is
// not a list at all.
template <class T>
std::vector<T> decodeEach(const Coded& list, std::vector<std::string>* errors = nullptr) {
    const CodedArray* array = list.array();
    if (!array) codingTypeMismatch("array", list);
    std::vector<T> out;
    out.reserve(array->size());
    for (size_t i = 0; i < array->size(); ++i) {
        try {
            out.push_back(decodeRecord<T>((*array)[i]));
        } catch (const CodingError& e) {
            if (errors) errors->push_back("record " + std::to_string(i) + ": " + e.what());
        }
    }
    return out;
}

}  // namespace ludrel

template <>
struct std::hash<ludrel::SessionSummary> {
    std::size_t operator()(const ludrel::SessionSummary& v) const noexcept;
};

#pragma once
// Folds one Claude Code session log, line by line, into one SessionSummary.
//
// Claude Code writes one JSON-lines file per session, named after the session, in a folder named
// after the session's working folder under "projects" of its configuration folder; the logs of a
// session's sub-agents lie in "<session>/subagents/" (a workflow's one level deeper, in
// "subagents/workflows/<workflow>/"). Every line is one record with a "type".
//
// The builder is a plain value: it is fed complete lines in file order, can give the summary at any
// moment, and is stored whole in the reader's resume record, so that after the log grows only the
// new lines are fed to the stored builder. Every field is therefore bounded or summarised (open
// call sets emptied past a cap, a 48-key ring of replies, 24000 bytes of search text, prompts cut
// to 2000 and 600 characters, activity spans merged). Bad input never fails: a line that is not a
// JSON object, a missing key or a value of another kind is ignored.
//
// The full reading of a record is ClaudeBuilder.cpp; the fast reading of the common records member
// by member (ingestPadded) is ClaudeSkim.cpp, held to the full one by a test and a fuzz target.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Activity.h"
#include "Ludrel/Model/SessionParts.h"
#include "Ludrel/Model/CallLedger.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Providers/Kit/StoredLedger.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

struct CachedSource;

// What a ClaudeBuilder keeps between lines: its field names are the keys of the builder's stored
// form.
struct ClaudeBuilderState {
    static constexpr int64_t kCurrentPagesFormat = 2;
    static constexpr int64_t kSeenCapacity = 48;

    std::string path;
    std::string sessionID;
    std::optional<std::string> parentSessionID;
    bool isSubagentFile = false;
    std::optional<std::string> cwd;
    std::optional<std::string> gitBranch;
    std::optional<std::string> version;
    std::optional<std::string> entrypoint;
    std::optional<std::string> customTitle;
    std::optional<std::string> aiTitle;
    std::optional<std::string> summaryTitle;
    std::optional<std::string> lastPromptRow;
    // Every model call the usage counts, for counting each once across the agent's logs.
    CallLedger calls;
    RecentKeys seen{kSeenCapacity};
    std::set<std::string> pending;
    std::set<std::string> publishCalls;
    std::set<std::string> published;
    std::optional<std::map<std::string, PublishedPage>> pages = std::map<std::string, PublishedPage>{};
    std::optional<std::vector<std::string>> awaitingLedger = std::vector<std::string>{};
    std::optional<std::string> ledgerAccount;
    std::optional<std::map<std::string, std::map<std::string, std::string>>> artifactCalls =
        std::map<std::string, std::map<std::string, std::string>>{};
    std::optional<std::map<std::string, std::string>> typeTitles = std::map<std::string, std::string>{};
    std::optional<int64_t> pagesFormat = kCurrentPagesFormat;
    bool endedOnAssistant = false;
    std::optional<std::string> agentLabel;
    std::optional<std::string> workflowID;
};

// The state is held privately: only the reading changes it, and callers read it through state().
class ClaudeBuilder : public SessionTally, private ClaudeBuilderState {
public:
    // The version of the page bookkeeping; cached records of an older one are read again.
    static constexpr int64_t currentPagesFormat = kCurrentPagesFormat;
    static constexpr size_t pendingCap = 256;
    static constexpr size_t publishCallsCap = 64;
    static constexpr size_t artifactCallsCap = 64;
    static constexpr int64_t seenCapacity = kSeenCapacity;
    // A page's account is confirmed by a ledger saved at most this long after the page's last publication.
    static constexpr double ledgerWindowSeconds = 900;

    // For decoding only.
    ClaudeBuilder() = default;
    // A fresh builder for the log at `path`: the session id is the file name without its extension;
    // a path with a "subagents" part marks a sub-agent log of the session named before it, and
    // "subagents/workflows/<w>/" names its workflow.
    explicit ClaudeBuilder(std::string path);

    // One line of the log without its line feed.
    void ingest(std::string_view line);
    // The same, for a caller that guarantees JSONText::kPadding readable bytes after the line (the
    // line reader does); saves a copy, and reads the records kept for their shared members alone
    // (time, folder, branch, version), and the replies and the prompt records of tool results or
    // of a plain prompt, member by member without parsing the rest (JSONHead), to the very state
    // ingest() gives a line that is one JSON object. As with
    // JSONHead, the values passed over are not checked, so damage inside one of them is not seen; a
    // line cut short is.
    void ingestPadded(std::string_view line);

    // The session now, or none while the log has shown nothing of a session (no record time, no
    // custom or generated title, no prompt and no counted reply). `fileSize` is the log's size as
    // the reader saw it.
    std::optional<SessionSummary> summary(int64_t fileSize) const;
    // The same with the log's modification time (the session's times while no record has one).
    std::optional<SessionSummary> summary(int64_t fileSize, std::optional<double> fileMtime) const;

    // ---- published pages ----
    // Keeps the page a successful publishing call created, with what its result and its call said.
    void notePublished(const std::string& url, const JSONObject& result, const std::map<std::string, std::string>& asked,
                       std::optional<double> at);
    // Applies a ledger record: confirms the account of the pages waiting for it, unless the ledger
    // was saved more than 900 s after a page's last publication.
    void noteLedger(const std::string& account, const JSONObject* artifacts);

    // "/Users/me/app" from ".../projects/-Users-me-app/...": lossy, since every character other than
    // an ASCII letter or digit was written as "-". None without a "projects" part followed by a part
    // beginning with "-".
    static std::optional<std::string> decodeProjectDir(std::string_view path);
    // "CLI", "Desktop", "VS Code", "JetBrains", "Web", "SDK", or the entrypoint itself.
    static std::string sourceLabel(std::string_view entrypoint);
    // Token counts of a usage object (a JSONObject or a JSONView): "input_tokens", "output_tokens",
    // "cache_read_input_tokens", "cache_creation_input_tokens"; a missing, unreadable or negative
    // count, or one that cannot be a count (TokenCount), is 0.
    template <class Object>
    static TokenUsage tokens(const Object& usage) {
        auto count = [](const auto& v) { return TokenCount::loose(v).value_or(0); };
        TokenUsage t;
        if constexpr (requires { usage.members({"a"}); }) {
            // A view finds the four in one pass over the usage.
            const auto [input, output, read, write] =
                usage.members({"input_tokens", "output_tokens", "cache_read_input_tokens", "cache_creation_input_tokens"});
            t.input = count(input);
            t.output = count(output);
            t.cacheRead = count(read);
            t.cacheWrite = count(write);
        } else {
            auto member = [&](std::string_view key) { return TokenCount::looseMember(usage, key).value_or(0); };
            t.input = member("input_tokens");
            t.output = member("output_tokens");
            t.cacheRead = member("cache_read_input_tokens");
            t.cacheWrite = member("cache_creation_input_tokens");
        }
        return t;
    }
    // "Write", "Edit", "MultiEdit", "NotebookEdit".
    static const std::set<std::string, std::less<>>& writeTools();
    // "Read", "NotebookRead".
    static const std::set<std::string, std::less<>>& readTools();

    void fields(Archive& ar);

    const ClaudeBuilderState& state() const { return *this; }

    // Whether a builder read back from a resume record may go on reading the log at `path`: the
    // same log, and pages kept in the current bookkeeping (a builder that published none is
    // brought up to it).
    bool resumableFor(std::string_view path);

    // ---- the ledger, stored once ----
    // The session a read gave from this builder, told to it before the builder is stored: where
    // that session holds the builder's very ledger (the read's last line was complete), the stored
    // form leaves the ledger out, keeping only its number of calls, since the index stores it with
    // the session (a dense log's calls are most of its record).
    void storeLedgerWith(const SessionSummary& session);
    // For a builder read back from such a stored form: takes the ledger from the session of the
    // log's cached source, with every call counted, as this builder counted them before the scan's
    // settling took copies out. False when the source holds no such session (it gave it up to a
    // newer copy of its id) or one with another number of calls: the log is then read from its
    // start. True at once for a builder that kept its ledger.
    bool takeLedgerFrom(const CachedSource* previous);

private:
    friend struct ClaudeBuilderIngest;

    StoredLedger storedLedger_;
};

}  // namespace ludrel

#pragma once
// Turns one Codex rollout into one session summary, line by line.
//
// Two line formats exist: the envelope format ({"timestamp","type","payload"} records, with a
// "session_meta" header) and the bare format (a header with "id", "timestamp" and "git", then one
// item object per line, with "record_type" state lines in between). The builder is a plain value
// fed the file's lines in order; everything it learns lives in its state record (CodexBuilderState)
// and its tally, all bounded, and the whole builder is stored in the Codex resume record so that
// after the file grows only the appended lines are fed to it again. The state's field names are the
// keys of that stored form.
//
// The full reading of a record is CodexBuilder.cpp, what it counts as usage CodexBuilderUsage.cpp
// and what it reports and stores CodexBuilderSummary.cpp; the fast reading of the common records
// from their first members (skim) is CodexSkim.cpp, held to the full one by a test and a fuzz
// target.
//
// Records a forked or sub-agent rollout copied from its parent are recognised by the replay gate
// and kept out of every count; only the model in use and the parent's running token total are
// taken from them.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Activity.h"
#include "Ludrel/Model/CallLedger.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Codex/CodexReplayGate.h"
#include "Ludrel/Providers/Codex/CodexTokenMeter.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Providers/Kit/StoredLedger.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/FlatMap.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class JSONView;

// What a CodexBuilder keeps between lines: its field names are the keys of the builder's stored form.
struct CodexBuilderState {
    std::string path;
    std::optional<std::string> fileSessionID;
    bool isArchived = false;
    bool formatKnown = false;
    bool bare = false;
    bool metaSeen = false;
    std::optional<std::string> sessionID;
    std::optional<std::string> cwd;
    std::optional<std::string> gitBranch;
    std::optional<std::string> gitRepo;
    std::optional<std::string> originator;
    std::string sourceLabel = "CLI";
    bool programmatic = false;
    std::optional<std::string> parentID;
    std::optional<std::string> forkedFrom;
    std::optional<std::string> nickname;
    std::optional<std::string> role;
    std::optional<std::string> cliVersion;
    std::optional<std::string> modelProvider;
    std::optional<std::string> historyMode;
    std::optional<std::string> threadName;
    CodexReplayGate gate;
    std::optional<std::string> model;
    std::optional<std::string> effort;
    std::optional<std::string> approval;
    std::optional<std::string> sandbox;
    std::optional<double> turnStart;
    bool sawTaskEvents = false;
    bool turnOpen = false;
    std::optional<double> pairStart;
    std::optional<double> pairLast;
    std::optional<std::string> taskPrompt;
    // Ascending and without repeats, stored as the set it stands for. A flat list: few calls are
    // open at once, and each would otherwise cost a tree node.
    std::vector<std::string> pending;
    FlatMap<std::string, std::vector<std::string>> pendingPatches;
    bool endedOnAssistant = false;
    int64_t compactions = 0;
    CodexTokenMeter meter;
    // The last few token usage records until a compacted record names one, and the response ids
    // compacted records named before their record came: a remote compaction's call is recorded only
    // there, never in a token count. A compaction's record comes before the compacted record naming
    // it, so every record waits, mostly as its unread line. The records are a ring: once it is full,
    // each new one is written over the oldest, at `oldestUsageRecord` (0 while the ring is not
    // full). Stored oldest first, every one read; the ring's start is not stored.
    std::vector<CodexUsageRecord> usageRecords;
    size_t oldestUsageRecord = 0;
    std::vector<std::string> awaitedCompactions;
    // A compaction's record that carries the thread's running total, held until the next token
    // count: when that count's total is the record's, the compaction ran locally and the count
    // holds its call; otherwise (a remote compaction, absent from the totals) the record counts.
    std::optional<CodexUsageRecord> heldCompaction;
    // The newest kept usage record waits for the token count of its call: Codex writes a response's
    // record just before its count, and a count whose call is the record's usage is known by the
    // record's response id.
    bool recordAwaitsCount = false;
    // The calls known by their response id, or by the running total their count brought the thread
    // to: an archived copy of a rollout, or a fork that copied its parent's records without its
    // header, repeats them, and the reader's scan counts each in one rollout (CallLedger).
    CallLedger calls;
    // A token count copied from the parent carried usage, kept out of the counts.
    bool inheritedUsage = false;
    // The calls of the token counts the gate holds while the copy of the parent's header lasts
    // (CodexReplayGate): each with its usage, model, time, the running total after it (as the
    // thread total) and its response where a record named it. Dropped as the parent's where the
    // records end the copy; weighed where time alone ends it, and by the summary while it lasts.
    std::vector<CodexUsageRecord> heldCounts;
};

// What the builder takes from a rollout's header record ("session_meta"), pointing into the record:
// each text absent unless it is a non-empty string, as JSONView::nonEmpty reads it, but the thread's
// source, which is any string.
struct CodexSessionHeader {
    std::optional<std::string_view> id, cwd, originator, cliVersion, modelProvider, historyMode, forkedFrom;
    std::optional<std::string_view> parentThread, nickname, role, agentType, threadSource;
    bool hasGit = false;  // "git" is an object, whose branch and repository follow
    std::optional<std::string_view> gitBranch, gitRepo;
    const JSONValue* source = nullptr;  // absent when the header has none
    std::optional<int64_t> historyStart;  // "subagent_history_start_ordinal"
    bool hasHistoryBase = false;
};

// The state is held privately: only the reading changes it, and callers read it through state().
class CodexBuilder : public SessionTally, private CodexBuilderState {
public:
    static constexpr size_t pendingLimit = 256;        // open call ids kept
    static constexpr size_t pendingPatchLimit = 64;    // patches waiting for their outcome
    static constexpr size_t usageRecordLimit = 4;      // token usage records and compaction ids kept

    // For decoding only.
    CodexBuilder() = default;
    CodexBuilder(std::string path, bool isArchived);

    // One line of the file, without its "\n". `padded`: a complete line (its newline was read),
    // followed by at least JSONText::kPadding readable bytes, as JSONL::forEachLine hands them over;
    // such a line may be skimmed (see skim). Never fails; a line that is not a JSON object changes
    // nothing.
    void ingest(std::string_view line, bool padded = false);
    void ingestPadded(std::string_view line) { ingest(line, true); }
    // A record already parsed (tests, tools): read as its compact text.
    void ingest(const JSONObject& record);

    // The session as far as it is known, or none while the file has shown no prompt, message,
    // request, tool call or thread name.
    std::optional<SessionSummary> summary(int64_t fileSize, std::optional<double> fileMtime) const;

    // A session the scan's settling changed (CallLedger): one whose every call another rollout
    // counts stays listed, with a sentence saying so under "Token counts".
    static void sayWhoCounts(SessionSummary& session);

    // The lower-cased UUID at the end of a rollout file name (before ".jsonl" / ".jsonl.zst").
    static std::optional<std::string> sessionIDFromFileName(std::string_view fileName);

    void fields(Archive& ar);

    const CodexBuilderState& state() const { return *this; }

    // The ledger stored once (StoredLedger): left to the session a read gave where it holds the
    // very ledger, and taken back from the log's cached source by the stored builder; false where
    // that source holds no such session, and the rollout is read from its start.
    void storeLedgerWith(const SessionSummary& session) { storedLedger_.storeWith(calls, session); }
    bool takeLedgerFrom(const CachedSource* previous) { return storedLedger_.takeFrom(calls, previous); }

private:
    StoredLedger storedLedger_;
    // The gate's verdict on the record being read (CodexReplayGate::Verdict): whether its token
    // count, if any, is weighed or held; kept only while that record is read, so never stored.
    CodexReplayGate::Verdict countVerdict_ = CodexReplayGate::Verdict::own;

    void ingest(JSONView record);
    // True when the line was a record read from its first members alone (CodexSkim.cpp), and is now
    // taken in; false leaves the builder as it was.
    bool skim(std::string_view line);
    // A "token_usage_record": counted when a compacted record names its response.
    void usageRecord(std::optional<std::string_view> responseID, std::optional<std::string_view> recordModel,
                     const std::optional<CodexRawUsage>& recordUsage, const std::optional<CodexRawUsage>& threadUsage,
                     std::optional<double> t);
    // A compaction's record named by its compacted record: held for the next token count when it
    // carries the thread's total (heldCompaction), else counted.
    void countCompaction(const CodexUsageRecord& record);
    // One call counted: in the ledger too when its response, or the running total its count brings
    // the thread to (`total`), is known. A child rollout's calls known by their response are marked
    // as copies, and so are its counts that the gate leaves to the scan's comparison with the
    // parent's totals, so that where its parent holds one of them the parent counts it.
    void countCall(const CodexRawUsage& raw, const std::optional<std::string>& callModel, std::optional<double> at,
                   std::string_view responseID, const CodexRawUsage* total = nullptr);
    // The counting of countCall into `into` and `ledger`; `weighed`: the count's total may be the
    // parent's, and is keyed as a copy by the parent's thread.
    void countInto(UsageAccumulator& into, CallLedger& ledger, const CodexRawUsage& raw,
                   const std::optional<std::string>& callModel, std::optional<double> at, std::string_view responseID,
                   const CodexRawUsage* total, bool weighed) const;
    // The held counts once the copy ended: weighed when it ended by time alone, else dropped.
    void releaseHeldCounts();
    // The held compaction settled by a token count's running total (none: no count tells).
    void settleCompaction(const std::optional<CodexRawUsage>& total);
    // The same for the line of one (padded), kept unread while no compaction waits for its record.
    void usageRecordLine(std::string_view line, std::optional<double> t);
    // A kept record's line read as the full reading reads the record; one that names no response or
    // no usage is left with an empty response.
    static void readUsageRecordLine(CodexUsageRecord& kept);
    // The response, model and usage of the record whose line (padded) is `padded`, read into `into`
    // as readUsageRecordLine reads them; its time and line are left as they are.
    static void readUsageRecord(std::string_view padded, CodexUsageRecord& into);
    // The response id, model, usage and thread total of a token usage record's line (padded) read by
    // its head (CodexSkim.cpp): the members before them passed over, and the rest of the record
    // left unread once all four are read. False when the head cannot read the line.
    static bool headUsageRecord(std::string_view line, std::optional<std::string_view>& responseID,
                                std::optional<std::string_view>& model, std::optional<CodexRawUsage>& usage,
                                std::optional<CodexRawUsage>& threadUsage);
    // The ring's slot for the next record, the oldest one's once the ring is full.
    CodexUsageRecord& nextUsageRecord();
    // A compacted record naming the response of its compaction call.
    void compactionNamed(std::string responseID);
    // The kept usage records put in their order, oldest first, the ring starting at 0.
    void orderUsageRecords();
    void tokenCount(bool hasInfo, const std::optional<CodexRawUsage>& total, const std::optional<CodexRawUsage>& last,
                    const std::optional<CodexRawUsage>& flat, const std::optional<std::string>& infoModel,
                    std::optional<double> t);
    void startTurn(std::optional<double> at);
    void bareHeader(JSONView r);
    void ingestBare(JSONView r);
    void absorbInherited(std::string_view type, JSONView p);
    void sessionMeta(JSONView p, std::optional<double> t);
    void sessionMeta(const CodexSessionHeader& header, std::optional<double> t);
    void turnContext(JSONView p);
    // The settings as turnContext(JSONView) reads them: each absent when not a non-empty text, the
    // sandbox a text (possibly empty) or a policy's mode, else its type.
    void turnContext(std::optional<std::string_view> model, std::optional<std::string_view> folder,
                     std::optional<std::string_view> effort, std::optional<std::string_view> approval,
                     std::optional<std::string_view> sandbox);
    void responseItem(JSONView p, std::optional<double> t);
    void event(JSONView p, std::optional<double> t);
    void agentActivity(std::optional<double> t);
    // A thread's settings, each absent when not a non-empty text.
    void threadSettings(std::optional<std::string_view> model, std::optional<std::string_view> folder,
                        std::optional<std::string_view> effort);
    // A reply with text.
    void answer(std::optional<double> t);
    void call(std::string_view name, std::optional<std::string_view> id, const JSONObject* args,
              const std::optional<std::string>& input, std::optional<double> t);
    // The call `id` is open, or has an outcome.
    void openCall(std::string_view id);
    void settleCall(std::string_view id);
    void toolOutput(JSONView p, std::optional<double> t);
    // The outcome of a waiting patch from its output's text: its files written, or a tool error.
    void patchOutcome(const std::vector<std::string>& paths, std::string_view text, bool isError);
    void structuredPatch(JSONView changes, const std::optional<std::string>& id, std::optional<bool> ok);
    // The same for the paths the changes name, as they are written (`isMap`: the changes are an object).
    void structuredPatch(bool isMap, const std::vector<std::string>& paths, std::optional<std::string_view> id,
                         std::optional<bool> ok);
    void notePrompt(std::string_view text, std::optional<double> t);
    void userPrompt(std::optional<std::string_view> prompt, size_t images, std::optional<double> t);
    // `end`: the record's time, else its "completed_at"; `durationMs`: its "duration_ms".
    void closeTurn(std::optional<double> end, std::optional<double> durationMs);
    void closePair();
    void record(const std::vector<std::string>& paths);
    // After every record: in the header, so that the skim takes it in place.
    void boundPending() {
        if (pending.size() > pendingLimit) pending.clear();
    }
};

}  // namespace ludrel

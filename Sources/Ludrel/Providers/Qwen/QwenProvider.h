#pragma once
// The Qwen Code reader.
//
// Qwen Code keeps its data under one folder (the user's override, $QWEN_HOME or ~/.qwen; its
// runtime files may lie under $QWEN_RUNTIME_DIR): one JSON-lines chat log per session in
// "projects/<project>/chats/<session id>.jsonl" (archived ones in "chats/archive"), subagents' logs
// in "projects/<project>/subagents/<parent id>/agent-*.jsonl" beside a ".meta.json" each, and a
// "<session id>.runtime.json" naming the process that has a chat open. The older layout, a Gemini
// CLI-style "tmp" folder, is read with the Gemini reader's code for Qwen Code.
//
// Chat logs are read incrementally (QwenBuilder in the resume record). The logs' stats, and those of
// the folders below each project, are those a WatchedStats keeps while inotify reports nothing in
// their folders (the process's own, unless one is given): an unchanged rescan of thousands of logs
// makes a stat of each project folder and few others. The reader writes only when
// the user asks: a rename appends one title record to the chat log with its modification time kept;
// a delete moves the session's files to the Trash.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Gemini/GeminiStore.h"
#include "Ludrel/Providers/Kit/AgentRoots.h"

namespace ludrel {

class WatchedStats;

class QwenProvider final : public AgentProvider {
public:
    QwenProvider();
    // One whose logs are examined through `stats` rather than the process's own.
    explicit QwenProvider(WatchedStats& stats);

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    // The modification-time rule, then for a top-level chat without a state its runtime record:
    // open while the process it names is alive.
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "qwen --resume <id>" for a top-level chat of the current layout that is not archived, with
    // QWEN_HOME naming its folder when that is not ~/.qwen; none for an id beginning with "-".
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;
    // Appends a "custom_title" record to a chat log of the current layout; refused while the log's
    // last record is unfinished.
    void rename(const SessionSummary& session, const std::string& to, const ProviderContext& ctx) const override;
    void delete_(const SessionSummary& session, const ProviderContext& ctx) const override;

    // The data folder: the override, else $QWEN_HOME, else ~/.qwen.
    static const AgentRoots& agentRoots();
    // With an override its folder alone; otherwise $QWEN_RUNTIME_DIR, the data folder and ~/.qwen,
    // each once, those holding "projects" or "tmp".
    static std::vector<std::string> runtimeRoots(const ProviderContext& ctx);

    struct Source {
        enum class Kind { chat, subagent, legacy };
        Kind kind = Kind::chat;
        bool archived = false;
        GeminiStore::Source legacy;
        // The change stamp, taken as the log was listed: FileFingerprint's text of the log (links
        // followed), and for a subagent's log "|" and its ".meta.json"'s own, when that exists; an
        // old layout's log's is GeminiStore's. None when the log cannot be examined.
        std::optional<std::string> stamp;
    };
    // Every log of every runtime root, by path (a later root's entry replaces an earlier one's),
    // stamped through `stats`, whose changes are taken in afresh first: each is seen by every stat
    // of the pass.
    static std::map<std::string, Source> sources(const ProviderContext& ctx, WatchedStats& stats);
    static FileScanner::ParseOutcome parse(const std::string& path, const std::string& fingerprint, const CachedSource* previous,
                                           bool archived);
    // Where a chat log of the current layout lies: "<root>/projects/<project>/chats[/archive]/<id>.jsonl",
    // read from the path's end; none for any other path.
    struct ChatPlace {
        std::string root;
        std::string project;  // "<root>/projects/<project>"
    };
    static std::optional<ChatPlace> chatPlace(std::string_view path);
    // A session of the older layout: its file lies under a runtime root's "tmp".
    static bool isLegacy(const SessionSummary& session, const ProviderContext& ctx);

private:
    AgentDescriptor descriptor_;
    WatchedStats* stats_;
};

}  // namespace ludrel

#pragma once
// The one store of AI summaries of sessions: the summary kept for each session (persisted in
// "ai-summaries.json" in the support folder), the sessions being summarised, the failure text of the
// last run the user asked for, the command-line tools found, and the sessions whose automatic
// summaries are off. It chooses an engine, starts runs and applies their results.
//
// Engines: Claude Code's command-line tool, the session's own agent's (Gemini CLI, Copilot, Cursor)
// and the on-device model. Linux has no on-device model: that engine reports itself unavailable, so
// it is never chosen and no summary is made automatically.
//
// The file is read once, in the background, and written whole (atomically, mode 0600) in the
// background after every change, saves applied in order. A file that does not read, or holds
// entries that do not, is moved aside ("ai-summaries.json.unreadable-<unix time>") before the next
// save replaces it. A scripted run writes no file and makes no summary.
//
// GUI thread only. A run works on values taken at the call, on a worker (low priority when
// automatic), and comes back through the scheduler; a session has at most one run in flight, and a
// summary removed while its run is in flight does not come back when the run ends.

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionParts.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Summary/AgentSummarizer.h"
#include "Ludrel/Summary/OnDeviceEngine.h"
#include "Ludrel/Summary/SessionDigest.h"
#include "Ludrel/Summary/SummariesFile.h"

namespace corvane {

class Preferences;
class Scheduler;

class AISummaries final : public QObject {
    Q_OBJECT
public:
    using Engine = ludrel::SummaryEngine;
    using Entry = ludrel::SummaryEntry;
    using ClaudeRun = std::function<std::variant<ludrel::CommandLineEngines::ClaudeAnswer, ludrel::SummaryRunError>(
        const std::string& claude, const std::string& request, const std::string& workDir, const std::string& agentName)>;
    using AgentRun = std::function<std::variant<ludrel::CommandLineEngines::AgentAnswer, ludrel::SummaryRunError>(
        const ludrel::AgentSummarizer& summarizer, const std::string& path, const std::string& body,
        const std::string& workDir, const std::string& agentName)>;

    struct Services {
        Scheduler* scheduler = nullptr;                    // required
        Preferences* prefs = nullptr;                      // none: no preferred engine
        std::string supportDirectory;                      // the file and the tools' work folder "AI" go here
        bool scripted = false;                             // a scripted run: no file, no summary
        std::function<std::optional<std::string>(const std::string& name)> find;  // default: the system's lookup
        ClaudeRun runClaude;                               // default: the real tool
        AgentRun runAgent;                                 // default: the real tool
        ludrel::LocalModel* model = nullptr;               // default: this system's (none on Linux)
    };

    explicit AISummaries(Services services, QObject* parent = nullptr);
    ~AISummaries() override;

    static constexpr const char* scriptedMessage = "Test run: AI summaries aren't made.";
    // Why the on-device engine cannot be used now (always, with Linux's model); none when it can.
    std::optional<std::string> onDeviceStatus() const;

    const std::map<std::string, Entry>& entries() const { return entries_; }
    const std::set<std::string>& running() const { return running_; }
    const std::map<std::string, std::string>& errors() const { return errors_; }
    const std::map<std::string, std::pair<int, int>>& progress() const { return progress_; }
    // None: never looked up; empty: being looked up, or not found.
    const std::optional<std::string>& claudePath() const { return claudePath_; }
    const std::map<std::string, std::string>& agentPaths() const { return agentPaths_; }
    std::string workDir() const;
    std::string filePath() const;
    bool loaded() const { return loaded_; }

    // Whether the session's summary is outdated: by state key when both are known, else by message count.
    bool isStale(const ludrel::SessionSummary& session, const ludrel::SessionDigest* digest) const;
    void remove(const ludrel::SessionSummary& session);
    // Drops the summaries of the agents' sessions that are not among `sessionIDs` (every session the
    // index holds of those agents); other agents' summaries stay, as their sessions were not read.
    // Asked before the file was read, it applies once it is.
    void prune(const std::set<std::string>& sessionIDs, const std::set<ludrel::AgentID>& agents);

    // Starts the one lookup of Claude Code's tool, and of an agent's own tool, of this process run.
    void locate();
    void locate(ludrel::AgentID agent);
    bool agentAvailable(ludrel::AgentID agent) const;
    // The consent key of an engine that runs on the user's account: "claude", or "agent:" and the
    // agent's id ("agent:gemini"); none for the on-device engine, which never asks.
    static std::optional<std::string> consentKey(Engine engine, ludrel::AgentID agent);
    // Whether the user agreed to send this agent's sessions to the engine (kept under
    // "aiConfirmedEngines"; the older "aiSummaryConfirmed" covers Claude Code). Always for on-device.
    bool confirmed(Engine engine, ludrel::AgentID agent) const;
    // The same rule read from `prefs` (none: no consent, except for on-device).
    static bool confirmedIn(const Preferences* prefs, Engine engine, ludrel::AgentID agent);
    void confirm(Engine engine, ludrel::AgentID agent);

    // A scripted screenshot run's sample: `brief` shown for session `id` as written by `engine` three
    // minutes ago, never stale and never written to the file. Outside a scripted run, nothing.
    void debugShow(const std::string& id, const ludrel::AIBrief& brief, Engine engine);

    std::optional<Engine> engine(const std::optional<std::string>& preferred, bool fitsOnDevice, ludrel::AgentID agent) const;
    void autoUpdate(const ludrel::SessionSummary& session, const ludrel::Transcript& transcript,
                    const ludrel::SessionDigest& digest, ludrel::LiveState live, bool enabled);
    void summarize(const ludrel::SessionSummary& session, const ludrel::Transcript& transcript,
                   const ludrel::SessionDigest& digest, Engine engine, bool automatic);

Q_SIGNALS:
    // entries, running, errors, progress or the tools' paths changed.
    void changed();

private:
    struct Outcome;
    // What a run was asked with.
    struct Run {
        std::string stateKey;
        int64_t turns = 0;
        int64_t messages = 0;
        Engine engine = Engine::claude;
        bool automatic = false;
    };
    bool usable(Engine engine, ludrel::AgentID agent) const;
    void apply(const std::string& id, const Run& run, Outcome outcome);
    void save();

    Services services_;
    std::map<std::string, Entry> entries_;
    std::set<std::string> running_;
    std::map<std::string, std::string> errors_;
    std::map<std::string, std::pair<int, int>> progress_;
    std::optional<std::string> claudePath_;
    std::map<std::string, std::string> agentPaths_;
    std::set<std::string> failedAuto_;
    std::set<std::string> dismissed_;
    // Removed while their run was in flight: that run's result is dropped.
    std::set<std::string> droppedRuns_;
    bool loaded_ = false;
    std::optional<std::pair<std::set<std::string>, std::set<ludrel::AgentID>>> pendingPrune_;
    bool setAside_ = false;  // the file on disk did not read whole
    struct SaveQueue;
    std::shared_ptr<SaveQueue> saves_;
};

}  // namespace corvane

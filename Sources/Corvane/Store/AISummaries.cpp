/*
 * Keeps one AI-written brief per session, made by the on-device model, the claude command or the
 * session's own agent, and stores them in a file under the support folder. summarize() copies what
 * a run needs, hands it to a worker and gets the result back in apply(), which stores it and
 * saves. Workers touch no member: they post back through a QPointer, so a result that arrives
 * after the object is gone is dropped. The file is read once at construction, and until then
 * saving and pruning are put off. A scripted run neither reads nor writes the file and starts no
 * engine.
 */
#include "Corvane/Store/AISummaries.h"

#include <QPointer>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <QtGlobal>
#include <cmath>
#include <limits>
#include <cstdio>
#include <mutex>

#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/Scheduler.h"
#include "Ludrel/Summary/SummaryPrompts.h"
#include "Ludrel/Util/FS.h"

namespace corvane {

using ludrel::SessionDigest;
using ludrel::SessionSummary;
namespace Engines = ludrel::CommandLineEngines;
namespace Prompts = ludrel::SummaryPrompts;

// Saves run on workers; they are applied in the order they were asked for, and one asked for after
// a later one was written is skipped.
struct AISummaries::SaveQueue {
    // Guards written and setAsidePending. Workers do not read asked; they compare the number that
    // save() captured for them.
    std::mutex mutex;
    int64_t asked = 0;
    int64_t written = 0;
    bool setAsidePending = false;
};

// How a run ended, carried from the worker to apply(). A missing brief means failure, and error
// then holds the message; stretches are filled by the on-device engine alone.
struct AISummaries::Outcome {
    std::optional<ludrel::AIBrief> brief;
    std::optional<std::string> model;
    std::optional<std::vector<ludrel::StretchNote>> stretches;
    std::string error;
};

// Fills in the real engines for services the caller left empty, then reads the summaries file on a
// worker. Unless the run is scripted, services.scheduler must be set, as it is used here at once.
AISummaries::AISummaries(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), saves_(std::make_shared<SaveQueue>()) {
    if (!services_.find) services_.find = [](const std::string& name) { return Engines::find(name); };
    if (!services_.runClaude)
        services_.runClaude = [](const std::string& c, const std::string& r, const std::string& w, const std::string& n) {
            return Engines::runClaude(c, r, w, n);
        };
    if (!services_.runAgent)
        services_.runAgent = [](const ludrel::AgentSummarizer& s, const std::string& p, const std::string& b,
                                const std::string& w, const std::string& n) { return Engines::runAgent(s, p, b, w, n); };
    if (!services_.model) services_.model = &ludrel::OnDeviceEngine::systemModel();
    if (services_.scripted) {
        loaded_ = true;
        return;
    }
    QPointer<AISummaries> self(this);
    const std::string path = filePath();
    Scheduler* scheduler = services_.scheduler;
    scheduler->background([self, path, scheduler] {
        std::string bytes;
        const std::error_code ec = ludrel::FS::readWhole(path, bytes, ludrel::SummariesFile::maxBytes);
        auto decoded = std::make_shared<ludrel::SummariesFile::Decoded>();
        bool aside = false;
        if (!ec) {
            *decoded = ludrel::SummariesFile::decode(bytes);
            // Entries the decoder skipped would be lost with the next save, so a partly readable
            // file is set aside just like an unreadable one.
            aside = !decoded->readable || decoded->skipped > 0;
        } else {
            // A missing file is the normal first start and leaves nothing to keep; after another
            // read error the file may still hold summaries.
            aside = ec != std::errc::no_such_file_or_directory;
        }
        scheduler->post([self, decoded, aside] {
            if (!self) return;
            // Entries stored while the file was read are newer than the file's.
            for (auto& [id, entry] : decoded->entries) self->entries_.emplace(id, std::move(entry));
            {
                std::lock_guard lock(self->saves_->mutex);
                self->saves_->setAsidePending = aside;
            }
            // Must be set before the two calls below, since save() and prune() both put their work
            // off while it is false.
            self->loaded_ = true;
            // A save asked for during the load wrote nothing but raised asked, so it is made up
            // for here. With aside set, this save also moves the old file away and writes the
            // entries that could be read.
            if (self->saves_->asked > 0 || aside) self->save();
            if (auto pending = std::exchange(self->pendingPrune_, std::nullopt)) self->prune(pending->first, pending->second);
            Q_EMIT self->changed();
        });
    });
}

AISummaries::~AISummaries() = default;

// Gives the reason the on-device model cannot be used. No value means it is available, which is
// why callers test !onDeviceStatus().
std::optional<std::string> AISummaries::onDeviceStatus() const { return services_.model->unavailableReason(); }

std::string AISummaries::workDir() const { return services_.supportDirectory + "/AI"; }
std::string AISummaries::filePath() const {
    return services_.supportDirectory + "/" + std::string(ludrel::SummariesFile::fileName);
}

// With a state key on both sides, a differing key alone decides. Otherwise the message counts do:
// a summary made at 40 messages is stale at 42 and current at 40. A session without a summary is
// not stale.
bool AISummaries::isStale(const SessionSummary& session, const SessionDigest* digest) const {
    const auto it = entries_.find(session.id());
    if (it == entries_.end()) return false;
    if (it->second.stateKey && digest) return *it->second.stateKey != digest->stateKey;
    return it->second.messages < session.messageCount;
}

void AISummaries::debugShow(const std::string& id, const ludrel::AIBrief& brief, Engine engine) {
    if (!services_.scripted) return;
    Entry entry;
    entry.text = brief.plain();
    entry.brief = brief;
    entry.engine = engine;
    entry.at = std::floor(services_.scheduler->now()) - 180;
    // Never stale: no state key, and a message count no session reaches.
    entry.messages = std::numeric_limits<int64_t>::max();
    entries_[id] = std::move(entry);
    Q_EMIT changed();
}

// Besides the entry itself, dismissed_ stops autoUpdate() from making the summary again, and
// droppedRuns_ makes apply() throw away the brief of a run still under way.
void AISummaries::remove(const SessionSummary& session) {
    const std::string& id = session.id();
    entries_.erase(id);
    dismissed_.insert(id);
    if (running_.contains(id)) droppedRuns_.insert(id);
    save();
    Q_EMIT changed();
}

// Removes summaries of sessions that no longer exist, but only for the given agents: an entry
// whose agent is unknown or not listed stays, as does one with a run under way. Before the load
// the request is kept for later, and a newer request replaces it.
void AISummaries::prune(const std::set<std::string>& sessionIDs, const std::set<ludrel::AgentID>& agents) {
    if (!loaded_) {
        pendingPrune_.emplace(sessionIDs, agents);
        return;
    }
    bool any = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        const std::string& id = it->first;
        // The agent is the part of the id before the first colon: "abc:42" gives "abc". Without a
        // colon the whole id is tried.
        const std::optional<ludrel::AgentID> agent = ludrel::agentIDFromRaw(std::string_view(id).substr(0, id.find(':')));
        if (!agent || !agents.contains(*agent) || sessionIDs.contains(id) || running_.contains(id)) {
            ++it;
        } else {
            it = entries_.erase(it);
            any = true;
        }
    }
    if (!any) return;
    save();
    Q_EMIT changed();
}

// Encodes the entries right here, so the worker writes a snapshot that later changes cannot touch.
// The generation number puts the writes in order.
void AISummaries::save() {
    if (services_.scripted) return;
    const int64_t generation = ++saves_->asked;
    // Until the file was read, a save would replace entries not yet known: it waits for the load.
    if (!loaded_) return;
    auto bytes = std::make_shared<std::string>(ludrel::SummariesFile::encode(entries_));
    const std::string path = filePath();
    const std::string folder = services_.supportDirectory;
    services_.scheduler->background([queue = saves_, generation, bytes, path, folder] {
        // Held through the write, so two saves cannot overlap. If saves 1 and 2 are asked for and
        // 2 gets here first, written becomes 2 and save 1 returns, as 1 <= 2.
        std::lock_guard lock(queue->mutex);
        if (generation <= queue->written) return;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (queue->setAsidePending) {
            // Kept for the user rather than replaced: it may hold summaries this build could not read.
            const std::string aside = path + ".unreadable-" + std::to_string(static_cast<long long>(std::time(nullptr)));
            // If the old file cannot be moved, nothing is written over it and the flag stays set,
            // so the next save tries again. A file that is already gone needs no moving.
            if (::rename(path.c_str(), aside.c_str()) != 0 && errno != ENOENT) return;
            queue->setAsidePending = false;
        }
        // The file is readable and writable by its owner only. A failed write leaves written as it
        // was, so it does not block another save still waiting.
        if (!ludrel::FS::writeAtomically(path, *bytes, 0600u)) queue->written = generation;
    });
}

void AISummaries::locate() {
    if (claudePath_) return;
    // No value means not looked for yet, an empty string means being looked for or not found.
    // Setting it before the search starts keeps a second call from starting another.
    claudePath_ = std::string();
    Q_EMIT changed();
    QPointer<AISummaries> self(this);
    Scheduler* scheduler = services_.scheduler;
    auto find = services_.find;
    scheduler->backgroundLow([self, scheduler, find] {
        const std::string path = find("claude").value_or("");
        scheduler->post([self, path] {
            // When nothing was found, the path is still the empty string set above, and no second
            // signal is sent.
            if (!self || self->claudePath_ == path) return;
            self->claudePath_ = path;
            Q_EMIT self->changed();
        });
    });
}

// Works like the search for claude, but keyed by the binary's name, so agents with the same binary
// share one search. An agent without a summarizer is ignored.
void AISummaries::locate(ludrel::AgentID agent) {
    const auto summarizer = ludrel::AgentSummarizer::of(agent);
    if (!summarizer || agentPaths_.contains(summarizer->binary)) return;
    const std::string binary = summarizer->binary;
    agentPaths_[binary] = "";
    Q_EMIT changed();
    QPointer<AISummaries> self(this);
    Scheduler* scheduler = services_.scheduler;
    auto find = services_.find;
    scheduler->backgroundLow([self, scheduler, find, binary] {
        const std::string path = find(binary).value_or("");
        scheduler->post([self, binary, path] {
            if (!self || self->agentPaths_[binary] == path) return;
            self->agentPaths_[binary] = path;
            Q_EMIT self->changed();
        });
    });
}

bool AISummaries::agentAvailable(ludrel::AgentID agent) const {
    const auto summarizer = ludrel::AgentSummarizer::of(agent);
    if (!summarizer) return false;
    const auto it = agentPaths_.find(summarizer->binary);
    return it != agentPaths_.end() && !it->second.empty();
}

// The name under which the user's consent to an engine is stored. The on-device engine has none
// and needs no consent; claude has one for all agents, while the agent engine has one per agent.
std::optional<std::string> AISummaries::consentKey(Engine engine, ludrel::AgentID agent) {
    switch (engine) {
    case Engine::onDevice: return std::nullopt;
    case Engine::claude: return std::string("claude");
    case Engine::agent: return "agent:" + std::string(ludrel::rawValue(agent));
    }
    return std::nullopt;
}

bool AISummaries::confirmed(Engine engine, ludrel::AgentID agent) const { return confirmedIn(services_.prefs, engine, agent); }

// Without preferences, an engine that needs consent counts as not confirmed. For claude, the
// separate aiSummaryConfirmed() setting is enough as well.
bool AISummaries::confirmedIn(const Preferences* prefs, Engine engine, ludrel::AgentID agent) {
    const auto key = consentKey(engine, agent);
    if (!key) return true;
    if (!prefs) return false;
    if (engine == Engine::claude && prefs->aiSummaryConfirmed()) return true;
    return prefs->aiConfirmedEngines().contains(*key);
}

void AISummaries::confirm(Engine engine, ludrel::AgentID agent) {
    const auto key = consentKey(engine, agent);
    if (!key || !services_.prefs) return;
    auto set = services_.prefs->aiConfirmedEngines();
    if (!set.insert(*key).second) return;
    services_.prefs->setAiConfirmedEngines(set);
}

// Picks an engine from what is available now. A preference for "onDevice" holds even when the
// session does not fit, and falls back to the agent, then claude. Otherwise an available preferred
// engine wins, then on-device if the session fits, the agent, claude, and last on-device despite
// the size. Example: "claude" preferred but not found, session fits, model available: on-device.
std::optional<AISummaries::Engine> AISummaries::engine(const std::optional<std::string>& preferred, bool fitsOnDevice,
                                                       ludrel::AgentID agent) const {
    const bool d = !onDeviceStatus();
    const bool c = claudePath_ && !claudePath_->empty();
    const bool a = agentAvailable(agent);
    if (preferred == "onDevice") {
        if (d) return Engine::onDevice;
        if (a) return Engine::agent;
        if (c) return Engine::claude;
        return std::nullopt;
    }
    if (preferred == "claude" && c) return Engine::claude;
    if (preferred == "agent" && a) return Engine::agent;
    if (d && fitsOnDevice) return Engine::onDevice;
    if (a) return Engine::agent;
    if (c) return Engine::claude;
    if (d) return Engine::onDevice;
    return std::nullopt;
}

bool AISummaries::usable(Engine engine, ludrel::AgentID agent) const {
    switch (engine) {
        case Engine::onDevice: return !onDeviceStatus();
        case Engine::claude: return claudePath_ && !claudePath_->empty();
        case Engine::agent: return agentAvailable(agent);
    }
    return false;
}

// Starts a quiet on-device run for a session that is neither running nor waiting. A first summary
// needs a digest that fits and no preference for another engine; an existing one is renewed only
// if it is stale and was made on-device, so a brief from claude or an agent is not replaced.
void AISummaries::autoUpdate(const SessionSummary& session, const ludrel::Transcript& transcript,
                             const SessionDigest& digest, ludrel::LiveState live, bool enabled) {
    const std::string& id = session.id();
    // The failure key includes the state key: after a failed automatic run the same state is not
    // tried again, but a changed session is.
    if (services_.scripted || running_.contains(id) || failedAuto_.contains(id + digest.stateKey) || dismissed_.contains(id))
        return;
    if (!enabled || onDeviceStatus()) return;
    if (live == ludrel::LiveState::running || live == ludrel::LiveState::waiting) return;
    if (digest.turnCount < 1) return;
    const auto it = entries_.find(id);
    if (it == entries_.end()) {
        const auto preferred = services_.prefs ? services_.prefs->aiSummaryEngine() : std::nullopt;
        if (!digest.fitsOnDevice || (preferred && *preferred != "onDevice")) return;
    } else if (it->second.engine != Engine::onDevice || !isStale(session, &digest)) {
        return;
    }
    summarize(session, transcript, digest, Engine::onDevice, true);
}

void AISummaries::summarize(const SessionSummary& session, const ludrel::Transcript& transcript,
                            const SessionDigest& digest, Engine engine, bool automatic) {
    const std::string id = session.id();
    if (running_.contains(id)) return;
    if (services_.scripted) {
        if (errors_[id] != scriptedMessage) {
            errors_[id] = scriptedMessage;
            Q_EMIT changed();
        }
        return;
    }
    if (!usable(engine, session.agent())) return;
    // Marked before the work is queued, so a second request for this session returns early until
    // apply() clears the mark.
    running_.insert(id);
    errors_.erase(id);
    droppedRuns_.erase(id);
    Q_EMIT changed();

    const std::string agentName = ludrel::defaultDescriptor(session.agent()).name;
    const std::string work = workDir();
    const auto previousIt = entries_.find(id);
    const std::optional<Entry> previous =
        previousIt == entries_.end() ? std::nullopt : std::optional<Entry>(previousIt->second);
    const std::string claude = claudePath_.value_or("");
    const auto summarizer = ludrel::AgentSummarizer::of(session.agent());
    const std::string agentPath = summarizer ? agentPaths_[summarizer->binary] : std::string();
    const int64_t messages = session.messageCount;
    auto runClaude = services_.runClaude;
    auto runAgent = services_.runAgent;
    ludrel::LocalModel* model = services_.model;
    // Stretch notes are only the on-device engine's, and reused only by it.
    const std::vector<ludrel::StretchNote> cached =
        previous && previous->engine == Engine::onDevice && previous->stretches ? *previous->stretches
                                                                               : std::vector<ludrel::StretchNote>();
    Scheduler* scheduler = services_.scheduler;
    QPointer<AISummaries> self(this);

    // The by-value capture copies session, transcript and digest, although they came in as
    // references, so the caller's objects may go away during the run. The scheduler and the model
    // are captured as plain pointers and must outlive it.
    auto work_ = [=]() {
        // The request: an update of the previous brief when it covers part of the session.
        const bool update = previous && previous->brief && previous->turns && *previous->turns >= 1 &&
                            *previous->turns < digest.turnCount;
        auto request = [&](int64_t limit) {
            return update ? Prompts::briefUpdatePrompt(*previous->brief, *previous->turns, session, transcript, digest,
                                                       agentName, limit)
                          : Prompts::briefPrompt(session, transcript, digest, agentName, limit);
        };
        const int64_t limit = update ? Prompts::updateLimit : Prompts::briefLimit;
        Outcome outcome;
        if (engine == Engine::onDevice) {
            auto progress = [scheduler, self, id](int done, int total) {
                scheduler->post([self, id, done, total] {
                    if (!self) return;
                    self->progress_[id] = {done, total};
                    Q_EMIT self->changed();
                });
            };
            // This engine gets the transcript itself instead of the request above; what it reuses
            // from an earlier run is the cached stretch notes.
            auto r = ludrel::OnDeviceEngine::run(*model, session, transcript, digest, agentName, cached, progress);
            if (auto* answer = std::get_if<ludrel::OnDeviceEngine::Result>(&r)) {
                outcome.brief = std::move(answer->brief);
                outcome.model = answer->model;
                outcome.stretches = std::move(answer->stretches);
            } else {
                outcome.error = std::get<ludrel::SummaryRunError>(r).message;
            }
        } else if (engine == Engine::claude) {
            auto r = runClaude(claude, request(limit), work, agentName);
            if (auto* answer = std::get_if<Engines::ClaudeAnswer>(&r)) {
                // An answer that cannot be read as a brief is kept whole as the brief's text
                // rather than reported as an error.
                outcome.brief = ludrel::AIBrief::fromAnswer(answer->text).value_or(ludrel::AIBrief{answer->text, {}, ""});
                outcome.model = answer->model;
            } else {
                outcome.error = std::get<ludrel::SummaryRunError>(r).message;
            }
        } else {
            const std::string body =
                Engines::fitBody(request, limit, Prompts::briefInstructions(agentName));
            // The summarizer has a value here, because usable() refuses the agent engine without
            // one.
            auto r = runAgent(*summarizer, agentPath, body, work, agentName);
            if (auto* answer = std::get_if<Engines::AgentAnswer>(&r)) {
                if (answer->exitNote) qWarning("AI summary: %s", answer->exitNote->c_str());
                outcome.brief = answer->brief;
                outcome.model = agentName;
            } else {
                outcome.error = std::get<ludrel::SummaryRunError>(r).message;
            }
        }
        // State key, turns and messages are those from the start of the run, so a session that
        // grew meanwhile shows up as stale and its next update begins at the right turn.
        scheduler->post([self, id, stateKey = digest.stateKey, turns = digest.turnCount, messages, engine, automatic,
                         outcome = std::move(outcome)]() mutable {
            if (self) self->apply(id, Run{stateKey, turns, messages, engine, automatic}, std::move(outcome));
        });
    };
    if (automatic) scheduler->backgroundLow(std::move(work_));
    else scheduler->background(std::move(work_));
}

// Ends a run: clears its marks, then stores the brief or records the failure. A failed automatic
// run is only remembered so that it is not repeated; a requested one leaves its error for display.
void AISummaries::apply(const std::string& id, const Run& run, Outcome outcome) {
    running_.erase(id);
    progress_.erase(id);
    // Taking the mark out here keeps it from affecting the session's next run.
    const bool dropped = droppedRuns_.erase(id) > 0;
    if (!outcome.brief) {
        if (run.automatic) failedAuto_.insert(id + run.stateKey);
        else errors_[id] = outcome.error;
    } else if (!dropped) {
        Entry e;
        e.text = outcome.brief->plain();
        e.brief = std::move(outcome.brief);
        e.engine = run.engine;
        e.model = std::move(outcome.model);
        e.at = std::floor(services_.scheduler->now());
        e.messages = run.messages;
        e.stateKey = run.stateKey;
        e.turns = run.turns;
        e.stretches = std::move(outcome.stretches);
        entries_[id] = std::move(e);
        save();
    }
    Q_EMIT changed();
}

}  // namespace corvane

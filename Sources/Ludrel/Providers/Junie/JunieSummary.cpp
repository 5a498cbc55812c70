// JunieStore's summaries: a command-line session from its event log and index row, and an IDE task
// chain from its chain file.

#include <algorithm>
#include <system_error>

#include "Ludrel/Providers/Junie/JunieStore.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Util/FS.h"

namespace ludrel::JunieStore {

namespace {

// A missing time means unknown, not zero: with one side absent the other is returned, and with
// both absent the result stays empty.
std::optional<double> earliest(std::optional<double> a, std::optional<double> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

std::optional<double> latest(std::optional<double> a, std::optional<double> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

}  // namespace

// Replays the log's events through the builder for the common figures, then overrides what the log
// or the index row knows better. The row is optional, so each use of it is guarded and the log
// alone can make a session.
std::optional<SessionSummary> cliSummary(const std::string& events, const std::string& sessionID,
                                         const std::optional<IndexRow>& row) {
    Parsed log;
    try {
        log = parse(events);
    } catch (const std::system_error&) {
        // A log that fails to read with a system error gives no session; other exceptions pass on
        // to the caller.
        return std::nullopt;
    }
    const bool conversation = std::any_of(log.events.begin(), log.events.end(), [](const TesselEvent& e) {
        return e.kind == TesselEvent::Kind::user || e.kind == TesselEvent::Kind::assistant;
    });
    // A log whose only usage is a recorded cost is still a session the user paid for.
    if (!conversation && !log.title && log.usage.total().isZero() && !log.usage.hasRecordedCost()) return std::nullopt;

    SessionSummary s(AgentID::junie, sessionID, StorageRef::file(events));
    TesselSummaryBuilder builder;
    for (const TesselEvent& e : log.events) builder.ingest(e);
    builder.apply(s);
    // When the log counted requests, its own tally replaces what the builder applied. With none
    // counted, the builder's models and tokens stand and only the cost is cleared.
    if (log.usage.requests() > 0) {
        s.models = log.usage.models();
        s.tokens = log.usage.total();
        s.requests = log.usage.requests();
        s.usage = log.usage.buckets();
        s.recordedCost = log.usage.hasRecordedCost() ? std::optional<double>(log.usage.recordedCost()) : std::nullopt;
    } else {
        s.recordedCost.reset();
    }
    s.source = "CLI";
    s.generatedTitle = log.title;
    if (!s.generatedTitle && row) s.generatedTitle = row->taskName;
    // Only an absolute project path is accepted. A relative or missing one also clears any folder
    // that apply() may have set.
    if (row && row->projectDir && row->projectDir->starts_with('/'))
        s.cwd = OpenCodeFormat::standardize(*row->projectDir);
    else
        s.cwd.reset();
    const std::optional<FileFingerprint> fp = FileFingerprint::of(events);
    // The log and the row can each widen the span: a first event at 100 and a row created at 90
    // give 90. The file's modification time is used only when neither has a creation time.
    s.createdAt = earliest(log.firstTs, row ? row->created : std::nullopt);
    if (!s.createdAt && fp) s.createdAt = fp->mtime();
    s.updatedAt = latest(log.lastTs, row ? row->updated : std::nullopt);
    if (!s.updatedAt) s.updatedAt = s.createdAt;
    s.activeMs = builder.activity.totalActiveMs(s.spanMs());
    s.sizeBytes = fp ? fp->size : 0;
    s.toolErrorCount = log.failures;
    if (row && row->status) s.extras["Status"] = *row->status;
    builder.corpus.add(s.generatedTitle);
    if (s.cwd) builder.corpus.add(std::string_view(*s.cwd));
    builder.corpus.add(sessionID);
    s.searchText = builder.corpus.text();
    s.resolveTitle();
    return s;
}

// Needs a readable chain with at least one user prompt or a name; otherwise there is nothing to
// list. The folder comes from the caller and is taken as it is.
std::optional<SessionSummary> ideSummary(const std::string& chainPath, const std::optional<std::string>& cwd) {
    std::optional<Chain> c = chain(chainPath);
    if (!c) return std::nullopt;
    const std::vector<TesselEvent> events = chainEvents(*c);
    const bool prompt = std::any_of(events.begin(), events.end(),
                                    [](const TesselEvent& e) { return e.kind == TesselEvent::Kind::user; });
    if (!prompt && !c->name) return std::nullopt;

    SessionSummary s(AgentID::junie, c->id, StorageRef::file(chainPath));
    TesselSummaryBuilder builder;
    for (const TesselEvent& e : events) builder.ingest(e);
    builder.apply(s);
    // These four are reset after apply(), so nothing the builder derived from the chain's events
    // shows up as model use or cost.
    s.models = {};
    s.requests = 0;
    s.usage.clear();
    s.recordedCost.reset();
    s.source = "IDE";
    s.cwd = cwd;
    s.generatedTitle = c->name;
    s.createdAt = c->created;
    // Without a time on the chain, the earliest task stands in: tasks created at 50 and 40 give
    // 40. Tasks without a time change nothing.
    if (!s.createdAt)
        for (const Task& t : c->tasks) s.createdAt = earliest(s.createdAt, t.created);
    std::optional<double> end;
    if (const std::optional<FileFingerprint> fp = FileFingerprint::of(chainPath)) end = fp->mtime();
    // The end is the later of the file's modification time and the newest task: 200 with tasks at
    // 150 and 210 gives 210.
    for (const Task& t : c->tasks) end = latest(end, t.created);
    s.updatedAt = end ? end : s.createdAt;
    s.activeMs = 0;
    s.sizeBytes = 0;
    // An absent state equals none of these words, so both flags are then false.
    s.pendingToolCall = c->state == "Running";
    s.endedOnAssistant = c->state == "Done" || c->state == "Finished";
    if (c->state) s.extras["Status"] = *c->state;
    s.extras["Content"] = "IDE task prompts only (event logs not read)";
    builder.corpus.add(c->name);
    builder.corpus.add(cwd);
    builder.corpus.add(c->id);
    s.searchText = builder.corpus.text();
    s.resolveTitle();
    return s;
}

}  // namespace ludrel::JunieStore

// GooseStore's summaries: the build step of the database scan and the rule that makes one summary
// from a session row, its messages and its ledger (the older logs use the rule too).

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_set>

#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Goose/GooseStore.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::GooseStore {

namespace {

// A gap longer than this between agent events ends a turn.
constexpr double turnGap = 600;

// Turns stored session rows into summaries. build reads the session, message and ledger rows over
// the one connection, then pool workers flatten each session's messages and hand them to summary.
// summary collects the failed tool ids, walks the messages in order to feed a SessionTally with
// prompts, tool calls and turn spans, picks one usage source, and copies the tallies and row
// fields into the result. The database reads finish before the workers start, and each worker
// writes only its own slots of a presized vector.
bool isEditor(std::string_view tool) { return tool == "text_editor" || tool == "str_replace_editor"; }

// Any other command, including the empty one summary passes when none was recorded, counts as not
// writing.
bool editorWrites(std::string_view command) {
    return command == "write" || command == "create" || command == "str_replace" || command == "insert";
}

bool isProgrammaticType(std::string_view type) {
    return type == "sub_agent" || type == "scheduled" || type == "hidden" || type == "gateway";
}

// Zero, negative, NaN and infinite costs become absent, so usage is added without a cost figure.
std::optional<double> positiveCost(std::optional<double> cost) {
    if (cost && std::isfinite(*cost) && *cost > 0) return cost;
    return std::nullopt;
}

// floor, not truncation, keeps times before 1970 in the right second: -0.5 gives
// 1969-12-31T23:59:59Z. gmtime_r fills a local struct, which matters because summary runs on
// several threads at once.
std::string isoSeconds(double t) {
    const time_t secs = static_cast<time_t>(std::floor(t));
    struct tm tm {};
    gmtime_r(&secs, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The turns of one session: from a prompt, or the first agent event after a long gap, to the last
// agent event before the next prompt or gap.
struct Turns {
    // Refers to the tally's own accumulator, so the tally must outlive this object and the last
    // turn must be closed before the tally is applied.
    ActivityAccumulator& activity;
    std::optional<double> start;
    std::optional<double> last;

    // A turn whose last event is not later than its start adds no span. Both ends are cleared
    // either way, so closing again does nothing.
    void close() {
        if (start && last && *last > *start) activity.addSpan(*start, *last);
        start.reset();
        last.reset();
    }
    // Undated events are ignored. With a start at 0 and events at 100, 650 and 1300, the gap of
    // 550 continues the turn, while the gap of 650 closes the span 0 to 650 and opens a new turn
    // at 1300. A gap of exactly 600 still continues it.
    void agentEvent(std::optional<double> t) {
        if (!t) return;
        if (last && *t - *last > turnGap) {
            close();
            start = t;
        }
        if (!start) start = t;
        last = t;
    }
};

}  // namespace

// The transparent comparator lets summary look up a string_view without building a string.
const std::set<std::string, std::less<>>& writeTools() {
    static const std::set<std::string, std::less<>> tools = {"write", "edit", "text_editor", "str_replace_editor"};
    return tools;
}

// "developer__text_editor" gives "text_editor". The result is a view into the argument, so it is
// valid only as long as that string is.
std::string_view shortName(std::string_view name) {
    const size_t at = name.rfind("__");
    return at == std::string_view::npos ? name : name.substr(at + 2);
}

std::optional<SessionSummary> summary(const Session& session, const std::vector<Message>& messages,
                                      const std::optional<std::vector<LedgerRow>>& ledger, const StorageRef& storage,
                                      int64_t sizeBytes) {
    if (messages.empty() && !session.name && !session.description) return std::nullopt;

    // Gathered in a pass of its own because a response comes after its request: when the main loop
    // meets a write request, it must already know whether the call failed.
    std::unordered_set<std::string> failed;
    for (const Message& m : messages)
        for (const Item& i : m.items)
            if (i.type == "toolResponse" && i.failed && i.toolID) failed.insert(*i.toolID);

    SessionTally tally;
    Turns turns{tally.activity, {}, {}};
    std::set<std::string> pending;
    std::vector<std::string> written;
    // Stands for "no time yet": any real message time beats it, and if it survives the loop the
    // update time falls back to the creation time.
    constexpr double distantPast = -1e300;
    double latest = session.updated.value_or(distantPast);
    int64_t size = sizeBytes;
    bool endedOnAssistant = false;

    for (const Message& m : messages) {
        // Counted before any of the skips below, so hidden messages and tool responses add to the
        // size too.
        size = saturatingAdd(size, m.bytes);
        if (m.created && *m.created > latest) latest = *m.created;
        if (m.role == "user") {
            bool responses = false;
            for (const Item& i : m.items) {
                if (i.type != "toolResponse") continue;
                // One tool response makes the whole user message an agent event: it extends the
                // turn and is never taken as a prompt, even with text beside it.
                responses = true;
                if (i.toolID) pending.erase(*i.toolID);
                if (i.failed) tally.noteToolError();
            }
            if (responses) {
                turns.agentEvent(m.created);
                continue;
            }
            if (!m.visible) continue;
            std::string text;
            // Tracks whether a text element was seen rather than whether text is empty, so an
            // empty first element still gets its separator: "" and "b" give "\nb".
            bool any = false;
            int64_t images = 0;
            for (const Item& i : m.items) {
                if (i.type == "text" && i.text) {
                    if (any) text += '\n';
                    text += *i.text;
                    any = true;
                } else if (i.type == "image") {
                    ++images;
                }
            }
            // A message with an image counts as a prompt even when its text is empty or filtered
            // out.
            if (!PromptFilter::isReal(text) && images == 0) continue;
            // Closing first ends the old turn at its last agent event, leaving out the wait for
            // the user. A prompt at 100, a reply at 130 and a prompt at 400 give the span 100 to
            // 130.
            turns.close();
            tally.notePrompt(text, m.created);
            turns.start = m.created;
            turns.last = m.created;
            endedOnAssistant = false;
        } else if (m.role == "assistant") {
            tally.noteMessage();
            turns.agentEvent(m.created);
            bool hasText = false;
            for (const Item& i : m.items) {
                if (i.type == "toolRequest") {
                    tally.noteTool(i.toolName.value_or("tool"));
                    if (i.toolID) pending.insert(*i.toolID);
                    const std::string_view tool = i.toolName ? shortName(*i.toolName) : std::string_view();
                    if (!writeTools().count(tool)) continue;
                    // Editor tools also have commands that change nothing, so the tool name alone
                    // does not prove a write.
                    if (isEditor(tool) && !editorWrites(i.editorCommand.value_or(""))) continue;
                    if (i.path && !(i.toolID && failed.count(*i.toolID))) written.push_back(*i.path);
                } else if (i.type == "text" && i.text && !TextClean::trim(*i.text).empty()) {
                    hasText = true;
                }
            }
            // pending spans the whole session, so a request left open by an earlier message also
            // keeps this false. Later tool responses do not set it; only another assistant message
            // with text can.
            endedOnAssistant = hasText && pending.empty();
        }
    }
    turns.close();

    // Just one source is used, in the order ledger, messages, running totals, since adding them
    // together would count the same tokens more than once.
    const bool ledgerRows = ledger && !ledger->empty();
    const bool messageUsage =
        std::any_of(messages.begin(), messages.end(), [](const Message& m) { return m.usage.has_value(); });
    if (ledgerRows) {
        // A row without a model or time borrows the session's model or update time.
        for (const LedgerRow& row : *ledger)
            tally.usage.add(row.tokens, row.model ? row.model : session.model, row.at ? row.at : session.updated,
                            positiveCost(row.cost));
    } else if (messageUsage) {
        for (const Message& m : messages) {
            if (m.role != "assistant") continue;
            const std::optional<std::string>& model = m.model ? m.model : session.model;
            if (m.usage) tally.usage.add(*m.usage, model, m.created, positiveCost(m.cost));
            else tally.usage.noteModel(model);
        }
    } else if (session.accumulated && !session.accumulated->isZero()) {
        // The running totals have no breakdown by time, so they go in as one entry at the
        // session's last known time.
        tally.usage.add(*session.accumulated, session.model, session.updated ? session.updated : session.created,
                        positiveCost(session.accumulatedCost));
    }

    for (const std::string& path : written) {
        tally.noteFile(OpenCodeFormat::resolve(path, session.workingDir));
    }

    SessionSummary s(AgentID::goose, session.id, storage);
    if (session.userSetName) s.customTitle = session.name;
    else if (session.name) s.generatedTitle = session.name;
    else if (session.description) s.generatedTitle = session.description;
    else s.generatedTitle = session.recipeTitle;
    s.cwd = session.workingDir;
    s.source = sourceLabel(session);
    s.isProgrammatic = session.parentID || isProgrammaticType(session.type) || session.scheduleID;
    s.parentID = session.parentID;
    s.createdAt = session.created;
    if (!s.createdAt && !messages.empty()) s.createdAt = messages.front().created;
    s.updatedAt = latest > distantPast ? std::optional<double>(latest) : s.createdAt;
    tally.apply(s);
    // Must follow apply, which fills in the tallied models; the session's model is listed with a
    // count of 0 only when there were none.
    if (s.models.empty() && session.model) s.models[*session.model] = 0;
    s.sizeBytes = size;
    s.pendingToolCall = !pending.empty();
    s.endedOnAssistant = endedOnAssistant;
    if (session.provider) s.extras["Provider"] = *session.provider;
    if (session.type != "user") s.extras["Session type"] = session.type;
    if (session.archived) s.extras["Archived"] = isoSeconds(*session.archived);
    if (session.recipeTitle) s.extras["Recipe"] = *session.recipeTitle;

    tally.corpus.add(session.name);
    tally.corpus.add(session.description);
    tally.corpus.add(session.workingDir);
    tally.corpus.add(session.id);
    // Taken only after the fields above are added, or they would be missing from the search text.
    s.searchText = tally.corpus.text();
    s.resolveTitle();
    return s;
}

std::map<std::string, SessionSummary> build(SQLiteDB& db, const std::string& dbPath,
                                            const std::vector<SQLiteSessionScan::Listed>& listed) {
    std::vector<std::string> ids;
    ids.reserve(listed.size());
    for (const auto& l : listed) ids.push_back(l.id);
    const std::map<std::string, Session> sessions = loadSessions(db, ids);

    // The connection reads the rows as stored; parsing them and building the summaries, most of the
    // work, is spread over the worker pool, one session at a time.
    const std::set<std::string> cols = db.columns("messages");
    const bool hasLedger = db.tableExists("usage_ledger");
    std::map<std::string, std::vector<StoredMessage>> stored;
    std::map<std::string, std::vector<LedgerRow>> ledgers;
    SQLiteSessionScan::chunked(ids, chunkSize, [&](const std::vector<std::string>& chunk, const std::string& marks) {
        // No columns means there is no "messages" table; sessions are then summarized from their
        // row alone. Rows arrive ordered by session, time and id, so appending keeps the order
        // summary relies on.
        if (!cols.empty())
            readMessages(db, cols, "m.session_id IN (" + marks + ")", SQLiteSessionScan::params(chunk),
                         [&](const std::string& sid, StoredMessage&& m) { stored[sid].push_back(std::move(m)); });
        if (hasLedger) loadLedger(db, chunk, marks, ledgers);
    });

    // Points into sessions, which stays unchanged until the function returns.
    std::vector<const Session*> rows;
    for (const std::string& id : ids)
        if (auto row = sessions.find(id); row != sessions.end()) rows.push_back(&row->second);
    // One slot per row lets workers store results without a lock; the maps they share are only
    // read.
    std::vector<std::optional<SessionSummary>> built(rows.size());
    const size_t chunks = std::min<size_t>(rows.size(), 32);
    WorkerPool::forEachChunk(chunks, [&](size_t chunk) {
        static const std::vector<StoredMessage> none;
        // Multiplying before dividing spreads the remainder and leaves no gaps: with 100 rows in
        // 32 chunks, chunk 0 takes rows 0 to 2, chunk 7 rows 21 to 24 and chunk 31 rows 96 to 99.
        for (size_t i = chunk * rows.size() / chunks; i < (chunk + 1) * rows.size() / chunks; ++i) {
            const Session& session = *rows[i];
            auto found = stored.find(session.id);
            const std::vector<StoredMessage>& raw = found == stored.end() ? none : found->second;
            std::vector<Message> messages;
            messages.reserve(raw.size());
            for (const StoredMessage& m : raw) messages.push_back(flatten(m));
            std::optional<std::vector<LedgerRow>> ledger;
            if (auto led = ledgers.find(session.id); led != ledgers.end()) ledger = led->second;
            StorageRef storage;
            storage.kind = StorageRef::Kind::sqliteRow;
            storage.path = dbPath;
            storage.key = session.id;
            // The starting size is 0, so the session's size is the sum of its messages' stored
            // bytes.
            built[i] = summary(session, messages, ledger, storage, 0);
        }
    });

    std::map<std::string, SessionSummary> out;
    for (size_t i = 0; i < rows.size(); ++i)
        if (built[i]) out.emplace(rows[i]->id, std::move(*built[i]));
    return out;
}

}  // namespace ludrel::GooseStore

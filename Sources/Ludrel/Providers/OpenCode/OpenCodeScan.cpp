// The incremental scan of an OpenCode database: change stamps, batch builds and the resume record
// of large old-layout sessions.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/OpenCode/OpenCodeDB.h"
#include "Ludrel/Providers/OpenCode/OpenCodeSummaryBuilder.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::OpenCodeDB {

namespace {

std::string stampPart(const SQLiteDB::Row& row, int col) { return std::to_string(row.int_(col).value_or(0)); }

// A table's rows of one session: how many, and the newest update time (0 for none).
std::pair<int64_t, int64_t> rowStats(SQLiteDB& db, const std::string& table, const std::string& sessionID) {
    std::pair<int64_t, int64_t> out{0, 0};
    db.each("SELECT COUNT(*), COALESCE(MAX(time_updated), 0) FROM " + table + " WHERE session_id = ?", {sessionID},
            [&](const SQLiteDB::Row& row) { out = {row.int_(0).value_or(0), row.int_(1).value_or(0)}; });
    return out;
}

// Replaces the row of the same id in place, or appends a new one.
template <class Record>
void upsert(std::vector<Record>& rows, std::unordered_map<std::string, size_t>& at, Record&& row) {
    if (auto it = at.find(row.id); it != at.end()) {
        rows[it->second] = std::move(row);
        return;
    }
    at[row.id] = rows.size();
    rows.push_back(std::move(row));
}

int64_t maxUpdated(const auto& rows) {
    int64_t m = 0;
    for (const auto& r : rows) m = std::max(m, r.updatedMs.value_or(0));
    return m;
}

StorageRef storageFor(const std::string& dbPath, const std::string& id, bool v2) {
    StorageRef s;
    s.kind = StorageRef::Kind::sqliteRow;
    s.path = dbPath;
    s.key = id;
    if (v2) s.related = {"session_v2"};
    return s;
}

}  // namespace

// ---------------------------------------------------------------- listing

std::vector<SQLiteSessionScan::Listed> list(SQLiteDB& db) {
    const Schema schema(db);
    std::vector<SQLiteSessionScan::Listed> out;
    const std::string seq =
        schema.hasEvents ? "COALESCE((SELECT seq FROM event_sequence WHERE aggregate_id = s.id), -1)" : "-1";
    // A session with an event sequence bumps it at every change of its rows, so its own row says
    // enough. Only a session without one pays for its rows' count and newest update time, which read
    // every row (a merged build checks both itself).
    auto rows = [](const char* table) {
        return std::string("CASE WHEN q.seq < 0 THEN (SELECT COUNT(*) FROM ") + table +
               " WHERE session_id = q.id) ELSE 0 END, CASE WHEN q.seq < 0 THEN (SELECT COALESCE(MAX(time_updated), 0) "
               "FROM " + table + " WHERE session_id = q.id) ELSE 0 END";
    };
    if (schema.v1 && schema.hasMessage) {
        // Fields: session update time, sequence, message count, part count, newest message, newest part.
        const std::string sql = "SELECT q.id, q.updated, q.seq, " + rows("message") + ", " +
                                (schema.hasPart ? rows("part") : "0, 0") +
                                "\nFROM (SELECT s.id AS id, s.time_updated AS updated, " + seq +
                                " AS seq FROM session s WHERE 1" + schema.v1Filter + ") q";
        db.each(sql, SQLiteSessionScan::params(schema.v1FilterParams), [&](const SQLiteDB::Row& row) {
            auto id = row.string(0);
            if (!id) return;
            std::string stamp = "v1";
            for (int c : {1, 2, 3, 5, 4, 6}) stamp += "|" + stampPart(row, c);
            out.push_back({std::move(*id), std::move(stamp)});
        });
    }
    if (schema.v2) {
        const std::string sql = "SELECT q.id, q.updated, q.idle, q.seq, " + rows("session_message") +
                                "\nFROM (SELECT s.id AS id, s.time_updated AS updated, " +
                                (schema.v2Cols.count("time_idle") ? "COALESCE(s.time_idle, 0)" : "0") + " AS idle, " +
                                seq + " AS seq FROM session_v2 s) q";
        db.each(sql, {}, [&](const SQLiteDB::Row& row) {
            auto id = row.string(0);
            if (!id) return;
            std::string stamp = "v2";
            for (int c = 1; c <= 5; ++c) stamp += "|" + stampPart(row, c);
            out.push_back({std::move(*id), std::move(stamp)});
        });
    }
    return out;
}

// ---------------------------------------------------------------- resume record

const std::set<std::string>& Resume::summaryPartTypes() {
    static const std::set<std::string> types = {"tool", "text", "patch", "file", "compaction"};
    return types;
}

Resume::Resume(std::vector<OCMessage> messages, std::vector<OCPart> parts, int64_t messageWatermark,
               int64_t partWatermark)
    : messages(std::move(messages)),
      parts(std::move(parts)),
      messageWatermark(messageWatermark),
      partWatermark(partWatermark) {
    for (const OCPart& p : this->parts) partBytes.emplace(p.id, p.bytes);
}

void Resume::compactForStorage() {
    std::set<std::string> assistants;
    // Messages whose usage the summary takes from their one step: no tokens or no cost of their own.
    std::set<std::string> usageFromStep;
    for (const OCMessage& m : messages) {
        if (m.role != "assistant") continue;
        assistants.insert(m.id);
        if (!m.tokens || m.tokens->isZero() || !m.cost) usageFromStep.insert(m.id);
    }
    std::unordered_map<std::string, int> steps;
    for (const OCPart& p : parts)
        if (p.type == "step-finish") ++steps[p.messageID];
    std::vector<OCPart> kept;
    for (OCPart& p : parts) {
        const bool keep = summaryPartTypes().count(p.type) ||
                          (p.type == "step-finish" && (steps[p.messageID] > 1 || usageFromStep.count(p.messageID)));
        if (!keep) {
            droppedLatestMs = std::max(droppedLatestMs, p.updatedMs.value_or(0));
            continue;
        }
        if (p.type == "text" && assistants.count(p.messageID)) {
            if (p.text && !TextClean::trim(*p.text).empty()) p.text = "\xc2\xb7";
            else p.text.reset();
        }
        kept.push_back(std::move(p));
    }
    parts = std::move(kept);
}

int64_t Resume::droppedBytes() const {
    std::set<std::string_view> keptIDs;
    for (const OCPart& p : parts) keptIDs.insert(p.id);
    int64_t sum = 0;
    for (const auto& [id, bytes] : partBytes)
        if (!keptIDs.count(id)) sum = saturatingAdd(sum, bytes);
    return sum;
}

void Resume::fields(Archive& ar) {
    ar("messages", messages);
    ar("parts", parts);
    ar("partBytes", partBytes);
    ar("droppedLatestMs", droppedLatestMs);
    ar("messageWatermark", messageWatermark);
    ar("partWatermark", partWatermark);
}

bool mergeUpdates(SQLiteDB& db, const Schema& schema, const std::string& sessionID, Resume& state) {
    // The replies whose one step compaction may have dropped: usage of their own and no step kept.
    std::unordered_set<std::string> stepless;
    for (const OCMessage& m : state.messages)
        if (m.role == "assistant" && m.tokens && !m.tokens->isZero() && m.cost) stepless.insert(m.id);
    for (const OCPart& p : state.parts)
        if (p.type == "step-finish") stepless.erase(p.messageID);
    std::unordered_map<std::string, size_t> messageAt;
    for (size_t i = 0; i < state.messages.size(); ++i) messageAt[state.messages[i].id] = i;
    for (auto& [_, m] : messages(db, "session_id = ? AND time_updated >= ?\nORDER BY session_id, time_created, id",
                                 {sessionID, saturatingSub(state.messageWatermark, Resume::overlapMs)})) {
        state.messageWatermark = std::max(state.messageWatermark, m.updatedMs.value_or(0));
        upsert(state.messages, messageAt, std::move(m));
    }
    std::stable_sort(state.messages.begin(), state.messages.end(), messageOrder);
    if (!schema.hasPart) return true;
    bool usable = true;
    std::unordered_map<std::string, size_t> partAt;
    for (size_t i = 0; i < state.parts.size(); ++i) partAt[state.parts[i].id] = i;
    for (auto& [_, p] : parts(db, "session_id = ? AND time_updated >= ?\nORDER BY session_id, message_id, id",
                              {sessionID, saturatingSub(state.partWatermark, Resume::overlapMs)})) {
        if (p.type == "step-finish" && !state.partBytes.count(p.id) && stepless.count(p.messageID)) usable = false;
        state.partBytes[p.id] = p.bytes;
        state.partWatermark = std::max(state.partWatermark, p.updatedMs.value_or(0));
        upsert(state.parts, partAt, std::move(p));
    }
    return usable;
}

// ---------------------------------------------------------------- building

namespace {

using Batch = std::vector<const SQLiteSessionScan::Listed*>;

// The usage records of `messages` and `parts` that held no count. The rows a resume record kept
// were counted by the read that met them.
int64_t uncountedIn(const std::vector<OCMessage>& messages, const std::vector<OCPart>& parts) {
    return std::count_if(messages.begin(), messages.end(), [](const OCMessage& m) { return m.uncounted; }) +
           std::count_if(parts.begin(), parts.end(), [](const OCPart& p) { return p.uncounted; });
}

// A fork whose own rows lack the message its copy ends at learns from the session it copied where
// the copy ends: when that message was made there (its copies are the messages made up to then),
// and the replies made up to it, a reply of the fork the same as one of them (its model, counts and
// cost) being a copy whatever time its row was given.
void noteForkCopies(SQLiteDB& db, OCSession& fork, const std::vector<OCMessage>& messages) {
    if (!fork.forkOf || !fork.forkBoundary) return;
    if (std::any_of(messages.begin(), messages.end(), [&](const OCMessage& m) { return m.id == *fork.forkBoundary; }))
        return;
    const std::optional<int64_t> created = db.scalarInt(
        "SELECT time_created FROM session_message WHERE id = ? AND session_id = ?", {*fork.forkBoundary, *fork.forkOf});
    if (!created) return;
    if (*created > 0) fork.forkBoundaryTime = DateParse::epoch(*created);
    EntryCache cache;
    const std::vector<OCMessage> copied = OpenCodeRender::lightweight(loadV2Entries(db, *fork.forkOf, cache)).first;
    auto end = std::find_if(copied.begin(), copied.end(), [&](const OCMessage& m) { return m.id == *fork.forkBoundary; });
    if (end == copied.end()) return;
    if (fork.forkThrough) ++end;
    std::vector<const OCMessage*> replies;
    for (auto m = copied.begin(); m != end; ++m)
        if (m->role == "assistant" && m->tokens) replies.push_back(&*m);
    for (const OCMessage& m : messages) {
        if (m.role != "assistant" || !m.tokens) continue;
        // Each of the replies copied once.
        auto same = std::find_if(replies.begin(), replies.end(), [&](const OCMessage* r) {
            return r && r->model == m.model && r->tokens == m.tokens && r->cost == m.cost;
        });
        if (same == replies.end()) continue;
        fork.copiedMessages.push_back(m.id);
        *same = nullptr;
    }
    std::sort(fork.copiedMessages.begin(), fork.copiedMessages.end());
}

// A session that names no parent, with replies older than itself: those another session of the
// database made before it holds the same (made at that moment, with the same model and counts) are
// a fork's copies. The session made first keeps them: an imported session, whose replies are all
// older than itself, and a fork of it both hold them, and they count once, in the import. Only
// such sessions (forks and imports, rarely more than a few) cost a query.
void noteCopiedMessages(SQLiteDB& db, OCSession& session, const std::vector<OCMessage>& rows) {
    if (session.forkOf || session.parentID || !session.created) return;
    std::vector<const OCMessage*> older;
    std::vector<int64_t> times;
    for (const OCMessage& m : rows)
        if (m.role == "assistant" && m.created && *m.created < *session.created) {
            older.push_back(&m);
            times.push_back(std::llround(*m.created * 1000));
        }
    if (older.empty()) return;
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    auto same = [](const OCMessage& a, const OCMessage& b) {
        return a.role == b.role && a.created == b.created && a.model == b.model && a.tokens == b.tokens &&
               a.cost == b.cost;
    };
    // Whether the other session was made before this one (the smaller id at the same moment). One
    // without a time never takes its replies for copies, so its replies are its own, and this
    // session's the copies.
    const int64_t made = std::llround(*session.created * 1000);
    std::map<std::string, bool> first;
    auto madeFirst = [&](const std::string& other) {
        auto [it, fresh] = first.try_emplace(other, true);
        if (fresh) {
            const std::optional<int64_t> created = db.scalarInt("SELECT time_created FROM session WHERE id = ?", {other});
            if (created && *created > 0) it->second = *created < made || (*created == made && other < session.id);
        }
        return it->second;
    };
    std::vector<std::string>& copied = session.copiedMessages;
    for (size_t from = 0; from < times.size(); from += 400) {
        const size_t to = std::min(times.size(), from + 400);
        SQLiteDB::Params params(times.begin() + from, times.begin() + to);
        params.push_back(session.id);
        std::string list(2 * (to - from) - 1, ',');
        for (size_t i = 0; i < list.size(); i += 2) list[i] = '?';
        for (const auto& [holder, other] : messages(db, "time_created IN (" + list + ") AND session_id <> ?", params))
            for (const OCMessage* m : older)
                if (same(*m, other) && madeFirst(holder)) copied.push_back(m->id);
    }
    std::sort(copied.begin(), copied.end());
    copied.erase(std::unique(copied.begin(), copied.end()), copied.end());
}

void buildBatch(SQLiteDB& db, const Schema& schema, const std::string& dbPath, const Batch& v1, const Batch& v2,
                const SQLiteSessionScan::Cache& previous, std::map<std::string, SQLiteSessionScan::Built>& out,
                int64_t& uncounted) {

    if (!v1.empty()) {
        std::vector<std::string> ids;
        for (const auto* e : v1) ids.push_back(e->id);
        std::map<std::string, OCSession> sessions = loadSessions(db, schema, "session", ids);
        std::map<std::string, Resume> states;
        std::vector<std::string> fullLoad;
        for (const auto* e : v1) {
            auto prev = previous.find(e->id);
            std::optional<Resume> state;
            if (prev != previous.end()) state = ResumeCodec::decode<Resume>(prev->second.resume);
            if (!state) {
                fullLoad.push_back(e->id);
                continue;
            }
            if (!mergeUpdates(db, schema, e->id, *state)) {
                fullLoad.push_back(e->id);
                continue;
            }
            // Accepted only when the tables agree with what the merge saw: the same numbers of rows,
            // and newest update times equal to the watermarks (a row moved back in time or a deleted
            // row shows as a difference and leads to a full load).
            const auto [messageCount, messageNewest] = rowStats(db, "message", e->id);
            const auto [partCount, partNewest] =
                schema.hasPart ? rowStats(db, "part", e->id) : std::pair<int64_t, int64_t>{0, 0};
            const bool agrees = messageCount == int64_t(state->messages.size()) &&
                                partCount == int64_t(state->partBytes.size()) &&
                                messageNewest == state->messageWatermark && partNewest == state->partWatermark;
            if (agrees) states.emplace(e->id, std::move(*state));
            else fullLoad.push_back(e->id);
        }
        std::map<std::string, std::vector<OCMessage>> messages;
        std::map<std::string, std::vector<OCPart>> parts;
        SQLiteSessionScan::chunked(fullLoad, 400, [&](const std::vector<std::string>& chunk, const std::string& ph) {
            const std::string condition = "session_id IN (" + ph + ")";
            for (auto& [sid, m] : OpenCodeDB::messages(db, condition + "\nORDER BY session_id, time_created, id",
                                                       SQLiteSessionScan::params(chunk)))
                messages[sid].push_back(std::move(m));
            if (schema.hasPart)
                for (auto& [sid, p] : OpenCodeDB::parts(db, condition + "\nORDER BY session_id, message_id, id",
                                                        SQLiteSessionScan::params(chunk)))
                    parts[sid].push_back(std::move(p));
        });
        for (const std::string& id : fullLoad) {
            std::vector<OCMessage>& ms = messages[id];
            std::vector<OCPart>& ps = parts[id];
            std::stable_sort(ms.begin(), ms.end(), messageOrder);
            const int64_t mw = maxUpdated(ms), pw = maxUpdated(ps);
            states.insert_or_assign(id, Resume(std::move(ms), std::move(ps), mw, pw));
        }
        for (const auto* e : v1) {
            auto session = sessions.find(e->id);
            auto state = states.find(e->id);
            if (session == sessions.end() || state == states.end()) continue;
            Resume& r = state->second;
            uncounted += uncountedIn(r.messages, r.parts);
            noteCopiedMessages(db, session->second, r.messages);
            std::optional<double> last;
            if (r.droppedLatestMs > 0) last = DateParse::epoch(r.droppedLatestMs);
            SQLiteSessionScan::Built built;
            built.summary = OpenCodeSummaryBuilder::build(session->second, r.messages, r.parts,
                                                          storageFor(dbPath, e->id, false), r.droppedBytes(), last);
            if (r.partBytes.size() >= Resume::minParts) {
                r.compactForStorage();
                built.resume = ResumeCodec::encode(r);
            }
            out[e->id] = std::move(built);
        }
    }

    if (!v2.empty()) {
        std::vector<std::string> ids;
        for (const auto* e : v2) ids.push_back(e->id);
        std::map<std::string, OCSession> sessions = loadSessions(db, schema, "session_v2", ids);
        for (const auto* e : v2) {
            auto session = sessions.find(e->id);
            if (session == sessions.end()) continue;
            EntryCache cache;
            cache.isV2 = true;
            const auto [ms, ps] = OpenCodeRender::lightweight(loadV2Entries(db, e->id, cache));
            uncounted += uncountedIn(ms, ps);
            noteForkCopies(db, session->second, ms);
            SQLiteSessionScan::Built built;
            built.summary =
                OpenCodeSummaryBuilder::build(session->second, ms, ps, storageFor(dbPath, e->id, true), 0, std::nullopt);
            out[e->id] = std::move(built);
        }
    }
}

// Batches of at least this many sessions are built on their own connections in parallel.
constexpr size_t kBatch = 64;

}  // namespace

std::map<std::string, SQLiteSessionScan::Built> build(SQLiteDB& db, const std::string& dbPath,
                                                      const std::vector<SQLiteSessionScan::Listed>& changed,
                                                      const SQLiteSessionScan::Cache& previous, int64_t* uncounted) {
    const Schema schema(db);
    int64_t skipped = 0;
    const auto said = [&] {
        if (uncounted) *uncounted = skipped;
    };
    Batch v1, v2;
    for (const auto& entry : changed) {
        if (entry.fingerprint.starts_with("v1|")) v1.push_back(&entry);
        else if (entry.fingerprint.starts_with("v2|")) v2.push_back(&entry);
    }
    std::map<std::string, SQLiteSessionScan::Built> out;
    // A cold scan turns most of its time into SQLite's JSON functions, one session at a time: large
    // batches go to the workers, each with a connection of its own. A connection that fell back to an
    // immutable read is not repeated, since another open may see another state.
    const size_t batches = db.openedImmutable() ? 1 : std::max<size_t>(1, (v1.size() + v2.size()) / kBatch);
    if (batches == 1) {
        buildBatch(db, schema, dbPath, v1, v2, previous, out, skipped);
        said();
        return out;
    }
    auto slice = [&](const Batch& all, size_t i) {
        return Batch(all.begin() + static_cast<std::ptrdiff_t>(all.size() * i / batches),
                     all.begin() + static_cast<std::ptrdiff_t>(all.size() * (i + 1) / batches));
    };
    std::vector<std::map<std::string, SQLiteSessionScan::Built>> results(batches);
    std::vector<int64_t> skippedIn(batches, 0);
    WorkerPool::forEachChunk(batches, [&](size_t i) {
        SQLiteDB own = SQLiteDB::openForReading(dbPath);
        buildBatch(own, schema, dbPath, slice(v1, i), slice(v2, i), previous, results[i], skippedIn[i]);
    });
    for (auto& part : results) out.merge(part);
    for (int64_t n : skippedIn) skipped += n;
    said();
    return out;
}

}  // namespace ludrel::OpenCodeDB

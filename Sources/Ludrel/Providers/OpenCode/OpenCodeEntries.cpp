// Transcript entries of one database session, re-read row by row: only rows that are new or whose
// update stamp changed since the cache was filled are read again.
#include <algorithm>
#include <unordered_map>

#include "Ludrel/Providers/OpenCode/OpenCodeDB.h"
#include "Ludrel/Util/Dates.h"

namespace ludrel::OpenCodeDB {

namespace {

// Times missing from a row are cached as 0, and this turns them back into no date.
std::optional<double> storedDate(int64_t stored) {
    if (stored < 1) return std::nullopt;
    return DateParse::epoch(stored);
}

// Drops cached rows whose stamp changed or that are gone; the ids still to read.
template <class Map>
std::vector<std::string> stale(SQLiteDB& db, const std::string& table, const std::string& sessionID, Map& cached,
                               size_t* stampCount) {
    // Holds the current stamp of each row in the session; a NULL stamp counts as 0. Only ids and
    // times are read here, so an unchanged session costs no reading or parsing of data.
    std::unordered_map<std::string, int64_t> stamps;
    std::vector<std::string> order;
    db.each("SELECT id, time_updated FROM " + table + " WHERE session_id = ?", {sessionID},
            [&](const SQLiteDB::Row& row) {
                auto id = row.string(0);
                if (!id) return;
                // Only the first row of an id enters the order, so no id is requested twice.
                if (stamps.emplace(*id, row.int_(1).value_or(0)).second) order.push_back(std::move(*id));
            });
    for (auto it = cached.begin(); it != cached.end();) {
        auto s = stamps.find(it->first);
        // The stamps are compared for inequality, not for being newer, so a row whose time went
        // backwards is read again as well. erase returns the next iterator, which keeps the loop
        // valid.
        if (s == stamps.end() || s->second != it->second.updated) it = cached.erase(it);
        else ++it;
    }
    std::vector<std::string> needed;
    // After the erasing, whatever is still cached is current, so the rest is what must be read. A
    // row that a reader skipped as unusable never entered the cache and is therefore asked for
    // again on the next load.
    for (std::string& id : order)
        if (!cached.count(id)) needed.push_back(std::move(id));
    *stampCount = stamps.size();
    return needed;
}

}  // namespace

bool messageOrder(const OCMessage& a, const OCMessage& b) {
    const double ta = a.created.value_or(-1e300), tb = b.created.value_or(-1e300);
    if (ta != tb) return ta < tb;
    return a.id < b.id;
}

std::vector<OpenCodeRender::Entry> loadV2Entries(SQLiteDB& db, const std::string& sessionID, EntryCache& cache) {
    // Not each database has the "seq" column. Without it the query selects a literal 0 to keep the
    // column positions, and the sort uses creation times instead.
    const bool hasSeq = db.columns("session_message").count("seq") > 0;
    size_t stamps = 0;
    const std::vector<std::string> needed = stale(db, "session_message", sessionID, cache.v2, &stamps);
    if (!needed.empty()) {
        // Reads the whole session once more than half of its rows are needed, otherwise just the
        // ids. With 10 rows and 6 needed, 10 < 12 reads all; with 5 needed, 10 < 10 is false and
        // the ids are used. Reading all also refreshes rows that were still cached.
        fetchRows(db, "session_message",
                  std::string("id, type, time_created, time_updated, data, ") + (hasSeq ? "seq" : "0"), sessionID,
                  needed, stamps < 2 * needed.size(), [&](const SQLiteDB::Row& row) {
                      auto id = row.string(0);
                      auto type = row.string(1);
                      if (!id || !type) return;
                      EntryCache::Row r;
                      r.created = row.int_(2).value_or(0);
                      // The stamp is taken from the same row as the data, not from the earlier
                      // stamp query, so a row changed in between is cached with the stamp that
                      // matches its content.
                      r.updated = row.int_(3).value_or(0);
                      r.order = row.int_(5).value_or(0);
                      // A row whose data is no object is still cached, but without an entry. Its
                      // stamp then keeps it from being read on each load, and the output loop
                      // leaves it out.
                      if (auto data = row.jsonObject(4)) {
                          const int64_t bytes = row.bytesView(4) ? int64_t(row.bytesView(4)->size()) : 0;
                          r.entry = OpenCodeRender::normalizeV2(*id, *type, storedDate(r.created), storedDate(r.updated),
                                                                *data, bytes);
                      }
                      cache.v2[*id] = std::move(r);
                  });
    }
    // These pointers refer to the map's own keys and values, so cache.v2 must not be changed until
    // the entries have been copied out.
    std::vector<std::pair<const std::string*, const EntryCache::Row*>> rows;
    for (const auto& [id, row] : cache.v2) rows.emplace_back(&id, &row);
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        const int64_t ka = hasSeq ? a.second->order : a.second->created;
        const int64_t kb = hasSeq ? b.second->order : b.second->created;
        // Equal keys fall back to the id, which makes the order the same on each load.
        if (ka != kb) return ka < kb;
        return *a.first < *b.first;
    });
    std::vector<OpenCodeRender::Entry> out;
    for (const auto& [_, row] : rows)
        if (row->entry) out.push_back(*row->entry);
    return out;
}

LoadedEntries loadEntries(const std::string& dbPath, const std::string& sessionID, std::optional<bool> isV2,
                          const std::optional<EntryCache>& reusing) {
    SQLiteDB db = SQLiteDB::openForReading(dbPath);
    const Schema schema(db);
    int64_t v2Count = 0;
    if (schema.v2) {
        try {
            // If the lookup fails, the count stays 0 and the session is taken to be in the old
            // layout, unless the caller named the layout.
            v2Count = db.scalarInt("SELECT COUNT(*) FROM session_v2 WHERE id = ?", {sessionID}).value_or(0);
        } catch (const SQLiteError&) {
            v2Count = 0;
        }
    }
    const bool v2 = isV2.value_or(v2Count > 0);
    const std::string table = v2 ? "session_v2" : "session";

    LoadedEntries out;
    auto sessions = loadSessions(db, schema, table, {sessionID});
    // A session without a row leaves out.session empty, but its entries are still loaded.
    if (auto it = sessions.find(sessionID); it != sessions.end()) out.session = std::move(it->second);

    // loadSessions keeps only the file names from this column; here the full diff objects are
    // needed, so it is read again.
    if ((v2 ? schema.v2Cols : schema.sessionCols).count("summary_diffs")) {
        try {
            db.each("SELECT summary_diffs FROM " + table + " WHERE id = ?", {sessionID}, [&](const SQLiteDB::Row& row) {
                if (out.legacyDiffs.empty())
                    if (auto value = row.json(0); value && value->isArray())
                        for (const JSONObject* d : value->dicts()) out.legacyDiffs.push_back(*d);
            });
        } catch (const SQLiteError&) {
            // The diffs are optional, so a failure here drops what was gathered and the load goes
            // on.
            out.legacyDiffs.clear();
        }
    }

    // A cache filled from the other layout is of no use, so loading starts from an empty one. The
    // caller's cache is copied and stays as it was.
    out.cache = reusing && reusing->isV2 == v2 ? *reusing : EntryCache();
    out.cache.isV2 = v2;
    EntryCache& cache = out.cache;
    if (v2) {
        out.entries = loadV2Entries(db, sessionID, cache);
        return out;
    }
    cache.v2.clear();
    size_t stamps = 0;
    if (schema.hasPart) {
        const std::vector<std::string> needed = stale(db, "part", sessionID, cache.parts, &stamps);
        if (!needed.empty())
            fetchRows(db, "part", "id, message_id, time_updated, data", sessionID, needed,
                      stamps < 2 * needed.size(), [&](const SQLiteDB::Row& row) {
                          auto id = row.string(0);
                          auto message = row.string(1);
                          auto data = row.jsonObject(3);
                          if (!id || !message || !data) return;
                          // A part keeps an id already in its data and gets the row's id only if
                          // it has none. Messages below differ: the row's id replaces theirs.
                          if (!data->contains("id")) data->set("id", *id);
                          cache.parts[*id] = {*message, row.int_(2).value_or(0), std::move(*data)};
                      });
    } else {
        // Without a part table, parts cached earlier must go, or they would still be attached to
        // the messages.
        cache.parts.clear();
    }
    const std::vector<std::string> needed = stale(db, "message", sessionID, cache.messages, &stamps);
    if (!needed.empty())
        fetchRows(db, "message", "id, data, time_created, time_updated", sessionID, needed,
                  stamps < 2 * needed.size(), [&](const SQLiteDB::Row& row) {
                      auto id = row.string(0);
                      auto data = row.jsonObject(1);
                      if (!id || !data) return;
                      data->set("id", *id);
                      cache.messages[*id] = {row.int_(2).value_or(0), row.int_(3).value_or(0), std::move(*data)};
                  });

    // The keys are views of the message ids stored in cache.parts, and the values point into the
    // same map, so it must stay unchanged from here on.
    std::unordered_map<std::string_view, std::vector<std::pair<const std::string*, const JSONObject*>>> byMessage;
    for (const auto& [id, p] : cache.parts) byMessage[p.message].emplace_back(&id, &p.data);
    std::vector<std::pair<const std::string*, const EntryCache::Message*>> messages;
    for (const auto& [id, m] : cache.messages) messages.emplace_back(&id, &m);
    std::stable_sort(messages.begin(), messages.end(), [](const auto& a, const auto& b) {
        if (a.second->created != b.second->created) return a.second->created < b.second->created;
        return *a.first < *b.first;
    });
    out.entries.reserve(messages.size());
    for (const auto& [id, m] : messages) {
        OpenCodeRender::Entry e;
        e.info = m->info;
        // Grouping first saves a search through all parts for each message. A message without
        // parts gives an entry with none, and parts whose message was not loaded appear nowhere.
        if (auto it = byMessage.find(*id); it != byMessage.end()) {
            // cache.parts is ordered by id already
            for (const auto& [_, data] : it->second) e.parts.push_back(*data);
        }
        e.updated = storedDate(m->updated);
        out.entries.push_back(std::move(e));
    }
    return out;
}

}  // namespace ludrel::OpenCodeDB

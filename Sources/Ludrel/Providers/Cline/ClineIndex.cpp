/*
 * Turns stored task-history items into maps keyed by task id and keeps those maps for later scans.
 * Each item goes through `ClineIndexEntry::parse`, and entries sharing an id are combined field by
 * field by `filling`, in which the entry it is called on wins. `fileIndex` joins two JSON files
 * and `globalStateIndex` reads rows of a SQLite table. Both key a process-wide memo by the
 * source's path and its present state, so a changed source is parsed again, and both hand out
 * shared maps that callers cannot modify.
 */
#include "Ludrel/Providers/Cline/ClineIndex.h"

#include <algorithm>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/MemoCache.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/SQLite.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

template <class T>
void fill(std::optional<T>& mine, const std::optional<T>& theirs) {
    if (!mine) mine = theirs;
}

std::string decimal(const std::optional<int64_t>& v) { return v ? std::to_string(*v) : std::string(); }

// The first `n` characters (code points) of a UTF-8 text.
std::string_view firstChars(std::string_view text, size_t n) {
    // Each step takes one lead byte and the continuation bytes (10xxxxxx) after it, so the cut
    // never splits a character: "éa" with n = 1 gives the two bytes of "é". A shorter text comes
    // back whole. The result is a view, so the text must outlive it.
    size_t i = 0;
    for (size_t count = 0; i < text.size() && count < n; ++count) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

// The newcomer wins and the entry already held only fills its gaps, so when a list names an id
// twice the later item's values stand. `fileIndex` merges its second file the other way round.
void storeFilling(ClineIndex::Map& map, std::string id, const ClineIndexEntry& entry) {
    auto it = map.find(id);
    if (it == map.end()) map.emplace(std::move(id), entry);
    else it->second = entry.filling(it->second);
}

ClineIndex::Map parseFile(const std::string& path) {
    ClineIndex::Map out;
    std::optional<JSONValue> top = FS::readJSON(path);
    if (!top) return out;
    // Two layouts are accepted: a bare array of items, or an object holding them under "entries".
    // Anything else gives an empty map, as an unreadable file does.
    const JSONArray* items = top->array();
    if (const JSONObject* o = top->object()) items = o->arr("entries");
    if (!items) return out;
    for (const JSONValue& item : *items)
        if (const JSONObject* o = item.object())
            if (auto parsed = ClineIndexEntry::parse(*o)) storeFilling(out, std::move(parsed->first), parsed->second);
    return out;
}

using SharedMap = ClineIndex::SharedMap;

MemoCache<SharedMap>& fileMemo() {
    static MemoCache<SharedMap> memo(2000);
    return memo;
}

MemoCache<SharedMap>& stateMemo() {
    static MemoCache<SharedMap> memo(2000);
    return memo;
}

const SharedMap& emptyMap() {
    static const SharedMap empty = std::make_shared<const ClineIndex::Map>();
    return empty;
}

}  // namespace

std::optional<std::pair<std::string, ClineIndexEntry>> ClineIndexEntry::parse(const JSONObject& o) {
    std::optional<std::string> id = o.nonEmpty("id");
    if (!id) return std::nullopt;
    ClineIndexEntry e;
    e.task = o.str("task");
    e.ts = o.int_("ts");
    // The assignment is the loop's test: a key without a usable text leaves `cwd` empty and the
    // next is tried. With an empty "cwdOnTaskInitialization" and a "workspace" of "/w", the folder
    // is "/w" and the third key is not looked at.
    for (std::string_view key : {"cwdOnTaskInitialization", "workspace", "shadowGitConfigWorkTree"})
        if ((e.cwd = o.nonEmpty(key))) break;
    e.model = o.nonEmpty("modelId");
    e.provider = o.nonEmpty("apiProvider");
    e.tokensIn = TokenCount::member(o, "tokensIn");
    e.tokensOut = TokenCount::member(o, "tokensOut");
    e.cacheWrites = TokenCount::member(o, "cacheWrites");
    e.cacheReads = TokenCount::member(o, "cacheReads");
    e.totalCost = o.double_("totalCost");
    e.parentID = o.nonEmpty("parentTaskId");
    e.rootID = o.nonEmpty("rootTaskId");
    if (const JSONArray* children = o.arr("childIds")) e.childCount = static_cast<int64_t>(children->size());
    e.number = o.int_("number");
    e.mode = o.nonEmpty("mode");
    e.status = o.nonEmpty("status");
    e.profile = o.nonEmpty("apiConfigName");
    e.favorite = o.bool_("isFavorited").value_or(false);
    return std::make_pair(std::move(*id), std::move(e));
}

ClineIndexEntry ClineIndexEntry::filling(const std::optional<ClineIndexEntry>& other) const {
    if (!other) return *this;
    // Only an absent value is a gap: a `tokensIn` of 0 stays 0 even if `other` has 500, and an
    // empty task text is kept too.
    ClineIndexEntry e = *this;
    fill(e.task, other->task);
    fill(e.ts, other->ts);
    fill(e.cwd, other->cwd);
    fill(e.model, other->model);
    fill(e.provider, other->provider);
    fill(e.tokensIn, other->tokensIn);
    fill(e.tokensOut, other->tokensOut);
    fill(e.cacheWrites, other->cacheWrites);
    fill(e.cacheReads, other->cacheReads);
    fill(e.totalCost, other->totalCost);
    fill(e.parentID, other->parentID);
    fill(e.rootID, other->rootID);
    // A count of 0 may just mean the item had no "childIds", so it cannot be told from a gap; the
    // larger count is taken instead.
    e.childCount = std::max(e.childCount, other->childCount);
    fill(e.number, other->number);
    fill(e.mode, other->mode);
    fill(e.status, other->status);
    fill(e.profile, other->profile);
    e.favorite = e.favorite || other->favorite;
    return e;
}

std::string ClineIndexEntry::stamp() const {
    const std::string parts[] = {cwd.value_or(""),
                                 model.value_or(""),
                                 parentID.value_or(""),
                                 std::to_string(childCount),
                                 mode.value_or(""),
                                 status.value_or(""),
                                 profile.value_or(""),
                                 favorite ? "f" : "",
                                 decimal(tokensIn),
                                 decimal(tokensOut),
                                 totalCost ? fmt::format("{}", *totalCost) : std::string(),
                                 decimal(number),
                                 std::string(firstChars(task.value_or(""), 80)),
                                 decimal(ts)};
    std::string out;
    for (size_t i = 0; i < std::size(parts); ++i) {
        // Separators are written around empty parts too, which keeps each field in its place: a
        // value moving from `model` to `parentID` changes the stamp.
        if (i) out += '\x1f';
        out += parts[i];
    }
    return out;
}

namespace ClineIndex {

SharedMap fileIndex(const ClineStores::Root& root) {
    const std::string first = root.path + "/tasks/_index.json", second = root.path + "/state/taskHistory.json";
    // An index written within the window of recent writes is read afresh: its stamp then carries a
    // mark no other call gives, as a write to come may leave the stamp it has.
    const RecentWrites recent = RecentWrites::now();
    const std::optional<std::string> a = recent.stamp(first), b = recent.stamp(second);
    if (!a && !b) return emptyMap();
    // "-" stands for an absent file, so its appearing changes the key. The stamps are taken before
    // parsing: if a file changes in between, its new content sits under the old stamp and the next
    // call, seeing the new one, parses again.
    return fileMemo().get(MemoKey::of(first).with(a.value_or("-")).with(b.value_or("-")), [&] {
        Map out = a ? parseFile(first) : Map();
        if (b)
            for (auto& [id, entry] : parseFile(second)) {
                // The first file's entry stays on top. If it has `tokensIn` 10 and no mode, and
                // the second file has 12 and "act", the result is 10 and "act".
                auto it = out.find(id);
                if (it == out.end()) out.emplace(id, std::move(entry));
                else it->second = it->second.filling(entry);
            }
        return std::make_shared<const Map>(std::move(out));
    });
}

SharedMap globalStateIndex(const ClineStores::Root& root, const ClineStores::Variant& variant, bool* lockedOut) {
    if (!root.stateDB || !root.stateKey || !FS::exists(*root.stateDB)) return emptyMap();
    // The set sorts the keys and drops repeats, so the same keys give the same memo key whatever
    // order the variant lists them in.
    std::set<std::string> keys(variant.extensionIDs.begin(), variant.extensionIDs.end());
    keys.insert(*root.stateKey);
    std::string joinedKeys;
    for (const std::string& k : keys) (joinedKeys += joinedKeys.empty() ? "" : ",") += k;
    const MemoKey memoKey = MemoKey::of(*root.stateDB).with(joinedKeys).with(SQLiteDB::fingerprint(*root.stateDB));
    if (std::optional<SharedMap> held = stateMemo().find(memoKey)) return *held;

    Map out;
    bool complete = true;
    try {
        SQLiteDB db = SQLiteDB::openForReading(*root.stateDB);
        // Written only once the database has been opened; the early returns and a memo hit leave
        // it as it was, so the caller must initialise it.
        if (lockedOut) *lockedOut = db.lockedOut();
        if (!db.tableExists("ItemTable")) {
            stateMemo().store(memoKey, emptyMap());
            return emptyMap();
        }
        // The bound keys are compared with the lowercased column, so they must be lowercase
        // themselves to match. The state key is always in the set, so the list is never empty; two
        // keys give "(?,?)".
        std::string sql = "SELECT key, value FROM ItemTable WHERE lower(key) IN (";
        SQLiteDB::Params params;
        for (const std::string& k : keys) {
            sql += params.empty() ? "?" : ",?";
            params.emplace_back(k);
        }
        sql += ")";
        db.each(sql, params, [&](const SQLiteDB::Row& row) {
            const std::optional<JSONObject> value = row.jsonObject(1);
            const JSONArray* history = value ? value->arr("taskHistory") : nullptr;
            if (!history) return;
            const std::optional<std::string> key = row.string(0);
            const bool own = key && asciiLowercased(*key) == *root.stateKey;
            for (const JSONValue& item : *history) {
                const JSONObject* o = item.object();
                std::optional<std::pair<std::string, ClineIndexEntry>> parsed = o ? ClineIndexEntry::parse(*o) : std::nullopt;
                if (!parsed) continue;
                // Rows come in no set order. An item under the own key overrides what is held,
                // while another key's item is taken only if its id is new, so the own key's values
                // win whichever row is read first.
                if (own) storeFilling(out, std::move(parsed->first), parsed->second);
                else out.emplace(std::move(parsed->first), std::move(parsed->second));
            }
        });
        // What was read past the editor's lock is what the file held on disk: read again next time.
        complete = !db.changedSinceOpen() && !db.openedImmutable();
    } catch (const SQLiteError&) {
        // A locked or damaged store: what was read is used, and read again next time.
        complete = false;
    }
    SharedMap shared = std::make_shared<const Map>(std::move(out));
    // Storing a partial result would serve it for as long as the database's fingerprint stayed the
    // same.
    if (complete) stateMemo().store(memoKey, shared);
    return shared;
}

}  // namespace ClineIndex

}  // namespace ludrel

/*
 * Finds the Cursor Agent tool's chat files, works out which project folder each belongs to, and
 * turns one chat's files into a session summary or its full events. Log and store are read by the
 * same rule in both cases: the log's events count when it has any, with prompt times borrowed from
 * the store, and otherwise the store's events stand in. The storage key and paths that summary()
 * writes into a session are what fullEvents(), lastWrite() and resumeCommand() later work from.
 * Folder names decoded from the disk are shared between threads in a memo behind a lock.
 */
#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"

#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Cursor/CursorChatFolders.h"
#include "Ludrel/Providers/Cursor/CursorFormat.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/SortedOrder.h"
#include "Ludrel/Util/Text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <mutex>
#include <span>
#include <unordered_map>

namespace ludrel::CursorAgentCLI {

namespace {

// Each character of `separators` splits on its own, and empty pieces are dropped: "a--b" gives "a"
// and "b". The loop runs one step past the end to close the last piece.
std::vector<std::string> split(std::string_view text, std::string_view separators) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            if (i > start) out.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// ---- project folder names ----

class ProjectWalk {
public:
    // Depth-first search that uses up the name's parts from the left: each folder entered consumes
    // as many parts as its own name has tokens, and the path is whole once none remain.
    std::optional<std::string> walk(const std::string& path, std::span<const std::string> rest, int depth) {
        if (rest.empty()) return path;
        // Only a strictly shorter remainder replaces the best, so the first of equal partial
        // matches stays. Depth 0 is left out because "/" has matched nothing.
        if (depth > 0 && (!best_ || rest.size() < best_->second.size()))
            best_ = {path, std::vector<std::string>(rest.begin(), rest.end())};
        if (depth > 23) return std::nullopt;
        // The count covers the whole walk, not one branch, so a name with many false starts still
        // ends after `maxListings` folders.
        if (++listings_ > maxListings) return std::nullopt;
        struct Candidate {
            std::string name;
            size_t n;
        };
        std::vector<Candidate> candidates;
        for (std::string& child : FS::children(path)) {
            // The encoding turned several characters into "-", so a child is compared by tokens:
            // "my-app", "my_app" and ".my.app" all match the parts my, app.
            const std::vector<std::string> tokens = split(child, "-._ ");
            const size_t n = tokens.size();
            if (n == 0 || n > rest.size()) continue;
            if (std::equal(tokens.begin(), tokens.end(), rest.begin())) candidates.push_back({std::move(child), n});
        }
        // Longest first, so for my, app the folder "my-app" is tried before "my". Equal lengths
        // keep the order listed.
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.n > b.n; });
        for (const Candidate& c : candidates) {
            const std::string childPath = (path == "/" ? std::string() : path) + "/" + c.name;
            // Looked up only after the name has matched, which spares a disk access for the other
            // children.
            if (!FS::isDir(childPath)) continue;
            if (std::optional<std::string> found = walk(childPath, rest.subspan(c.n), depth + 1)) return found;
            // Once the listings are used up, the remaining siblings could only fail too, so the
            // whole recursion unwinds here.
            if (listings_ > maxListings) return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<std::string> partial() const {
        // With "home-ann-gone-app" and only /home/ann on disk, the result is "/home/ann/gone-app".
        // A match of a single folder such as /home says too little and gives none.
        if (!best_ || split(best_->first, "/").size() <= 1) return std::nullopt;
        // The folder, then the parts it did not match joined as the encoding joined them.
        std::string out = best_->first;
        char separator = '/';
        for (const std::string& part : best_->second) {
            out += separator;
            out += part;
            separator = '-';
        }
        return out;
    }

private:
    int listings_ = 0;
    std::optional<std::pair<std::string, std::vector<std::string>>> best_;
};

// Whole matches by name; a remembered folder that is gone is looked for again.
std::mutex memoLock;
// To be called with memoLock held, and the reference used only while it is held.
std::unordered_map<std::string, std::string>& memo() {
    static std::unordered_map<std::string, std::string> m;
    return m;
}
// At this many names the memo is emptied as a whole rather than entry by entry.
constexpr size_t kMemoLimit = 4096;

// ---- the listing of transcript logs ----

// Whether a chat folder's log or a sub-agent's log found later stands for the id instead of `old`:
// a top-level log wins over a sub-agent's, and of two logs of one place a ".jsonl" found first stays.
bool replaces(const TranscriptRef& old, const TranscriptRef& ref) {
    if (old.parentID && !ref.parentID) return true;
    // Of two sub-agents' logs under different chats the later one found wins, whatever their
    // endings.
    if (old.parentID && ref.parentID && *old.parentID != *ref.parentID) return true;
    if (!old.parentID && ref.parentID) return false;
    // Reached only for two top-level logs or two of the same parent. A kept ".txt" gives way even
    // to another ".txt".
    return !old.path.ends_with(".jsonl");
}

// "PLAN mode" becomes "Plan Mode". The casts to unsigned char are needed because toupper and
// tolower are undefined for negative values.
std::string capitalisedWords(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        if (c == ' ' || c == '\t' || c == '\n') {
            start = true;
            continue;
        }
        c = static_cast<char>(start ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
        start = false;
    }
    return out;
}

// Missing values are passed over; the result is none only when all are missing. The same holds for
// latest().
std::optional<double> earliest(std::initializer_list<std::optional<double>> values) {
    std::optional<double> out;
    for (const std::optional<double>& v : values)
        if (v && (!out || *v < *out)) out = v;
    return out;
}
std::optional<double> latest(std::initializer_list<std::optional<double>> values) {
    std::optional<double> out;
    for (const std::optional<double>& v : values)
        if (v && (!out || *v > *out)) out = v;
    return out;
}

// The kinds that make a chat worth a session; summary() gives none when no event is of these.
bool counts(const TesselEvent& e) {
    return e.kind == TesselEvent::Kind::user || e.kind == TesselEvent::Kind::assistant || e.kind == TesselEvent::Kind::tool;
}

// The detail matters to JSON lines only; the plain text reader takes none.
std::vector<TesselEvent> logEvents(const std::string& path, const std::optional<std::string>& cwd, TesselDetail detail) {
    return path.ends_with(".jsonl") ? jsonlEvents(path, cwd, detail) : textEvents(path, cwd);
}

}  // namespace

// ---- Locations ----

std::vector<std::string> Location::paths() const {
    std::vector<std::string> out;
    for (const std::optional<std::string>* p : {&transcript, &storeDB, &metaJSON})
        if (*p) out.push_back(**p);
    return out;
}

std::vector<TranscriptRef> transcripts(const std::string& projectsRoot) {
    // Every log found, in the order found; which of an id's stays is settled after, in that order.
    struct Found {
        TranscriptRef ref;
        bool topFile;  // a log lying in agent-transcripts itself
    };
    // Each project's log folder is listed (the folders on all cores), then the items listed are
    // examined on all cores in chunks, each chunk's logs kept in the order listed, so that the logs
    // are found in the order one walk would find them: a rescan of thousands of chats is these few
    // thousand names looked at again.
    struct Folder {
        std::string project, path;
        FS::Listing items;
    };
    std::vector<Folder> listed;
    for (FS::Entry& project : FS::entries(projectsRoot))
        if (!hidden(project.name)) listed.push_back({std::move(project.name), {}, {}});
    // Each call writes to its own element of `listed`, which no longer grows, so the workers need
    // no lock.
    WorkerPool::forEachIndex(listed.size(), 4, [&](size_t i) {
        Folder& folder = listed[i];
        folder.path = projectsRoot + "/" + folder.project + "/agent-transcripts";
        folder.items = FS::listing(folder.path);
    }, WorkerPool::foreground());
    // These point into `listed`, which must stay unchanged until the chunks are done.
    std::vector<std::pair<const Folder*, const std::string*>> items;
    for (const Folder& folder : listed)
        for (const FS::Entry& item : *folder.items)
            if (!hidden(item.name)) items.emplace_back(&folder, &item.name);
    constexpr size_t kChunk = 64;
    // Rounded up: 130 items make 3 chunks, of 64, 64 and 2.
    std::vector<std::vector<Found>> chunks((items.size() + kChunk - 1) / kChunk);
    WorkerPool::forEachChunk(chunks.size(), [&](size_t chunk) {
        std::vector<Found>& found = chunks[chunk];
        found.reserve(std::min(items.size(), (chunk + 1) * kChunk) - chunk * kChunk);
        for (size_t i = chunk * kChunk; i < std::min(items.size(), (chunk + 1) * kChunk); ++i) {
            const Folder& folder = *items[i].first;
            const std::string& entry = *items[i].second;
            std::string path;
            path.reserve(folder.path.size() + 1 + entry.size());
            path.append(folder.path).append(1, '/').append(entry);
            const std::string_view suffix = entry.ends_with(".jsonl") ? ".jsonl" : entry.ends_with(".txt") ? ".txt" : "";
            // The name alone decides here, without a look at the disk, so an entry with either
            // ending is taken for a log whatever it is.
            if (!suffix.empty()) {
                found.push_back({TranscriptRef{.id = entry.substr(0, entry.size() - suffix.size()), .path = std::move(path),
                                               .projectDir = folder.project},
                                 true});
                continue;
            }
            if (!FS::isDir(path)) continue;
            // The folder form keeps its log as <id>/<id>.jsonl or .txt. The first ending found
            // ends the search, so a folder gives at most one log of its own.
            for (std::string_view ext : {".jsonl", ".txt"}) {
                const std::string log = path + "/" + entry + std::string(ext);
                // Whatever stands at the log's name is its log (a link that leads nowhere, a FIFO),
                // so that a log that cannot be read keeps its session's key and is said.
                if (struct stat st {}; ::lstat(log.c_str(), &st) == 0) {
                    found.push_back({TranscriptRef{.id = entry, .path = log, .projectDir = folder.project}, false});
                    break;
                }
            }
            // Looked into whether or not the folder has a log of its own. The sub-agent's id is
            // its file's name and its parent is the folder's.
            const std::string subagents = path + "/subagents";
            for (const std::string& name : FS::children(subagents)) {
                const std::string_view ext = name.ends_with(".jsonl") ? ".jsonl" : name.ends_with(".txt") ? ".txt" : "";
                if (ext.empty()) continue;
                found.push_back({TranscriptRef{.id = name.substr(0, name.size() - ext.size()), .path = subagents + "/" + name,
                                               .parentID = entry, .projectDir = folder.project},
                                 false});
            }
        }
    }, WorkerPool::foreground());
    size_t count = 0;
    for (const std::vector<Found>& chunk : chunks) count += chunk.size();
    std::vector<Found> found;
    found.reserve(count);
    // Joining the chunks by index, not by which finished first, restores the order of the listing.
    for (std::vector<Found>& chunk : chunks) std::move(chunk.begin(), chunk.end(), std::back_inserter(found));
    // The loop below compares a log only with the last one kept, so equal ids must stand side by
    // side, and in the order found.
    const std::vector<uint32_t> order = sortedOrder(found.size(), [&](size_t i) { return std::string_view(found[i].ref.id); });
    std::vector<TranscriptRef> out;
    out.reserve(found.size());
    for (const uint32_t i : order) {
        Found& f = found[i];
        if (out.empty() || out.back().id != f.ref.id) {
            out.push_back(std::move(f.ref));
            continue;
        }
        TranscriptRef& kept = out.back();
        // A log in agent-transcripts replaces what came before unless that is a top-level ".jsonl".
        if (f.topFile) {
            // So "x.txt" does not displace a folder's "x/x.jsonl", while "x.jsonl" displaces a
            // kept "x.txt" or any sub-agent's log named x.
            if (!kept.parentID && kept.path.ends_with(".jsonl")) continue;
            kept = std::move(f.ref);
        } else if (replaces(kept, f.ref)) {
            kept = std::move(f.ref);
        }
    }
    return out;
}

std::map<std::string, StoreEntry> stores(const std::string& configDir) {
    std::map<std::string, StoreEntry> out;
    // A later folder of the same id replaces an earlier one, so the order of the list settles
    // which stays. Folders without an entry are left out.
    for (const ChatFolder& folder : chatFolders(configDir, nullptr, nullptr, nullptr, RecentWrites::now()).list)
        if (std::optional<StoreEntry> entry = folder.entry()) out[folder.id] = std::move(*entry);
    return out;
}

std::optional<std::string> decodeProjectDir(std::string_view name) {
    const std::vector<std::string> parts = split(name, "-");
    if (parts.size() < 2) return std::nullopt;
    const std::string key(name);
    {
        // The block ends the lock before the walk, which may list many folders and takes the same
        // mutex again to store its result. Two threads may therefore walk one name at once; both
        // then store what they found.
        std::lock_guard lock(memoLock);
        if (auto hit = memo().find(key); hit != memo().end()) {
            if (FS::isDir(hit->second)) return hit->second;
            memo().erase(hit);
        }
    }
    ProjectWalk walk;
    if (std::optional<std::string> found = walk.walk("/", parts, 0)) {
        std::lock_guard lock(memoLock);
        if (memo().size() >= kMemoLimit) memo().clear();
        memo()[key] = *found;
        return found;
    }
    // A partial match is not remembered, so the name is walked again at the next call and can
    // match whole once the folder exists.
    return walk.partial();
}

std::map<std::string, std::string> decodedProjectDirs(const std::vector<TranscriptRef>& refs) {
    std::map<std::string, std::string> out;
    std::set<std::string> tried;
    for (const TranscriptRef& ref : refs) {
        // Names are marked before decoding, so one that does not decode is still walked only once
        // however many logs share it.
        if (!tried.insert(ref.projectDir).second) continue;
        if (std::optional<std::string> folder = decodeProjectDir(ref.projectDir)) out[ref.projectDir] = *folder;
    }
    return out;
}

// ".../chats/ab12/<id>/store.db" gives "ab12". Only the last "chats" counts: when it ends the path
// the result is none, even if an earlier one has a folder after it.
std::optional<std::string> hashDir(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    const std::vector<std::string> parts = split(*path, "/");
    for (size_t i = parts.size(); i-- > 0;)
        if (parts[i] == "chats") return i + 1 < parts.size() ? std::optional(parts[i + 1]) : std::nullopt;
    return std::nullopt;
}

// ---- Sessions ----

namespace {

// The log's prompts rarely carry a time; the store's, in the same order, do.
void timePrompts(std::vector<TesselEvent>& events, const std::vector<TesselEvent>& storeEvents) {
    // Prompts are paired by position, not by text, so injected ones are left out on both sides to
    // keep the count in step.
    std::vector<const TesselEvent*> prompts;
    for (const TesselEvent& e : storeEvents)
        if (e.kind == TesselEvent::Kind::user && !e.injected) prompts.push_back(&e);
    size_t next = 0;
    for (TesselEvent& e : events) {
        if (e.kind != TesselEvent::Kind::user || e.injected || next >= prompts.size()) continue;
        // Advances even when the log's prompt has its own time; otherwise the second prompt would
        // borrow the first one's time.
        const TesselEvent* match = prompts[next++];
        if (!e.at) e.at = match->at;
    }
}

}  // namespace

std::optional<SessionSummary> summary(const Location& location, const std::map<std::string, std::string>& cwdHints,
                                      std::string* failure, std::string* locked) {
    // Kept locally because `failure` may be null, and because a store that gives no reader and no
    // reason is merely passed over, while one with a reason ends the summary.
    std::string storeFailure;
    std::optional<StoreReader> reader =
        location.storeDB ? StoreReader::open(*location.storeDB, TesselDetail::summary, &storeFailure) : std::nullopt;
    if (!storeFailure.empty()) {
        if (failure) *failure = UnreadableSources::sentence(*location.storeDB, storeFailure);
        return std::nullopt;
    }
    if (reader && reader->lockedOut() && locked) *locked = SQLiteSessionScan::lockedSentence(*location.storeDB);
    // Opened here only to learn whether it can be read. A log that is gone is no failure, as the
    // store may still hold the conversation.
    if (location.transcript)
        if (const std::error_code why = FS::InputFile(*location.transcript).error(); why && !FS::gone(why)) {
            if (failure) *failure = UnreadableSources::sentence(*location.transcript, why.message());
            return std::nullopt;
        }
    const std::optional<JSONObject> meta =
        location.metaJSON ? FS::readJSONObject(*location.metaJSON, FS::kMaxWholeFileBytes) : std::nullopt;

    // Points into the reader, so what readConversation() adds further down is seen through it too.
    const StoreInfo* store = reader ? &reader->info() : nullptr;
    // The folder is taken from the first source that has it: the store, meta.json (a path or a
    // file URL), the project folder's hint, then the hint for the hash folder.
    std::optional<std::string> cwd = store ? store->cwd : std::nullopt;
    if (!cwd && meta)
        if (std::optional<std::string> given = meta->nonEmpty("cwd")) cwd = TesselRender::fileURLPath(*given).value_or(*given);
    auto hint = [&](const std::string& key) -> std::optional<std::string> {
        auto it = cwdHints.find(key);
        return it == cwdHints.end() ? std::nullopt : std::optional(it->second);
    };
    if (!cwd && location.projectDir) cwd = hint("dir:" + *location.projectDir);
    if (!cwd) {
        std::optional<std::string> hash = hashDir(location.storeDB);
        if (!hash) hash = hashDir(location.metaJSON);
        if (hash) cwd = hint("md5:" + *hash);
    }

    std::vector<TesselEvent> events;
    if (location.transcript) {
        events = logEvents(*location.transcript, cwd, TesselDetail::summary);
        // A log with bytes of which nothing reads is damaged, not empty: the store's events
        // would stand in for it with other figures.
        if (events.empty() && FS::InputFile(*location.transcript).size() > 0) {
            if (failure) *failure = UnreadableSources::sentence(*location.transcript, "no record in it could be read");
            return std::nullopt;
        }
    }
    // The store's conversation stands in for a log without events; else it lends the log's prompts
    // their times, which its prompts alone give.
    if (reader) reader->readConversation(events.empty() ? StoreReader::Entries::all : StoreReader::Entries::promptTimes);
    // Moves the events out, leaving the store's list not to be relied on from here; its other
    // fields stay usable.
    if (events.empty() && reader) events = std::move(reader->info().events);
    else if (store) timePrompts(events, store->events);
    // Leaves `failure` untouched, which lets a caller tell a chat with nothing in it from one that
    // could not be read.
    if (std::none_of(events.begin(), events.end(), counts)) return std::nullopt;

    // The main path prefers the store, unlike paths(), which puts the transcript first.
    // lastWrite() looks for a "-wal" beside this main path, and fullEvents() finds store and log
    // again by their endings.
    StorageRef storage = StorageRef::file(location.storeDB       ? *location.storeDB
                                          : location.transcript  ? *location.transcript
                                          : location.metaJSON    ? *location.metaJSON
                                                                 : location.id,
                                          location.paths());
    storage.key = std::string(storageKey);
    SessionSummary s(AgentID::cursor, location.id, std::move(storage));

    TesselSummaryBuilder b(store ? store->model : std::nullopt);
    for (const TesselEvent& e : events) b.ingest(e);
    // Ends are in seconds and durations in milliseconds: a turn ending at 1000 that took 2500 ms
    // spans 997.5 to 1000.
    if (store)
        for (const TurnSpan& span : store->turnSpans) b.activity.addSpan(span.end - span.durationMs / 1000.0, span.end);
    b.apply(s);

    // Set after the builder's apply(), so these values win over whatever it put in the same
    // fields; a sub-agent's source is replaced once more below.
    s.source = location.isACP ? "ACP" : "CLI";
    if (cwd) s.cwd = *cwd;
    if (store) {
        if (store->branch) s.gitBranch = *store->branch;
        s.generatedTitle = store->name;
    }
    if (location.parentID) {
        s.parentID = location.parentID;
        s.isProgrammatic = true;
        s.source = "Subagent";
        s.extras["Subagent"] = "subagent";
    }

    std::vector<double> fileTimes;
    int64_t size = 0;
    for (const std::string& path : location.paths())
        if (std::optional<FileFingerprint> fp = FileFingerprint::of(path)) {
            fileTimes.push_back(fp->mtime());
            size += fp->size;
        }
    // SQLite in write-ahead mode puts new changes in this file first, so the store's own time can
    // lag behind. It lends its time only and is not added to the size.
    if (location.storeDB)
        if (std::optional<FileFingerprint> wal = FileFingerprint::of(*location.storeDB + "-wal")) fileTimes.push_back(wal->mtime());
    const std::optional<double> firstFile =
        fileTimes.empty() ? std::nullopt : std::optional(*std::min_element(fileTimes.begin(), fileTimes.end()));
    const std::optional<double> lastFile =
        fileTimes.empty() ? std::nullopt : std::optional(*std::max_element(fileTimes.begin(), fileTimes.end()));
    const std::optional<double> metaCreated = meta ? DateParse::epoch(DateParse::value(meta->find("createdAtMs"))) : std::nullopt;
    const std::optional<double> metaUpdated = meta ? DateParse::epoch(DateParse::value(meta->find("updatedAtMs"))) : std::nullopt;
    // File times are modification times, often later than the chat's start, so they serve only
    // when no recorded time exists. For the update time below they compete with the recorded ones.
    s.createdAt = earliest({b.firstTs, store ? store->startedAt : std::nullopt, store ? store->createdAt : std::nullopt, metaCreated});
    if (!s.createdAt) s.createdAt = firstFile;
    s.updatedAt = latest({b.lastTs, metaUpdated, lastFile});
    if (!s.updatedAt) s.updatedAt = s.createdAt;
    // Needs both times settled above. A span of zero or less is passed on as none.
    const int64_t span = s.spanMs();
    s.activeMs = b.activity.totalActiveMs(span > 0 ? std::optional<int64_t>(span) : std::nullopt);
    s.sizeBytes = size;

    if (store) {
        if (store->mode && *store->mode != "default") s.extras["Mode"] = capitalisedWords(*store->mode);
        if (store->contextUsed && store->contextMax && *store->contextMax > 0)
            s.extras["Context"] = CursorFormat::compact(*store->contextUsed) + " of " + CursorFormat::compact(*store->contextMax) + " tokens";
    }

    // The name, folder, branch and id join the conversation's text, so a search can find the chat
    // by them too.
    SearchCorpus corpus = b.corpus;
    if (store) corpus.add(store->name);
    corpus.add(cwd);
    if (store) corpus.add(store->branch);
    corpus.add(location.id);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

std::vector<TesselEvent> fullEvents(const SessionSummary& session) {
    std::vector<std::string> candidates{session.storage.path};
    candidates.insert(candidates.end(), session.storage.related.begin(), session.storage.related.end());
    std::optional<std::string> store, log;
    // The first path of each type wins, the main path being looked at before the related ones.
    for (const std::string& p : candidates) {
        if (!store && p.ends_with("store.db")) store = p;
        if (!log && (p.ends_with(".jsonl") || p.ends_with(".txt"))) log = p;
    }
    const std::optional<std::string> cwd = session.cwd ? std::optional<std::string>(std::string(*session.cwd)) : std::nullopt;
    // As the summary reads it: the log where it holds events (its prompts timed from the store's),
    // else the store.
    std::optional<StoreReader> reader = store ? StoreReader::open(*store, TesselDetail::full) : std::nullopt;
    std::vector<TesselEvent> events = log ? logEvents(*log, cwd, TesselDetail::full) : std::vector<TesselEvent>();
    if (!reader) return events;
    // Without a log the events are empty as well, so the store is then read whole.
    reader->readConversation(events.empty() ? StoreReader::Entries::all : StoreReader::Entries::promptTimes);
    if (events.empty()) return std::move(reader->info().events);
    timePrompts(events, reader->info().events);
    return events;
}

bool isCLISession(const SessionSummary& session) { return session.storage.key == std::optional<std::string>(std::string(storageKey)); }

// Reads the session's files anew at each call, as artifacts() does; nothing is kept between them.
Transcript transcript(const SessionSummary& session) { return TesselRender::transcript(fullEvents(session)); }

ArtifactReport artifacts(const SessionSummary& session) { return TesselRender::artifacts(fullEvents(session)); }

// The main path usually stands among the related ones as well, which does no harm to a maximum.
// Files without a time are passed over, and none is given when no file has one.
std::optional<double> lastWrite(const SessionSummary& session) {
    std::optional<double> newest;
    auto take = [&](const std::string& path) {
        if (std::optional<double> t = LiveHeuristics::fileMtime(path); t && (!newest || *t > *newest)) newest = t;
    };
    take(session.storage.path);
    take(session.storage.path + "-wal");
    for (const std::string& p : session.storage.related) take(p);
    return newest;
}

std::optional<std::string> resumeCommand(const SessionSummary& session) {
    // Quoting keeps the shell from splitting an id but would not stop the tool from reading "-x"
    // as an option, so such ids are turned away here.
    if (!isCLISession(session) || session.parentID || session.nativeID().empty() || session.nativeID().starts_with('-'))
        return std::nullopt;
    const std::optional<std::string_view> cwd = session.cwd ? std::optional<std::string_view>(*session.cwd) : std::nullopt;
    return ShellQuote::cdAnd(cwd, "cursor-agent --resume " + ShellQuote::quote(session.nativeID()));
}

}  // namespace ludrel::CursorAgentCLI

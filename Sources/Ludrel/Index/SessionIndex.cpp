#include "Ludrel/Index/SessionIndex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/HugeHeap.h"
#include "Ludrel/Index/IndexFile.h"
#include "Ludrel/Index/IndexSave.h"
#include "Ludrel/Index/StoredFile.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Util/Check.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/ThreadSafety.h"

namespace ludrel {

namespace {

using Table = StoredFile::Table;
using TablePtr = std::shared_ptr<const Table>;
constexpr std::size_t kAgents = agentCount;

std::size_t slot(AgentID a) { return static_cast<std::size_t>(a); }

double systemNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string errnoText(int err) { return std::strerror(err); }

using IndexFile::asideName;
using IndexFile::mapWholeFile;
using IndexFile::readChain;
using IndexFile::Segment;
using IndexFile::spansEndingAt;
using IndexFile::verified;
using IndexFile::writeAtomically;

// The folders of older layouts beside `keeping`: "v" followed by a decimal integer (an optional
// sign allowed) below the current version.
void removeOldVersions(const std::string& keeping) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path parent = fs::path(keeping).parent_path();
    fs::directory_iterator it(parent, ec);
    if (ec) return;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (name.size() < 2 || name[0] != 'v') continue;
        const char* digits = name.c_str() + 1;
        char* end = nullptr;
        errno = 0;
        long long version = std::strtoll(digits, &end, 10);
        // strtoll also skips leading blanks, which an integer reading would refuse.
        if (errno != 0 || *end != '\0' || end == digits || std::isspace(static_cast<unsigned char>(*digits)))
            continue;
        if (version >= SessionIndex::formatVersion) continue;
        std::error_code rmErr;
        fs::remove_all(entry.path(), rmErr);
    }
}

// Every summary of the sources, source after source, shared with them.
SessionList flatten(const std::vector<const CachedSource*>& sources) {
    std::size_t total = 0;
    for (const CachedSource* source : sources) total += source->summaries.size();
    SessionList::Refs out;
    out.reserve(total);
    for (const CachedSource* source : sources) SessionList::appendShared(out, source->summaries.shared());
    return SessionList(std::move(out));
}

// Whether the output's source is the table's, as it was: the same fingerprint, the very summaries
// and resume record (shared, not merely equal).
bool sameSource(const CachedSource& kept, const CachedSource& source) {
    if (kept.fingerprint != source.fingerprint) return false;
    if (!kept.summaries.sharesWith(source.summaries) && !(kept.summaries.empty() && source.summaries.empty())) return false;
    return kept.resume.sharesWith(source.resume) || (!kept.resume && !source.resume);
}

// What turns a table into the table of a scan's output, where the later of equal keys wins: the
// output's sources to put in (changed or new) and the table's sources no longer there. Told by one
// walk beside the table in key order, in which the scanner gives the sources it reused.
struct TableChanges {
    std::vector<std::size_t> put;  // places in the output's sources
    std::vector<Table::const_iterator> drop;
    std::vector<std::size_t> order;  // the output's sources in key order, equal keys as given

    bool empty() const { return put.empty() && drop.empty(); }

    static TableChanges between(const Table& table, const ScanOutput& output) {
        TableChanges changes;
        const std::vector<CachedSource>& sources = output.sources;
        changes.order = inKeyOrder(sources);
        const std::vector<std::size_t>& order = changes.order;
        // A key given again after the table's source was met is put in as new: put in order, the
        // later of equal keys wins. Each step compares two keys once (they share long prefixes).
        auto was = table.begin();
        for (const std::size_t i : order) {
            const CachedSource& source = sources[i];
            int c = 1;
            for (; was != table.end() && (c = was->first.compare(source.key)) < 0; ++was) changes.drop.push_back(was);
            if (was != table.end() && c == 0) {
                if (!sameSource(was->second, source)) changes.put.push_back(i);
                ++was;
            } else {
                changes.put.push_back(i);
            }
        }
        for (; was != table.end(); ++was) changes.drop.push_back(was);
        return changes;
    }

    // Makes `table`, the one these changes were told from, the output's table, moving the changed
    // sources out of the output.
    void applyTo(Table& table, ScanOutput& output) const {
        for (const auto it : drop) table.erase(it);
        for (const std::size_t i : put) {
            std::string key = output.sources[i].key;
            table.insert_or_assign(std::move(key), std::move(output.sources[i]));
        }
    }
};

struct SaveTimer {
    Mutex mutex;
    ConditionVariable cv;
    bool cancelled LUDREL_GUARDED_BY(mutex) = false;

    void cancel() {
        MutexLock lock(mutex);
        cancelled = true;
        cv.notify_all();
    }
};

}  // namespace

struct SessionIndex::Impl {
    struct PendingUpdate {
        std::optional<std::string> sourceKey;
        std::string sessionID;
        std::function<void(SessionSummary&)> change;
    };
    struct AgentState {
        TablePtr table;  // none: nothing cached
        StoredFilePtr stored;  // the file as last read or written; none when not mapped
        int scanning = 0;
        bool invalidatedDuringScan = false;
        std::vector<PendingUpdate> updatesDuringScan;
        std::vector<std::string> reports;
    };

    std::string directory;
    Options options;
    std::weak_ptr<Impl> self;
    // Set by flushAtQuit: scans still running start no further reads, and each saves what it read
    // as it ends, since no timer will.
    std::atomic<bool> quitting{false};
    // The saves the quit started (its own, and those of the scans that ended after it), each on a
    // thread of its own, so that neither the quit nor a scan thread waits for a write.
    Mutex quitMutex;
    ConditionVariable quitSaved;
    int quitSaves LUDREL_GUARDED_BY(quitMutex) = 0;
    ScanProgress progress;  // thread-safe on its own

    mutable Mutex mutex;  // guards everything below
    std::array<AgentState, kAgents> agents LUDREL_GUARDED_BY(mutex);
    std::bitset<kAgents> dirty LUDREL_GUARDED_BY(mutex), loaded LUDREL_GUARDED_BY(mutex), writeFailed LUDREL_GUARDED_BY(mutex);
    // Agents whose file is being read right now (without the lock), and those invalidated meanwhile.
    std::bitset<kAgents> loading LUDREL_GUARDED_BY(mutex);
    std::array<bool, kAgents> invalidatedWhileLoading LUDREL_GUARDED_BY(mutex){};
    ConditionVariable loadedCV;
    // Bumped at every change, so a flush clears `dirty` only when nothing changed while it wrote.
    std::array<uint64_t, kAgents> generation LUDREL_GUARDED_BY(mutex){};
    // Agents whose unreadable file could not be moved aside: never overwritten in this run.
    std::bitset<kAgents> keepFile LUDREL_GUARDED_BY(mutex);
    std::shared_ptr<SaveTimer> saveTimer LUDREL_GUARDED_BY(mutex);
    std::vector<std::string> reports LUDREL_GUARDED_BY(mutex);

    // An agent's file is written by one flush at a time, so that its writes land in the order of
    // their snapshots; different agents' files are written at once.
    std::array<Mutex, kAgents> writeMutexes;

    double now() const { return options.now ? options.now() : systemNow(); }

    void markDirty(AgentID agent) LUDREL_REQUIRES(mutex) {
        dirty.set(slot(agent));
        ++generation[slot(agent)];
    }

    void report(AgentID agent, std::string sentence) LUDREL_REQUIRES(mutex) {
        agents[slot(agent)].reports.push_back(sentence);
        reports.push_back(std::move(sentence));
    }

    std::string pathOf(AgentID agent) const { return directory + "/" + SessionIndex::fileName(agent); }

    // What reading an agent's file gave: a table, or why the file must be set aside.
    // The table is none when there is no file, or it was set aside.
    struct Loaded : StoredFile::Decoded {
        std::shared_ptr<StoredFile> stored;     // the mapped file and its records' bytes
        std::string copy;                       // where the whole file was copied when some did not
        int copyErr = 0;
        bool cutShort = false;                  // the last saves' segments are cut short or damaged
    };

    // Reads and decodes the agent's file. Touches no shared state, so it runs without the lock.
    Loaded load(AgentID agent) const {
        Loaded out;
        const std::string path = pathOf(agent);
        auto stored = std::make_shared<StoredFile>();
        int err = mapWholeFile(path, *stored->file);
        const std::string_view bytes = stored->file->bytes();
        // No file yet, or no folder to hold one (the next save reports why it cannot make it).
        if (err == ENOENT || err == ENOTDIR) return out;
        if (err == EFBIG) {
            out.unreadable = "it is larger than " + std::to_string(IndexFile::kMaxFileBytes >> 20) + " MB, more than an index holds";
            return out;
        }
        if (err) {
            out.unreadable = errnoText(err);
            return out;
        }
        // The checksums are checked while the records are decoded from the chain the file's frame
        // lays out: a file whose segments all match (nearly always) costs the longer of the two
        // instead of both. The check, which cannot be split, is the calling thread's first chunk of
        // the decode, while the foreground workers take the records; the calling thread then joins
        // them. So the load never waits for a thread to start, nor, on a busy machine, for one that
        // holds the whole check and is not given a core. Should a checksum fail, what was decoded
        // is dropped and the good segments are found and decoded again.
        if (const auto spans = spansEndingAt(bytes, bytes.size()); !spans.empty()) {
            std::vector<Segment> segments = verified(bytes, spans, false), checked;
            Loaded tentative;
            bool decoded = false;
            try {
                StoredFile::decode(segments, *stored, tentative, [&] { checked = verified(bytes, spans); });
                decoded = true;
            } catch (const std::exception&) {
                // No thread to spare: checked first, below.
            }
            if (decoded && checked.size() == spans.size() && !tentative.unreadable)
                return finishLoad(path, std::move(stored), segments, std::move(tentative));
            auto again = std::make_shared<StoredFile>();
            again->file = stored->file;
            stored = std::move(again);
        }
        std::vector<Segment> segments = readChain(bytes);
        if (segments.empty()) {
            out.unreadable = "its checksum does not match";
            return out;
        }
        StoredFile::decode(segments, *stored, out);
        if (out.unreadable) return out;
        return finishLoad(path, std::move(stored), segments, std::move(out));
    }

    // Sets what the load of `segments` leaves behind, and copies the file aside when some of its
    // records did not decode.
    Loaded finishLoad(const std::string& path, std::shared_ptr<StoredFile> stored, const std::vector<Segment>& segments,
                      Loaded out) const {
        const std::string_view bytes = stored->file->bytes();
        stored->end = segments.back().end;
        stored->sum = segments.back().sum;
        out.cutShort = stored->end < bytes.size();
        // Bytes past the good segments, or records that did not decode, are dropped by a whole write.
        stored->appendable = !out.cutShort && out.bad == 0;
        stored->file->release();
        out.stored = std::move(stored);
        if (out.bad > 0) {
            // Keep the whole file beside the new one before the next save drops what did not decode.
            out.copy = asideName(path, now());
            out.copyErr = writeAtomically(directory, std::filesystem::path(out.copy).filename().string(),
                                          [bytes](int fd) { return FS::writeAll(fd, bytes); });
        }
        return out;
    }

    // Reads the agent's file once per run. Caller holds the lock through `lock`, which is let go
    // while the file is read, so that the agents' files load side by side; a second caller for the
    // same agent waits for the first. (The analysis cannot follow a lock handed in and let go for
    // a while; callers are held to owning it, and it is owned again on every return.)
    void ensureLoaded(AgentID agent, UniqueMutexLock& lock) LUDREL_REQUIRES(mutex) LUDREL_NO_THREAD_SAFETY_ANALYSIS {
        const std::size_t i = slot(agent);
        loadedCV.wait(lock, [&]() LUDREL_REQUIRES(mutex) { return !loading[i]; });
        if (loaded[i]) return;
        loaded.set(i);
        loading.set(i);
        lock.unlock();
        Loaded result;
        try {
            result = load(agent);
        } catch (const std::exception& e) {
            result = Loaded{};
            result.unreadable = e.what();
        }
        lock.lock();
        loading.reset(i);
        loadedCV.notify_all();
        // An invalidate() made meanwhile wins: the file is not to be read over the empty table.
        if (std::exchange(invalidatedWhileLoading[i], false)) return;
        if (result.unreadable) return setAside(agent, pathOf(agent), *result.unreadable);
        if (result.cutShort) {
            // Written whole at the next save, which drops the bytes past the last good segment.
            report(agent, "The last save of the index of " + std::string(rawValue(agent)) + ", " + pathOf(agent) +
                              ", was cut short; the sessions it held will be read again.");
            markDirty(agent);
            scheduleSave();
        }
        if (result.bad > 0) {
            const std::string what = std::to_string(result.bad) + " of " + std::to_string(result.count) + " stored sources of " +
                                     std::string(rawValue(agent)) + " could not be read";
            if (result.copyErr) {
                // Without a copy, rewriting the file would lose those records for good.
                keepFile.set(i);
                report(agent, what + "; the index file could not be copied aside (" + errnoText(result.copyErr) +
                                  ") and will not be overwritten.");
            } else {
                report(agent, what + " and will be read again; the index file was copied to " + result.copy + ".");
                markDirty(agent);
                scheduleSave();
            }
        }
        if (result.table) {
            agents[i].table = std::move(result.table);
            agents[i].stored = std::move(result.stored);
        }
    }

    // A file that cannot be read or decoded: moved aside so no save replaces it, the agent starts empty.
    void setAside(AgentID agent, const std::string& path, const std::string& why) LUDREL_REQUIRES(mutex) {
        std::string aside = asideName(path, now());
        const std::string what = "The index file of " + std::string(rawValue(agent)) + " could not be read (" + why + ")";
        if (::rename(path.c_str(), aside.c_str()) == 0) {
            report(agent, what + "; it was moved to " + aside + " and its sessions will be read again.");
        } else {
            keepFile.set(slot(agent));
            report(agent, what + " nor moved aside (" + errnoText(errno) + "); it will not be overwritten.");
        }
    }

    void scheduleSave() LUDREL_REQUIRES(mutex) {
        if (saveTimer) return;
        auto timer = std::make_shared<SaveTimer>();
        saveTimer = timer;
        std::weak_ptr<Impl> weak = self;
        auto delay = options.saveDelay;
        std::thread([timer, weak, delay] {
            {
                UniqueMutexLock lock(timer->mutex);
                if (timer->cv.wait_for(lock, delay, [&]() LUDREL_REQUIRES(timer->mutex) { return timer->cancelled; })) return;
            }
            if (auto impl = weak.lock()) impl->flush();
        }).detach();
    }

    void cancelSave() LUDREL_REQUIRES(mutex) {
        if (saveTimer) saveTimer->cancel();
        saveTimer.reset();
    }

    static void applyUpdate(Table& table, const PendingUpdate& u) {
        for (auto& [key, source] : table) {
            if (u.sourceKey && key != *u.sourceKey) continue;
            bool matches = false;
            for (const auto& summary : source.summaries) matches = matches || summary.id() == u.sessionID;
            if (!matches) continue;
            for (auto& summary : source.summaries.edit())
                if (summary.id() == u.sessionID) u.change(summary);
            source.fingerprint = "stale";
        }
    }

    // Starts a flush on a thread of its own, which keeps the index's state alive until it ends;
    // `done` gets its result.
    void saveAtQuit(std::shared_ptr<std::promise<bool>> done) LUDREL_EXCLUDES(quitMutex) {
        {
            MutexLock lock(quitMutex);
            ++quitSaves;
        }
        std::thread([impl = self.lock(), done] {
            const bool saved = impl->flush();
            if (done) done->set_value(saved);
            MutexLock lock(impl->quitMutex);
            --impl->quitSaves;
            impl->quitSaved.notify_all();
        }).detach();
    }

    // Writes the changed agents (`only`, or all of them), each under its own write lock, side by
    // side. Not under the write locks of all at once: a flush that found one agent's save under way
    // (a scan's, as it ended) held the others' meanwhile, kept their own saves waiting, and wrote
    // them itself only after it, one after the other.
    bool flush(std::optional<AgentID> only = std::nullopt) LUDREL_EXCLUDES(mutex) {
        if (only) return flushAgent(*only);
        std::vector<AgentID> changed;
        {
            MutexLock lock(mutex);
            cancelSave();
            for (AgentID agent : allAgentIDs())
                if (dirty[slot(agent)] && !keepFile[slot(agent)]) changed.push_back(agent);
        }
        std::vector<std::future<bool>> others;
        for (std::size_t j = 0; j + 1 < changed.size(); ++j)
            others.push_back(std::async(std::launch::async, [this, agent = changed[j]] { return flushAgent(agent); }));
        bool saved = changed.empty() || flushAgent(changed.back());
        for (auto& f : others) saved = f.get() && saved;
        return saved;
    }

    // At its end, lets go of the table a save took on a worker, when that save found no file to
    // replace and the table is held nowhere else.
    struct ReleaseAfterFirstWrite {
        TablePtr& table;
        const StoredFilePtr& stored;
        ~ReleaseAfterFirstWrite() {
            if (stored || table.use_count() != 1) return;
            WorkerPool& pool = WorkerPool::shared();
            pool.ensureWidth(1);
            pool.submit([last = std::move(table)]() mutable { last.reset(); });
        }
    };

    // Writes the agent when it changed; false when the write failed.
    bool flushAgent(AgentID agent) LUDREL_EXCLUDES(mutex) {
        const std::size_t i = slot(agent);
        // One save of the agent at a time, so that its writes land in the order of their snapshots.
        MutexLock writeLock(writeMutexes[i]);
        TablePtr table;
        StoredFilePtr stored;
        // Once a first write of the agent's file moved the sources into the file it wrote, this
        // save holds the last of the table it took, thousands of sources whose release, node by
        // node, cost the caller waiting on the save several milliseconds after the file was whole:
        // released on a worker instead. Not after a save that replaced a file: the table's resume
        // records and texts may lie in that file, which is let go of as the save returns.
        const ReleaseAfterFirstWrite release{table, stored};
        uint64_t gen = 0;
        {
            MutexLock lock(mutex);
            if (!dirty[i] || keepFile[i]) return true;
            TablePtr& current = agents[i].table;
            if (current) current = IndexSave::dropOldResumes(current, now() - SessionIndex::resumeRetentionSeconds);
            table = current;
            stored = agents[i].stored;
            gen = generation[i];
        }

        if (options.saving) options.saving(agent);
        IndexSave::Outcome o = IndexSave::save(directory, SessionIndex::fileName(agent), table, stored);

        MutexLock lock(mutex);
        if (o.encodeError) {
            // Encoding the same table again would fail the same way: report it and let it be.
            report(agent, "The index of " + std::string(rawValue(agent)) + " could not be encoded: " + *o.encodeError + ".");
            if (generation[i] == gen) dirty.reset(i);
            return true;
        }
        if (o.writeError) {
            if (!writeFailed[i])
                report(agent, "The index of " + std::string(rawValue(agent)) + " could not be saved as " + pathOf(agent) + " (" +
                                  errnoText(o.writeError) + "); it will be tried again.");
            writeFailed.set(i);
            scheduleSave();
            return false;
        }
        if (o.stored) {  // none when the file already held the table
            agents[i].stored = std::move(o.stored);
            // Unless a scan or an edit replaced the table meanwhile (the next save moves those).
            if (o.rebased && agents[i].table == table) agents[i].table = std::move(o.rebased);
        }
        writeFailed.reset(i);
        if (generation[i] == gen) dirty.reset(i);
        return true;
    }
};

std::string SessionIndex::defaultDirectory() {
    return AppIdentity::supportDirectory() + "/Index/v" + std::to_string(formatVersion);
}

std::string SessionIndex::sealed(std::string propertyList) { return IndexFile::sealed(std::move(propertyList)); }

std::string SessionIndex::fileName(AgentID agent) { return std::string(rawValue(agent)) + ".plist"; }

SessionIndex::SessionIndex() : SessionIndex(defaultDirectory()) { removeOldVersions(impl_->directory); }

SessionIndex::SessionIndex(std::string directory) : SessionIndex(std::move(directory), Options()) {}

SessionIndex::SessionIndex(std::string directory, Options options) : impl_(std::make_shared<Impl>()) {
    impl_->directory = std::move(directory);
    impl_->options = std::move(options);
    impl_->self = impl_;
    std::error_code ec;
    std::filesystem::create_directories(impl_->directory, ec);
}

SessionIndex::~SessionIndex() {
    MutexLock lock(impl_->mutex);
    impl_->cancelSave();
}

const std::string& SessionIndex::directory() const { return impl_->directory; }

std::map<AgentID, ScanProgress::Count> SessionIndex::progress() const { return impl_->progress.running(); }

SessionList SessionIndex::cachedSummaries(AgentID agent) {
    TablePtr table;
    {
        UniqueMutexLock lock(impl_->mutex);
        impl_->ensureLoaded(agent, lock);
        table = impl_->agents[slot(agent)].table;
    }
    if (!table) return {};
    std::vector<const CachedSource*> sources;
    sources.reserve(table->size());
    for (const auto& [key, source] : *table) sources.push_back(&source);
    return flatten(sources);
}

SessionIndex::ScanResult SessionIndex::scan(const AgentProvider& reader, const ProviderContext& context) {
    const AgentID agent = reader.descriptor().id;
    Impl& im = *impl_;
    TablePtr before;
    std::chrono::steady_clock::time_point start;
    {
        UniqueMutexLock lock(im.mutex);
        im.ensureLoaded(agent, lock);
        start = std::chrono::steady_clock::now();
        auto& st = im.agents[slot(agent)];
        before = st.table ? st.table : std::make_shared<Table>();
        LUDREL_CHECK(st.scanning == 0, "one scan of an agent at a time");
        if (st.scanning++ == 0) {
            st.invalidatedDuringScan = false;
            st.updatesDuringScan.clear();
        }
    }

    ScanOutput output;
    bool readerFailed = false;
    try {
        const FileScanner::StopScope stopAtQuit(&im.quitting);
        // Resume records the next save would drop are not made.
        const FileScanner::ResumeCutoffScope recentOnly(im.now() - resumeRetentionSeconds);
        const ScanProgress::Scope counting(im.progress, agent);
        // The scan's sources and summaries are built on this thread too.
        HugeHeap::adviseThisThread();
        output = reader.scan(context, *before);
        UnreadableSources::keep(*before, output);
    } catch (const std::exception& e) {
        // The contract says a scan never fails; should one throw all the same, keep what we had.
        readerFailed = true;
        output.errors.push_back(std::string("The scan of ") + std::string(rawValue(agent)) + " failed: " + e.what());
    }

    ScanResult result;
    {
        std::vector<const CachedSource*> sources;
        sources.reserve(output.sources.size());
        for (const auto& source : output.sources) sources.push_back(&source);
        result.summaries = flatten(sources);
    }

    // A scan that reused every source as it was (an unchanged rescan) keeps the table in place:
    // nothing to build and nothing to free, unless an edit made meanwhile is to be applied again.
    // One that changed a few sources of thousands changes those where they stand, when nothing
    // else holds the table.
    TableChanges changes;
    if (!readerFailed) changes = TableChanges::between(*before, output);
    const bool unchanged = !readerFailed && output.parsedCount == 0 && changes.empty();
    // In the key order the changes were told in, each source goes in at the end of the table, where
    // in the scan's order each was a walk down the tree comparing long paths (a cold scan's sources
    // come in the order their parses ended).
    auto build = [&output, &changes] {
        auto table = std::make_shared<Table>();
        for (const std::size_t i : changes.order) {
            CachedSource& source = output.sources[i];
            std::string key = source.key;
            table->insert_or_assign(table->end(), std::move(key), std::move(source));  // the later of equal keys wins
        }
        return table;
    };

    UniqueMutexLock lock(im.mutex);
    auto& st = im.agents[slot(agent)];
    bool changed = false;
    std::shared_ptr<Table> table;
    // Every holder of a table takes it from the agent's state under the lock: held by the state and
    // this scan alone, no one else reads it. (Only the scan changes a table after it is made, and
    // scans of one agent do not overlap; every table is made as a changeable one.)
    if (!readerFailed && !unchanged && st.table == before && before.use_count() == 2) {
        std::atomic_thread_fence(std::memory_order_acquire);  // after the last reads of holders let go
        const std::size_t size = before->size();
        changes.applyTo(const_cast<Table&>(*before), output);
        changed = output.parsedCount > 0 || before->size() != size;
    } else if (!readerFailed && (!unchanged || st.invalidatedDuringScan || !st.updatesDuringScan.empty())) {
        // Otherwise the table in place is the one scanned, or the same sources as a save meanwhile
        // moved into the file it wrote.
        lock.unlock();
        table = build();
        lock.lock();
        changed = !unchanged && (output.parsedCount > 0 || table->size() != before->size());
    }
    if (table) {
        // Changes made while the reader ran are not in its output: apply them again.
        if (st.invalidatedDuringScan) {
            table->clear();
            changed = true;
        }
        for (const auto& u : st.updatesDuringScan) {
            Impl::applyUpdate(*table, u);
            changed = true;
        }
        st.table = std::move(table);
    }
    if (--st.scanning == 0) st.updatesDuringScan.clear();
    if (changed) {
        im.markDirty(agent);
        im.scheduleSave();
    }

    result.stats.parsed = output.parsedCount;
    result.stats.reused = output.reusedCount;
    result.stats.duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.stats.errors = std::move(output.errors);
    for (auto& r : st.reports) result.stats.errors.push_back(std::move(r));
    st.reports.clear();
    // A scan that ends after the quit's save is saved now, or what it read is lost; the scan's
    // thread does not wait for the write, which the quit may leave unfinished (see awaitQuitSaves).
    if (changed && im.quitting) {
        lock.unlock();
        im.saveAtQuit(nullptr);
    }
    return result;
}

void SessionIndex::update(AgentID agent, const std::optional<std::string>& sourceKey, const std::string& sessionID,
                          const std::function<void(SessionSummary&)>& change) {
    UniqueMutexLock lock(impl_->mutex);
    impl_->ensureLoaded(agent, lock);
    auto& st = impl_->agents[slot(agent)];
    if (!st.table) return;
    Impl::PendingUpdate u{sourceKey, sessionID, change};
    auto table = std::make_shared<Table>(*st.table);
    Impl::applyUpdate(*table, u);
    st.table = std::move(table);
    if (st.scanning > 0) st.updatesDuringScan.push_back(std::move(u));
    impl_->markDirty(agent);
    impl_->scheduleSave();
}

void SessionIndex::invalidate(AgentID agent) {
    MutexLock lock(impl_->mutex);
    auto& st = impl_->agents[slot(agent)];
    st.table = std::make_shared<Table>();
    if (st.scanning > 0) {
        st.invalidatedDuringScan = true;
        st.updatesDuringScan.clear();
    }
    // The file is not read now, and must not be read later over the empty table.
    impl_->loaded.set(slot(agent));
    if (impl_->loading[slot(agent)]) impl_->invalidatedWhileLoading[slot(agent)] = true;
    impl_->markDirty(agent);
    impl_->scheduleSave();
}

bool SessionIndex::flush() { return impl_->flush(); }

bool SessionIndex::flush(AgentID agent) { return impl_->flush(agent); }

bool SessionIndex::flushAtQuit(std::chrono::milliseconds bound) {
    impl_->quitting = true;
    auto done = std::make_shared<std::promise<bool>>();
    auto future = done->get_future();
    impl_->saveAtQuit(done);
    if (future.wait_for(bound) != std::future_status::ready) return false;
    return future.get();
}

bool SessionIndex::awaitQuitSaves(std::chrono::steady_clock::time_point until) {
    Impl& im = *impl_;
    UniqueMutexLock lock(im.quitMutex);
    auto none = [&]() LUDREL_REQUIRES(im.quitMutex) { return im.quitSaves == 0; };
    if (until == std::chrono::steady_clock::time_point::max()) {
        im.quitSaved.wait(lock, none);
        return true;
    }
    const auto left = until - std::chrono::steady_clock::now();
    return im.quitSaved.wait_for(lock, std::max(left, decltype(left)::zero()), none);
}

bool SessionIndex::hasUnsavedChanges() const {
    MutexLock lock(impl_->mutex);
    return impl_->dirty.any();
}

bool SessionIndex::savePending() const {
    MutexLock lock(impl_->mutex);
    return impl_->saveTimer != nullptr;
}

std::vector<std::string> SessionIndex::takeReports() {
    MutexLock lock(impl_->mutex);
    auto out = std::move(impl_->reports);
    impl_->reports.clear();
    for (auto& st : impl_->agents) st.reports.clear();
    return out;
}

}  // namespace ludrel

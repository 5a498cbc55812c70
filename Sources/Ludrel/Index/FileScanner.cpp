#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/ScanProgress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/FolderStamps.h"
#include "Ludrel/Util/PrefixRange.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/ThreadSafety.h"

namespace ludrel::FileScanner {

namespace {

thread_local const std::atomic<bool>* currentStop = nullptr;
thread_local double currentResumeCutoff = -std::numeric_limits<double>::infinity();

}  // namespace

StopScope::StopScope(const std::atomic<bool>* stop) : outer_(currentStop) { currentStop = stop; }
StopScope::~StopScope() { currentStop = outer_; }
const std::atomic<bool>* StopScope::current() { return currentStop; }

ResumeCutoffScope::ResumeCutoffScope(double cutoff) : outer_(currentResumeCutoff) { currentResumeCutoff = cutoff; }
ResumeCutoffScope::~ResumeCutoffScope() { currentResumeCutoff = outer_; }
double ResumeCutoffScope::current() { return currentResumeCutoff; }

bool endedBefore(const std::vector<SessionSummary>& sessions, double cutoff) {
    double newest = -std::numeric_limits<double>::infinity();
    for (const SessionSummary& s : sessions)
        if (s.updatedAt && *s.updatedAt > newest) newest = *s.updatedAt;
    return newest < cutoff;
}

bool keepsResume(const std::vector<SessionSummary>& sessions) {
    return !endedBefore(sessions, currentResumeCutoff);
}

std::optional<std::string> fingerprint(const std::string& path) {
    auto fp = FileFingerprint::of(path);
    if (!fp) return std::nullopt;
    return fp->text();
}

int defaultConcurrency() {
    return static_cast<int>(std::max<std::size_t>(2, WorkerPool::activeProcessorCount()));
}

namespace {

struct WorkItem {
    const std::string* key;
    std::string fingerprint;
    const CachedSource* cached;
    int64_t size = 0;
    bool recent = false;  // its default stamp is of a write within RecentWrites' window of the scan's start
};

// Whether a failed fingerprint means the item is gone (drop it) rather than unreadable for now
// (keep what we had). Returns the error number of a failure that is not "gone", 0 otherwise.
int transientStatError(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return 0;
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) return 0;
    return err;
}

// Cached sources the listing did not give are gone only when their folder could be listed or is
// gone itself. A folder that could not be listed (no permission, an I/O error) keeps its sources,
// and is named once, at its highest such folder, in the output's errors.
// With `within`, only the cached sources in those folders are looked at.
void keepUnlisted(const std::vector<const CachedSource*>& found, const std::map<std::string, CachedSource>& cache,
                  const std::vector<std::string>* within, std::vector<CachedSource>& kept, std::vector<std::string>& errors) {
    if (within && within->empty()) return;  // no folder to look in
    // Sorted, for lookups without a node for each of thousands of sources.
    std::vector<const CachedSource*> listed(found);
    std::sort(listed.begin(), listed.end(), std::less<>());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    if (!within && listed.size() == cache.size()) return;
    std::unordered_map<std::string, std::error_code> folders;  // folder -> why it cannot be listed
    auto status = [&](const std::string& folder) -> const std::error_code& {
        auto [it, fresh] = folders.try_emplace(folder);
        if (fresh) it->second = FS::listable(folder);
        return it->second;
    };
    std::set<std::string> reported;
    // In key order the sources of one folder mostly come together: its status is looked up once for
    // each run of them (thousands of rows of one database may all be "not listed" here).
    std::string_view lastFolder;
    const std::error_code* lastWhy = nullptr;
    auto consider = [&](const std::string& key, const CachedSource& source) {
        if (std::binary_search(listed.begin(), listed.end(), &source, std::less<>())) return;
        const auto slash = key.rfind('/');
        if (slash == std::string::npos || slash == 0) return;
        const std::string_view folder(key.data(), slash);
        if (!lastWhy || folder != lastFolder) {
            lastWhy = &status(std::string(folder));  // the map's nodes stay put as it grows
            lastFolder = folder;
        }
        const std::error_code why = *lastWhy;
        if (!why || FS::gone(why)) return;
        kept.push_back(source);
        // Name the highest folder that cannot be listed either, not each of its sub-folders.
        std::string top(folder);
        std::error_code topWhy = why;
        for (auto up = top.rfind('/'); up != std::string::npos && up > 0; up = top.rfind('/')) {
            std::string parent = top.substr(0, up);
            const std::error_code e = status(parent);
            if (!e || FS::gone(e)) break;
            top = std::move(parent);
            topWhy = e;
        }
        if (reported.insert(top).second)
            errors.push_back("Could not list " + FS::displayPath(top) + " (" + topWhy.message() +
                             "); its sessions are kept as they were.");
    };
    if (!within) {
        for (const auto& [key, source] : cache) consider(key, source);
        return;
    }
    // Each folder's sources are one run of the cache's keys. A folder inside another is the other's.
    std::vector<std::string> prefixes;
    for (const std::string& folder : *within) prefixes.push_back(folder + "/");
    std::sort(prefixes.begin(), prefixes.end());
    std::string_view outer;
    for (const std::string& prefix : prefixes) {
        if (!outer.empty() && prefix.starts_with(outer)) continue;
        outer = prefix;
        for (const auto& [key, source] : prefixRange(cache, prefix)) consider(key, source);
    }
}

// The size at the head of a default change stamp ("size|mtimeMs|inode|ctimeNs").
std::optional<int64_t> stampedSize(std::string_view stamp) {
    int64_t size = 0;
    const auto [end, error] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), size);
    if (error != std::errc() || end == stamp.data() + stamp.size() || *end != '|' || size < 0) return std::nullopt;
    return size;
}

// A FIFO, socket or device (links followed).
bool isSpecial(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int64_t fileSize(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace

namespace {

// `ownedKeys`, when given, is `keys` itself, the caller's to give away: a reused source takes its key.
// `taken`, with `hits`: the sources the reader's pass took over itself, by index (none for the others).
ScanOutput scanWith(const std::vector<std::string>& keys, std::vector<std::string>* ownedKeys,
                    const std::map<std::string, CachedSource>& cache, int concurrency,
                    const FingerprintFn& fingerprintFn, bool concurrentFingerprint,
                    std::vector<std::optional<std::string>>* given, const std::vector<const CachedSource*>* hits,
                    std::vector<std::optional<CachedSource>>* taken, const std::vector<std::string>* within,
                    const StaleFn& stale, const ParseFn& parse, int64_t byteBudget, WorkerPool* pool) {
    ScanOutput out;
    std::vector<CachedSource> kept;  // sources held over because their file could not be read now
    const ScanProgress::Tally tally = ScanProgress::Tally::current();
    tally.found(int64_t(keys.size()));

    // The parses run on the workers under the cutoff of this thread.
    auto runParse = [&parse, cutoff = currentResumeCutoff](const WorkItem& w) {
        const ResumeCutoffScope recent(cutoff);
        try {
            return parse(*w.key, w.fingerprint, w.cached);
        } catch (const std::exception& e) {
            return ParseOutcome::failed("Could not read " + *w.key + ": " + e.what());
        } catch (...) {
            return ParseOutcome::failed("Could not read " + *w.key + ".");
        }
    };
    auto settle = [&](const WorkItem& item, ParseOutcome outcome) {
        // A reader that found no session in a FIFO, socket or device named like its files says
        // nothing of it; the scan does, and keeps what the file gave before.
        if (!outcome.failure && !outcome.warning && (!outcome.source || outcome.source->summaries.empty()) &&
            isSpecial(*item.key))
            outcome = ParseOutcome::failed("Skipped " + FS::displayPath(*item.key) + ": not a regular file.");
        tally.read(1);
        if (outcome.warning) out.errors.push_back(std::move(*outcome.warning));
        if (outcome.failure) {
            out.errors.push_back(std::move(*outcome.failure));
            if (item.cached) kept.push_back(*item.cached);
        } else if (outcome.source) {
            // Read under the stamp of a write that a write still to come may share (the same
            // times, and a file rewritten in place of the same size): kept stale, so that the next
            // scan reads it again rather than take this reading over for good.
            if (item.recent && outcome.source->fingerprint == item.fingerprint)
                outcome.source->fingerprint = std::string(CachedSource::staleFingerprint);
            out.sources.push_back(std::move(*outcome.source));
            ++out.parsedCount;
        }
    };

    // Split: reuse what is unchanged, queue the rest.
    // The change stamps first. A rescan of thousands of unchanged files is all stat calls, so the
    // default stamps are taken on all cores: on the foreground workers, since the scan waits for
    // them (a few milliseconds at most, which at a lowered priority on a busy machine would be
    // many), in small chunks, so that the scan waits little for the chunk a worker took last.
    // Default stamps are kept as numbers and written out as text only for comparison, and as a
    // string only for a file to parse.
    std::vector<std::optional<std::string>> prints;
    std::vector<std::optional<FileFingerprint>> stamps;
    // What the chunks of default stamps found of each key: its cached source, whether its stamp was
    // that source's, and the copy taken over when it was and the source is not stale.
    struct Early {
        const CachedSource* cached = nullptr;
        bool checked = false;
        std::optional<CachedSource> reused;
    };
    std::vector<Early> early;
    constexpr std::size_t chunkSize = 32;
    auto onAllCores = [&](const std::function<void(std::size_t)>& one) {
        WorkerPool::forEachIndex(keys.size(), chunkSize, one, WorkerPool::foreground());
    };
    // Stamps the reader took itself, in a pass of its own over the sources, count as its function's.
    const bool ownStamps = fingerprintFn || given;
    // Taken before the default stamps, which it judges.
    const RecentWrites recent = RecentWrites::now();
    if (given) {
        prints = std::move(*given);
        prints.resize(keys.size());
    } else if (fingerprintFn) {
        prints.resize(keys.size());
        if (concurrentFingerprint) onAllCores([&](std::size_t i) { prints[i] = fingerprintFn(keys[i]); });
        else
            for (std::size_t i = 0; i < keys.size(); ++i) prints[i] = fingerprintFn(keys[i]);
    } else {
        // With the stamps, each chunk finds its files' cached sources (one search a chunk, then the
        // next source of the cache's order, as below) and takes over those unchanged: copying
        // thousands of sources, a few cache misses each, was much of a rescan's time on this thread.
        stamps.resize(keys.size());
        // A first scan finds no cached source: nothing to note a key for.
        if (!cache.empty()) early.resize(keys.size());
        WorkerPool::forEachChunk((keys.size() + chunkSize - 1) / chunkSize, [&](std::size_t chunk) {
            FolderStamps folder;
            auto next = cache.end();
            for (std::size_t i = chunk * chunkSize; i < std::min(keys.size(), (chunk + 1) * chunkSize); ++i) {
                stamps[i] = folder.of(keys[i]);
                const auto hit = next != cache.end() && next->first == keys[i] ? next : cache.find(keys[i]);
                if (hit == cache.end()) continue;
                next = std::next(hit);
                Early& e = early[i];
                e.cached = &hit->second;
                FileFingerprint::TextBuffer buffer;
                if (!stamps[i] || hit->second.fingerprint != stamps[i]->text(buffer)) continue;
                e.checked = true;
                if (!(stale && stale(hit->second))) e.reused = hit->second;
            }
        }, WorkerPool::foreground());
    }

    out.sources.reserve(keys.size());
    std::vector<WorkItem> work;
    std::vector<const CachedSource*> found;  // the cache's sources the keys name
    found.reserve(keys.size());
    // Readers mostly list their keys in the cache's order, where the source after the last one found
    // is the next key's: one comparison rather than a search through thousands of long paths.
    auto after = cache.end();
    auto lookup = [&](const std::string& key) -> const CachedSource* {
        auto hit = after != cache.end() && after->first == key ? after : cache.find(key);
        if (hit == cache.end()) return nullptr;
        after = std::next(hit);
        return &hit->second;
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        if (taken && (*taken)[i]) {
            found.push_back((*hits)[i]);
            out.sources.push_back(std::move(*(*taken)[i]));
            ++out.reusedCount;
            continue;
        }
        if (!early.empty() && early[i].reused) {
            found.push_back(early[i].cached);
            out.sources.push_back(std::move(*early[i].reused));
            ++out.reusedCount;
            continue;
        }
        FileFingerprint::TextBuffer buffer;
        std::optional<std::string_view> fp;
        if (ownStamps) {
            if (prints[i]) fp = *prints[i];
        } else if (stamps[i]) {
            fp = stamps[i]->text(buffer);
        }
        const CachedSource* cached = nullptr;
        if (hits) cached = (*hits)[i];
        else if (!early.empty()) cached = early[i].cached;
        else cached = lookup(key);
        if (cached) found.push_back(cached);
        if (!fp) {
            if (cached) {
                if (int err = transientStatError(key)) {
                    out.errors.push_back("Could not examine " + FS::displayPath(key) + ": " + std::strerror(err) + ".");
                    kept.push_back(*cached);
                }
            }
            continue;
        }
        // A source the chunks compared and did not take over is stale.
        const bool unchanged = cached && cached->fingerprint == *fp && (early.empty() || !early[i].checked);
        if (unchanged && !(stale && stale(*cached))) {
            // A stamp the reader took is a string of the scan's own, equal to the cached one: taken
            // over rather than copied, as is the key when the caller gave its keys away.
            if (ownStamps) out.sources.push_back(cached->reusedAs(ownedKeys ? std::move((*ownedKeys)[i]) : key, std::move(*prints[i])));
            else out.sources.push_back(*cached);
            ++out.reusedCount;
            continue;
        }
        work.push_back(WorkItem{&key, std::string(*fp), cached, 0, !ownStamps && recent.holdOf(*stamps[i])});
    }

    tally.read(int64_t(keys.size() - work.size()));  // taken over, gone or kept as they were

    // Some cached sources no key named: they leave the output unless their folder could not be
    // listed. (Keys naming every cached source, the usual case, spare the check; a key listed twice
    // may hide one, which then leaves.)
    if (within || found.size() != cache.size()) keepUnlisted(found, cache, within, kept, out.errors);

    if (work.size() == 1) {
        // One changed source (a live session that grew): parsed here, without a hand-over to a
        // worker that runs at a lower priority.
        settle(work.front(), runParse(work.front()));
    } else if (!work.empty()) {
        // Size, then largest first; a stable sort keeps the keys' order among equal sizes. A key
        // listed twice is sized once (its first size counts). The default change stamp begins with
        // the size, which spares a second stat a file before the first parse can start.
        std::unordered_map<std::string_view, int64_t> sizes;
        for (auto& item : work) {
            auto [it, fresh] = sizes.try_emplace(*item.key, 0);
            if (fresh) {
                std::optional<int64_t> stamped;
                if (!ownStamps) stamped = stampedSize(item.fingerprint);
                it->second = stamped ? *stamped : fileSize(*item.key);
            }
            item.size = it->second;
        }
        std::stable_sort(work.begin(), work.end(),
                         [](const WorkItem& a, const WorkItem& b) { return a.size > b.size; });

        const std::size_t width = static_cast<std::size_t>(std::max(concurrency, 1));
        WorkerPool& workers = pool ? *pool : WorkerPool::shared();
        workers.ensureWidth(std::min(width, work.size()));

        // Each worker takes the next file itself as it finishes one and settles what it read, so a
        // scan of thousands of small logs is not a hand-over to this thread and back per log. After
        // a turn of a few files a worker goes back to the end of the pool's queue, so that the scans
        // of other agents sharing the pool go on side by side.
        constexpr int kTurn = 16;
        // What the workers share, under its lock; the files' outcomes are settled under it too.
        struct Shared {
            Mutex mutex;
            ConditionVariable room;  // a parse ended: the byte budget may let the next one start
            ConditionVariable left;  // the last worker left
            std::size_t next LUDREL_GUARDED_BY(mutex) = 0;
            std::size_t running LUDREL_GUARDED_BY(mutex) = 0;
            std::size_t active LUDREL_GUARDED_BY(mutex) = 0;
            int64_t inflight LUDREL_GUARDED_BY(mutex) = 0;
        } shared;
        const std::atomic<bool>* stop = currentStop;
        std::function<void()> worker = [&] {
            UniqueMutexLock lock(shared.mutex);
            for (int taken = 0; shared.next < work.size() && !(stop && stop->load());) {
                if (taken == kTurn) {
                    lock.unlock();
                    workers.submit(worker);
                    return;
                }
                const WorkItem& item = work[shared.next];
                // The first item that does not fit waits for room: smaller ones are not pulled
                // forward, so a large file is not starved by a stream of small ones.
                if (shared.running > 0 && shared.inflight + item.size > byteBudget) {
                    shared.room.wait(lock);
                    continue;
                }
                const std::size_t index = shared.next++;
                ++shared.running;
                ++taken;
                shared.inflight += item.size;
                lock.unlock();
                ParseOutcome outcome = runParse(work[index]);
                lock.lock();
                --shared.running;
                shared.inflight -= work[index].size;
                settle(work[index], std::move(outcome));
                shared.room.notify_all();
            }
            // Notified under the lock: once it is released the scan may return and take these
            // locals with it.
            if (--shared.active == 0) shared.left.notify_all();
        };
        UniqueMutexLock lock(shared.mutex);
        shared.active = std::min(width, work.size());
        workers.submit(worker, shared.active);
        shared.left.wait(lock, [&]() LUDREL_REQUIRES(shared.mutex) { return shared.active == 0; });
        // Stopped early: what was not read keeps what the cache held.
        for (; shared.next < work.size(); ++shared.next)
            if (work[shared.next].cached) kept.push_back(*work[shared.next].cached);
    }

    for (auto& source : kept) {
        out.sources.push_back(std::move(source));
        ++out.reusedCount;
    }
    return out;
}

}  // namespace

ScanOutput scan(const std::vector<std::string>& keys, const std::map<std::string, CachedSource>& cache, int concurrency,
                const FingerprintFn& fingerprint, const StaleFn& stale, const ParseFn& parse, int64_t byteBudget,
                WorkerPool* pool) {
    return scanWith(keys, nullptr, cache, concurrency, fingerprint, false, nullptr, nullptr, nullptr, nullptr, stale, parse,
                    byteBudget, pool);
}

ScanOutput scan(const std::vector<std::string>& keys, const std::map<std::string, CachedSource>& cache, int concurrency,
                const ConcurrentFingerprint& fingerprint, const StaleFn& stale, const ParseFn& parse) {
    return scanWith(keys, nullptr, cache, concurrency, fingerprint.fn, true, nullptr, nullptr, nullptr, nullptr, stale, parse,
                    inflightByteBudget, nullptr);
}

Examined examined(const std::string& key, std::optional<std::string_view> stamp, const std::map<std::string, CachedSource>& cache,
                  const StaleFn& stale) {
    const auto hit = cache.find(key);
    if (hit == cache.end()) return Examined{.key = key, .fingerprint = stamp ? std::optional<std::string>(*stamp) : std::nullopt};
    if (stamp && hit->second.fingerprint == *stamp && !(stale && stale(hit->second)))
        return Examined{.cached = &hit->second, .reused = hit->second};
    return Examined{.key = key, .fingerprint = stamp ? std::optional<std::string>(*stamp) : std::nullopt, .cached = &hit->second};
}

namespace {

// `folders`: where the reader's sources lie, or null when the cache holds the reader's sources alone.
ScanOutput scanExaminedWithin(std::vector<Examined> sources, const std::vector<std::string>* folders,
                              const std::map<std::string, CachedSource>& cache, int concurrency, const ParseFn& parse,
                              const StaleFn& stale) {
    std::vector<std::string> keys;
    std::vector<std::optional<std::string>> prints;
    std::vector<const CachedSource*> hits;
    std::vector<std::optional<CachedSource>> taken;
    keys.reserve(sources.size());
    prints.reserve(sources.size());
    hits.reserve(sources.size());
    taken.reserve(sources.size());
    for (Examined& source : sources) {
        keys.push_back(std::move(source.key));
        prints.push_back(std::move(source.fingerprint));
        hits.push_back(source.cached);
        taken.push_back(std::move(source.reused));
    }
    return scanWith(keys, &keys, cache, concurrency, {}, false, &prints, &hits, &taken, folders, stale, parse, inflightByteBudget,
                    nullptr);
}

}  // namespace

ScanOutput scanExamined(std::vector<Examined> sources, const std::vector<std::string>& folders,
                        const std::map<std::string, CachedSource>& cache, int concurrency, const ParseFn& parse,
                        const StaleFn& stale) {
    return scanExaminedWithin(std::move(sources), &folders, cache, concurrency, parse, stale);
}

ScanOutput scanExamined(std::vector<Examined> sources, const std::map<std::string, CachedSource>& cache, int concurrency,
                        const ParseFn& parse, const StaleFn& stale) {
    return scanExaminedWithin(std::move(sources), nullptr, cache, concurrency, parse, stale);
}

}  // namespace ludrel::FileScanner

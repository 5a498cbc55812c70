#pragma once
// The shared engine of the file-based readers: turns a list of file paths and the cached table the
// session index handed over into a ScanOutput. Unchanged files are reused without being opened;
// changed and new files are parsed in parallel, largest first, with at most `concurrency` parses at
// once and at most a byte budget of file sizes under parse at once (a file larger than the budget
// runs alone).
//
// ResumeCodec turns a reader's resume record into the opaque `resume` bytes of a CachedSource and
// back; bytes that do not decode count as no record, and the reader reads the file from its start.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Model/ScanOutput.h"
#include "Ludrel/Util/Coding.h"

namespace ludrel {

class WorkerPool;

namespace FileScanner {

// The most file bytes under parse at the same time (160 MiB), unless a single file is larger.
inline constexpr int64_t inflightByteBudget = 167772160;

// "size|mtimeMs|inode" of the path (links followed), or none when it cannot be examined.
std::optional<std::string> fingerprint(const std::string& path);

// The number of parses the readers run at once: the processors this process may use, at least 2.
int defaultConcurrency();

// What one parse gives back.
//  - a source: stored under the key with its new fingerprint;
//  - nothing: the file yields no session, and the key leaves the output;
//  - a failure: the file could not be read (or only partly). The previous cached source, if any, is
//    kept unchanged, old fingerprint included, so the next scan tries again, and the sentence goes
//    to the output's errors. A partial read must report this, never a source with the new
//    fingerprint.
// A source may come with a warning: a sentence for the output's errors about what the read left
// out (a line too long to read), while the source is stored as usual.
// A parse that gives no session for a FIFO, socket or device counts as a failure ("Skipped <path>:
// not a regular file."), whatever the reader returned: such a file is never taken for an empty one.
// A parse function may simply return std::optional<CachedSource>; it converts.
struct ParseOutcome {
    std::optional<CachedSource> source;
    std::optional<std::string> failure;
    std::optional<std::string> warning;

    ParseOutcome() = default;
    ParseOutcome(std::nullopt_t) {}
    ParseOutcome(CachedSource s) : source(std::move(s)) {}
    ParseOutcome(std::optional<CachedSource> s) : source(std::move(s)) {}
    static ParseOutcome failed(std::string sentence) {
        ParseOutcome o;
        o.failure = std::move(sentence);
        return o;
    }
};

using FingerprintFn = std::function<std::optional<std::string>(const std::string& path)>;
// A reader's fingerprint function that only reads (files, and data that stays put during the scan),
// so it may run on several threads at once: taken on all cores like the default stamps. A rescan of
// thousands of unchanged sources is mostly these stat calls.
struct ConcurrentFingerprint {
    explicit ConcurrentFingerprint(FingerprintFn f) : fn(std::move(f)) {}
    FingerprintFn fn;
};
// Whether a cached source whose file is unchanged is to be read again all the same. Reads only the
// source (and data that stays put during the scan), so it may run on several threads at once.
using StaleFn = std::function<bool(const CachedSource& cached)>;
// Called from worker threads, several at once (a lone changed source is parsed on the calling
// thread): must guard any shared state itself. `cached` is the
// source the cache holds for the key (nullptr when none); it stays valid during the call.
using ParseFn = std::function<ParseOutcome(const std::string& key, const std::string& fingerprint,
                                           const CachedSource* cached)>;

// One scan. `fingerprint` and `stale` may be empty for the defaults (FileScanner::fingerprint, taken
// on all cores; never stale); a given fingerprint function is called on the calling thread only, and
// both before any parse starts. With the default stamps, each file's cached source is looked up,
// compared and taken over on all cores too (the stale function with it), and a source read under the
// default stamp of a file written within RecentWrites' window of the scan's start is stored stale
// (when the parse kept the stamp it was given), so that the next scan reads it again: a write in the
// same tick of the clock, of a file rewritten in place at its old size, would leave the stamp as it
// was. `concurrency` below 1 counts as 1, so a changed source is never silently dropped. The output's
// sources are the reused ones in key order, then the parsed ones in completion order, then sources
// kept after a failed parse or a failed fingerprint.
//
// A key whose fingerprint cannot be taken because it is gone (ENOENT, ENOTDIR, or the stat works
// but the fingerprint function declined) leaves the output. Any other stat failure (no permission,
// I/O error) keeps the cached source as it was and adds a sentence to the errors.
//
// A cached source whose key is not among `keys` leaves the output only when its folder could be
// listed (the listing did not give it) or is gone. When its folder cannot be listed (no permission,
// an I/O error: FS::listable), the source is kept as it was and the highest such folder is named in
// one sentence of the errors, so an unreadable folder never empties the index. Readers list their
// keys with FS::entries/find, which give nothing for such a folder.
//
// A scan started on a thread inside a StopScope stops starting parses once the scope's flag is set:
// the parses under way finish, and every changed key not parsed keeps its cached source as it was
// (old fingerprint, so the next scan reads it), or stays out when it had none.
ScanOutput scan(const std::vector<std::string>& keys, const std::map<std::string, CachedSource>& cache, int concurrency,
                const FingerprintFn& fingerprint, const StaleFn& stale, const ParseFn& parse,
                int64_t byteBudget = inflightByteBudget, WorkerPool* pool = nullptr);
// The same with a fingerprint function taken on all cores.
ScanOutput scan(const std::vector<std::string>& keys, const std::map<std::string, CachedSource>& cache, int concurrency,
                const ConcurrentFingerprint& fingerprint, const StaleFn& stale, const ParseFn& parse);

// A source as a reader examined it in a pass of its own over its folders (where a stamp function
// would repeat the pass's work): its key, its change stamp (none where it could not be examined) and
// the cache's source for the key, which the pass looked up (nullptr when the cache holds none).
// A pass that found the stamp to be the cached source's may take the source over itself, on its own
// threads (`reused`, a copy of `*cached`; key and stamp are then not needed): the scan hands it back
// as it is, where copying thousands of sources one after another was much of a rescan's time.
struct Examined {
    std::string key;
    std::optional<std::string> fingerprint;
    const CachedSource* cached = nullptr;
    std::optional<CachedSource> reused;
};
// The source a pass examined, under `key` with the change stamp `stamp` (none where it could not be
// examined): the cache's source for the key looked up, and taken over when its stamp is `stamp` and
// `stale` (when given) does not hold of it; a stale one is left to the scan, which reads it again
// when it is given the same `stale`.
Examined examined(const std::string& key, std::optional<std::string_view> stamp, const std::map<std::string, CachedSource>& cache,
                  const StaleFn& stale = {});
// The scan of sources examined so, listed from `folders`: a cached source in one of them (its key the
// folder, "/" and more) that no source names leaves the output unless its folder cannot be listed,
// as above; the cache's other sources belong to other parts of the reader and stay out of it (their
// folders are not looked at). With `stale`, as below.
ScanOutput scanExamined(std::vector<Examined> sources, const std::vector<std::string>& folders,
                        const std::map<std::string, CachedSource>& cache, int concurrency, const ParseFn& parse,
                        const StaleFn& stale = {});
// The same for a reader whose sources are every source of the cache it is given: a cached source that
// no source names leaves the output unless its folder cannot be listed, as with scan. With `stale`, a
// source not taken over whose stamp is its cached source's is read again when `stale` holds of it.
ScanOutput scanExamined(std::vector<Examined> sources, const std::map<std::string, CachedSource>& cache, int concurrency,
                        const ParseFn& parse, const StaleFn& stale = {});

// For the life of the object, scans called on this thread stop early once `*stop` is true (the
// session index sets it when the application quits). Scopes nest; the innermost counts.
class StopScope {
public:
    explicit StopScope(const std::atomic<bool>* stop);
    ~StopScope();
    // The flag of the innermost scope open on this thread (null outside any), for a scan that hands
    // part of its work to a thread of its own to open there.
    static const std::atomic<bool>* current();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    const std::atomic<bool>* outer_;
};

// For the life of the object, the parses of scans called on this thread, on whichever thread they
// run, keep no resume record for a log whose sessions all ended before `cutoff` (seconds since
// 1970), as the session index drops such records at its save: a first scan of months of logs
// encoded and held one for every log, tens of megabytes of fresh memory, for the save to drop
// nearly all of them. Should such a log grow, it is read from its start, as after that save. Scopes
// nest; the innermost counts.
class ResumeCutoffScope {
public:
    explicit ResumeCutoffScope(double cutoff);
    ~ResumeCutoffScope();
    // The cutoff of the innermost scope open on this thread (minus infinity outside any), as above.
    static double current();
    ResumeCutoffScope(const ResumeCutoffScope&) = delete;
    ResumeCutoffScope& operator=(const ResumeCutoffScope&) = delete;

private:
    double outer_;
};

// Whether the newest of `sessions` ended before `cutoff` (sessions without an end count as ended
// before any, as does a log with none): a resume record of theirs is not kept.
bool endedBefore(const std::vector<SessionSummary>& sessions, double cutoff);
// Whether the parse running on this thread keeps a resume record for a log that gave `sessions`:
// always, outside a ResumeCutoffScope.
bool keepsResume(const std::vector<SessionSummary>& sessions);

inline ScanOutput scan(const std::vector<std::string>& keys, const std::map<std::string, CachedSource>& cache, int concurrency,
                       const ParseFn& parse) {
    return scan(keys, cache, concurrency, {}, {}, parse);
}

}  // namespace FileScanner

namespace ResumeCodec {

// The record as binary property-list bytes (its fields under their own names), or none when it
// cannot be encoded.
template <class T>
std::optional<CodedData> encode(const T& record) {
    try {
        return CodedData{Plist::recordToBinary(record)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The record, or none when there are no bytes or they do not decode as T. Read field by field from
// the bytes, with no tree in between: a resumed log decodes its whole builder at every scan that
// finds it grown.
template <class T>
std::optional<T> decode(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    try {
        return Plist::readRecord<T>(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
template <class T>
std::optional<T> decode(const ResumeRecord& record) {
    return decode<T>(record.bytes());
}


}  // namespace ResumeCodec
}  // namespace ludrel

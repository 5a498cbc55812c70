#pragma once
// The incremental read of one JSON-lines session log into a summary builder: the scan step every
// line-log reader shares.
//
// With the resume record of the log's previous source still fitting the file (LogResume: same
// inode, not shorter, append mark intact) and accepted by the reader, the stored builder goes on
// from the stored offset and only the appended lines are read; otherwise a fresh builder reads from
// byte 0, unless the log's last read gave sessions and its bytes are no longer text (ReplacedText:
// its sessions are kept, with a sentence). An unfinished last line, which the agent may still be
// writing, is fed to a throwaway copy of the builder only, so it shows now and is counted once,
// when finished. The source holds the builder's summary (none when it has shown nothing of a
// session) and the new resume record, unless the scan keeps none for sessions that old
// (FileScanner::ResumeCutoffScope).
//
// One rule for failures, for every reader: a log gone between listing and reading (or no longer a
// file) yields no source, silently; a log that exists but cannot be read fails with "Couldn't read
// <what> <path>: <reason>." and the scanner keeps the previous source. Lines over JSONL's
// kMaxLineBytes, or holding more than kMaxLineValues values, are passed over and reported as a
// warning.
//
// A builder provides: `void ingestPadded(std::string_view line)` (JSONText::kPadding readable bytes
// after the line), `void ingest(std::string_view line)`, and
// `std::optional<SessionSummary> summary(int64_t fileSize, std::optional<double> fileMtime) const`;
// and is a stored value (`fields`, default-constructible). A builder that skips usage records
// whose counts are none of them counts keeps how many it skipped in an unstored `uncounted`
// member, and the read says so in the same warning. A builder whose stored form may leave out what
// the session it gave holds has `void storeLedgerWith(const SessionSummary&)`, told the session
// before it is stored (its accept step takes the part back from the previous source).

#include <cerrno>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Kit/AgentRoots.h"
#include "Ludrel/Providers/Kit/LogResume.h"
#include "Ludrel/Providers/Kit/ReplacedText.h"
#include "Ludrel/Util/JSONL.h"

namespace ludrel {

template <class B>
concept LogBuilder = std::default_initializable<B> && std::copy_constructible<B> &&
                     requires(B b, const B& cb, std::string_view line, int64_t size, std::optional<double> mtime) {
                         b.ingestPadded(line);
                         b.ingest(line);
                         { cb.summary(size, mtime) } -> std::same_as<std::optional<SessionSummary>>;
                     };

namespace LogScan {

namespace detail {
// The sentence of a read that failed, and whether the failure means the log is gone.
bool gone(const std::string& path, const std::system_error& e);
std::string failure(std::string_view what, const std::string& path, const std::system_error& e);
std::string longLines(std::string_view what, const std::string& path, int64_t count);
// The sentences for the read's skipped lines, too long or holding too many values; none without.
std::optional<std::string> skippedLines(std::string_view what, const std::string& path, const JSONL::ReadResult& read);
// The sentence for the usage records skipped because none of their counts is a count (a text, a
// fraction, a negative or too large a number); none without.
std::optional<std::string> skippedCounts(std::string_view what, const std::string& path, int64_t records);
// `sentence` after `first`, in one warning.
std::optional<std::string> joined(std::optional<std::string> first, std::optional<std::string> sentence);
}  // namespace detail

// Accepts any stored builder.
struct AcceptAll {
    template <class B>
    bool operator()(B&) const {
        return true;
    }
};

// Reads `path` into a cached source keyed by the path with `fingerprint`. `what` names the log in
// sentences ("the Claude Code log"). `make()` gives a fresh builder; `accept(stored)` may refuse a
// stored builder (an outdated one; the log is then read from its start) or bring it up to date.
template <LogBuilder Builder, class Make, class Accept = AcceptAll>
FileScanner::ParseOutcome parse(const std::string& path, const std::string& fingerprint, const CachedSource* previous,
                                std::string_view what, Make&& make, Accept&& accept = {}) {
    std::optional<Builder> builder;
    int64_t start = 0;
    if (previous && previous->resume) {
        if (auto record = LogResume<Builder>::resumable(previous->resume, path); record && accept(record->builder)) {
            builder.emplace(std::move(record->builder));
            start = record->offset;
        }
    }
    if (!builder) {
        // The log was rewritten, or is read for the first time: a log whose sessions are known and
        // whose bytes are no longer text keeps them.
        if (auto kept = ReplacedText::keep(path, previous)) return std::move(*kept);
        builder.emplace(make());
    }

    JSONL::ReadResult read;
    try {
        read = JSONL::forEachLine(path, start, [&](std::string_view line) {
            builder->ingestPadded(line);
            return true;
        });
    } catch (const std::system_error& e) {
        if (detail::gone(path, e)) return std::nullopt;
        return FileScanner::ParseOutcome::failed(detail::failure(what, path, e));
    }

    const std::optional<double> mtime = read.opened.mtime();
    std::optional<SessionSummary> summary;
    if (read.trailing) {
        Builder copy = *builder;
        copy.ingest(*read.trailing);
        summary = copy.summary(read.fileSize, mtime);
    } else {
        summary = builder->summary(read.fileSize, mtime);
    }
    std::vector<SessionSummary> summaries;
    if (summary) summaries.push_back(std::move(*summary));
    int64_t uncounted = 0;
    if constexpr (requires { builder->uncounted; }) uncounted = builder->uncounted;
    std::optional<CodedData> resume;
    if (FileScanner::keepsResume(summaries)) {
        if constexpr (requires { builder->storeLedgerWith(summaries.front()); })
            if (!summaries.empty()) builder->storeLedgerWith(summaries.front());
        // A read from byte 0 kept the bytes of its mark, hashed only here, for a record kept; a resumed
        // one has the file read for it.
        const std::optional<AppendMark> mark = read.markBytes ? read.mark() : AppendMark::of(path, read.committedOffset);
        resume = LogResume<Builder>::encode(read.opened.inode, read.committedOffset, mark, std::move(*builder));
    }
    FileScanner::ParseOutcome out(CachedSource(path, fingerprint, std::move(summaries), std::move(resume)));
    out.warning = detail::skippedLines(what, path, read);
    if constexpr (requires { builder->uncounted; })
        out.warning = detail::joined(std::move(out.warning), detail::skippedCounts(what, path, uncounted));
    return out;
}

// The same for a log the agent compressed whole with zstd (read up to `maxBytes` of content): it is
// written whole, never appended to, so it is read from its start every time it changes, keeps no
// resume record, and its last line, with or without a newline, is complete.
template <LogBuilder Builder, class Make>
FileScanner::ParseOutcome parseCompressed(const std::string& path, const std::string& fingerprint, int64_t maxBytes,
                                          std::string_view what, Make&& make) {
    Builder builder = make();
    JSONL::ReadResult read;
    try {
        read = JSONL::forEachCompressedLine(path, maxBytes, [&](std::string_view line) {
            builder.ingestPadded(line);
            return true;
        });
    } catch (const std::system_error& e) {
        if (detail::gone(path, e)) return std::nullopt;
        return FileScanner::ParseOutcome::failed(detail::failure(what, path, e));
    }
    if (read.trailing) builder.ingest(*read.trailing);
    std::vector<SessionSummary> summaries;
    if (auto summary = builder.summary(read.fileSize, read.opened.mtime())) summaries.push_back(std::move(*summary));
    FileScanner::ParseOutcome out(CachedSource(path, fingerprint, std::move(summaries)));
    out.warning = detail::skippedLines(what, path, read);
    if constexpr (requires { builder.uncounted; })
        out.warning = detail::joined(std::move(out.warning), detail::skippedCounts(what, path, builder.uncounted));
    return out;
}

// The steps after the scan of an agent with account roots: every session tagged with the account of
// the root holding its file (counted as parsed when that changed a source).
void finishScan(ScanOutput& out, const AgentRoots& roots, const ProviderContext& ctx);
// For agents that purge their own logs: the cached sessions of logs gone since, in a folder still
// alive (`folderAlive(key)`) and not deleted by the user, kept as removed records (RemovedRecords).
// `files` are the logs this scan listed.
void keepRemoved(ScanOutput& out, const std::map<std::string, CachedSource>& cache, const std::vector<std::string>& files,
                 const std::function<bool(const std::string& key)>& folderAlive);

}  // namespace LogScan

}  // namespace ludrel

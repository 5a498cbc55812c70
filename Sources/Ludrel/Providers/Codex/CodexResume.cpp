#include "Providers/Codex/CodexResume.h"

#include <system_error>

#include "Index/FileScanner.h"
#include "Util/FS.h"
#include "Util/JSONL.h"
#include "Util/Text.h"

namespace ludrel {

std::optional<CodexResume> CodexResume::resumable(const std::optional<CodedData>& bytes, const std::string& path) {
    auto record = ResumeCodec::decode<CodexResume>(bytes);
    if (!record) return std::nullopt;
    auto fp = FileFingerprint::of(path);
    if (!fp || fp->inode != record->inode || fp->size < record->offset || !record->mark) return std::nullopt;
    if (!AppendMark::holds(record->mark, path, record->offset)) return std::nullopt;
    return record;
}

std::optional<CachedSource> parseRollout(const std::string& path, const std::string& fingerprint,
                                         const CachedSource* previous, bool archived, std::string* error) {
    CodexBuilder builder(path, archived);
    int64_t start = 0;
    if (previous && previous->resume) {
        if (auto record = CodexResume::resumable(previous->resume, path)) {
            builder = std::move(record->builder);
            start = record->offset;
        }
    }

    JSONL::ReadResult read;
    try {
        read = JSONL::forEachLine(path, start, [&](std::string_view line) {
            builder.ingest(line, true);
            return true;
        });
    } catch (const std::system_error& e) {
        if (error) *error = "Couldn't read " + PathDisplay::abbreviate(path) + ": " + e.code().message() + ".";
        return std::nullopt;
    }

    std::optional<SessionSummary> summary;
    auto fp = FileFingerprint::of(path);
    std::optional<double> mtime;
    if (fp) mtime = fp->mtime();
    if (read.trailing) {
        CodexBuilder copy = builder;
        copy.ingest(*read.trailing);
        summary = copy.summary(read.fileSize, mtime);
    } else {
        summary = builder.summary(read.fileSize, mtime);
    }

    CodexResume next;
    next.offset = read.committedOffset;
    next.inode = fp ? fp->inode : 0;
    next.mark = AppendMark::of(path, read.committedOffset);
    next.builder = std::move(builder);

    std::vector<SessionSummary> summaries;
    if (summary) summaries.push_back(std::move(*summary));
    return CachedSource(path, fingerprint, std::move(summaries), ResumeCodec::encode(next));
}

}  // namespace ludrel

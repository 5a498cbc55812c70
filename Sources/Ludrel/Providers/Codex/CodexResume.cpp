#include "Ludrel/Providers/Codex/CodexResume.h"

#include <system_error>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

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

    std::vector<SessionSummary> summaries;
    if (summary) summaries.push_back(std::move(*summary));
    return CachedSource(path, fingerprint, std::move(summaries), CodexResume::encode(path, read.committedOffset, std::move(builder)));
}

}  // namespace ludrel

#pragma once
// The resume record of a JSON-lines log read into a summary builder, kept (as a binary property
// list) in the log's cached source: the offset just after the last complete line read, the log's
// inode, the builder as it stood there, and the append mark that proves the bytes before the offset
// are unchanged. Keys: "offset", "inode", "builder", "mark" (left out when absent).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/FS.h"

namespace ludrel {

template <class Builder>
struct LogResume {
    int64_t offset = 0;
    // 0 when the log could not be examined.
    uint64_t inode = 0;
    // The builder after every complete line before `offset`, and nothing after.
    Builder builder;
    std::optional<AppendMark> mark;

    void fields(Archive& ar) {
        ar("offset", offset);
        ar("inode", inode);
        ar("builder", builder);
        ar("mark", mark);
    }

    // The record stored in a previous cached source when the log at `path` has only grown since:
    // same inode, not shorter than the offset, and the mark still holds. Absent otherwise (and for
    // bytes that do not decode), so the caller reads from byte 0.
    static std::optional<LogResume> resumable(const ResumeRecord& bytes, const std::string& path) {
        auto record = ResumeCodec::decode<LogResume>(bytes);
        if (!record || record->offset < 0) return std::nullopt;
        const auto now = FileFingerprint::of(path);
        if (!now || now->inode != record->inode || now->size < record->offset) return std::nullopt;
        if (!AppendMark::holds(record->mark, path, record->offset)) return std::nullopt;
        return record;
    }

    // The record bytes of a read of `path` that stopped at `offset` with `builder`.
    static std::optional<CodedData> encode(const std::string& path, int64_t offset, Builder builder) {
        const auto fp = FileFingerprint::of(path);
        return encode(fp ? fp->inode : 0, offset, AppendMark::of(path, offset), std::move(builder));
    }
    // The same for a read that knows the log's inode and mark at `offset` itself.
    static std::optional<CodedData> encode(uint64_t inode, int64_t offset, std::optional<AppendMark> mark, Builder builder) {
        LogResume next;
        next.offset = offset;
        next.inode = inode;
        next.mark = mark;
        next.builder = std::move(builder);
        return ResumeCodec::encode(next);
    }
};

}  // namespace ludrel

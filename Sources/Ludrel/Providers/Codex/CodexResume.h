#pragma once
// The resume record of one rollout file, kept (as a binary property list) in the file's cached
// source: the offset just after the last complete line read, the file's inode, the builder as it
// stood there, and the append mark that proves the bytes before the offset are unchanged. Keys:
// "offset", "inode", "builder", "mark" (left out when absent).

#include <cstdint>
#include <optional>
#include <string>

#include "Providers/AgentProvider.h"
#include "Providers/Codex/CodexBuilder.h"
#include "Util/AppendMark.h"
#include "Util/Coding.h"

namespace ludrel {

struct CodexResume {
    int64_t offset = 0;
    uint64_t inode = 0;
    CodexBuilder builder;
    std::optional<AppendMark> mark;

    void fields(Archive& ar) {
        ar("offset", offset);
        ar("inode", inode);
        ar("builder", builder);
        ar("mark", mark);
    }

    // The record stored in a previous cached source when it may be resumed for the file at `path`
    // now: same inode, not shorter than the offset, and the mark still holds. Absent otherwise (and
    // for bytes that do not decode), so the caller reads from byte 0.
    static std::optional<CodexResume> resumable(const std::optional<CodedData>& bytes, const std::string& path);
};

// One rollout file read (incrementally when `previous` allows) into a cached source; none when the
// file cannot be read (the caller then keeps what it had). `error` receives a short sentence then.
std::optional<CachedSource> parseRollout(const std::string& path, const std::string& fingerprint,
                                         const CachedSource* previous, bool archived, std::string* error = nullptr);

}  // namespace ludrel

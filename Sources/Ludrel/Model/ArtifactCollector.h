#pragma once
// Turns the file operations of one session into the files of its ArtifactReport.
//
// A reader walks the session's tool calls in order and tells the collector, for each, that a path
// was read, written whole, edited with old/new pairs, patched with a diff or deleted. Paths of the
// user's project and the agents' own files become artifacts; scratch, version-control and
// bookkeeping paths are only counted. Everything kept is bounded (see the caps below), whatever the
// length of the session. Nothing fails: an unusable path is ignored or counted as skipped.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Ludrel/Model/Artifact.h"

namespace ludrel {

// One edit as the agent described it: the replaced text and the replacing text.
using EditPair = std::pair<std::string, std::string>;

namespace UnifiedDiff {
// The old/new pairs of a patch: a unified diff ("@@" hunks, with or without line counts) or a patch
// whose sections are headed by "*** " lines. Context lines go to both sides. File headers
// ("--- ", "+++ ", "diff --git", "index ") are skipped outside hunks; inside a hunk whose "@@" line
// gives counts, a removed line "-- x" or an added line "++ x" stays content.
std::vector<EditPair> hunks(std::string_view patch);
}  // namespace UnifiedDiff

// 0 for the empty text, else one more than its number of line feeds.
int64_t lineCount(std::string_view text);

class ArtifactCollector {
public:
    static constexpr int64_t previewCap = 12000;  // characters of written text kept
    static constexpr int64_t hunkCap = 1600;      // characters kept per side of a hunk
    static constexpr std::size_t maxHunks = 12;   // hunks kept per artifact
    static constexpr std::size_t maxFiles = 500;  // artifacts per collector

    ArtifactCollector();

    // Notes that the session read the path (trimmed of spaces and tabs); starts no artifact.
    void read(std::string_view path);
    // A whole-file write. `content` may be absent when the agent's record did not carry the text:
    // the write still counts, the artifact then holds no content, 0 lines, and adds no lines.
    // `isCreate`: true when the tool created the file, false when it overwrote one, absent when it
    // did not say (then a path the session read first counts as existing).
    void write(std::string_view path, std::optional<std::string_view> content, std::optional<double> at = std::nullopt,
               std::optional<bool> isCreate = std::nullopt);
    // An edit; an empty list counts as one hunk of two empty texts.
    void edit(std::string_view path, const std::vector<EditPair>& hunks, std::optional<double> at = std::nullopt);
    void patch(std::string_view path, std::string_view unifiedDiff, std::optional<double> at = std::nullopt);
    // A deletion (`delete` is a keyword). Content and hunks stay.
    void delete_(std::string_view path, std::optional<double> at = std::nullopt);

    int64_t workCount() const;
    int64_t agentOwnCount() const;

    // The report: created files first, then the most recently touched first (untimed last; ties in
    // the order the paths were first recorded), skipped counts under "scratch", "vcs", "internal"
    // and "dropped", no pages. With `checkDisk`, a file whose folder exists but which does not is
    // marked `missing`. The collector is not changed.
    ArtifactReport build(bool checkDisk) const;

    // ---- inspection ----
    // The artifacts in the order their paths were first recorded.
    const std::vector<Artifact>& artifacts() const { return artifacts_; }
    const Artifact* artifact(std::string_view path) const;
    // "write", "edit" or "delete": the first operation on the (trimmed) path.
    std::optional<std::string> firstOp(std::string_view path) const;
    const std::set<std::string>& readFirst() const { return readFirst_; }
    const std::map<std::string, std::set<std::string>>& skipped() const { return skipped_; }

private:
    // The artifact of a path for an operation, nullptr when the operation is to do nothing.
    Artifact* artifactFor(std::string_view rawPath, std::optional<double> at);

    std::vector<Artifact> artifacts_;
    std::unordered_map<std::string, std::size_t> byPath_;
    std::unordered_map<std::string, std::string> firstOp_;
    std::set<std::string> readFirst_;
    std::map<std::string, std::set<std::string>> skipped_;
};

}  // namespace ludrel

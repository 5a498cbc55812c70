#pragma once
// What a session left behind: the files it wrote, edited or deleted, the pages it published, and
// the classifier that tells the user's own files from agents' files, scratch and bookkeeping.
//
// All records are plain values. None of them is stored, except that ArtifactKind codes as its text.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Ludrel/Util/Coding.h"

namespace ludrel {

// Path-name rules shared by the artifact records: the last component is the part after the last "/"
// (a "/" at the very end ignored; "/" for "/"; the path itself when it holds no "/"), the parent is
// the path without it ("/" for a top-level item, empty for a bare name), the extension is the part of
// the last component after its last "." (empty when there is none).
namespace PathName {
std::string lastComponent(std::string_view path);
std::string parent(std::string_view path);
std::string extension(std::string_view path);
}  // namespace PathName

enum class ArtifactKind { work, memory, config, scratch, vcs, internal };

std::string_view artifactKindText(ArtifactKind kind);
std::optional<ArtifactKind> artifactKindFromText(std::string_view text);
// Memory and config files: the agent's own, not the user's project.
bool isAgentOwn(ArtifactKind kind);
// Scratch, version-control and bookkeeping paths are only counted, never listed.
bool isSkipped(ArtifactKind kind);

// One edit hunk; each side is at most ArtifactCollector::hunkCap characters.
struct DiffHunk {
    std::string old;
    std::string new_;  // `new` is a keyword
    bool oldCut = false;
    bool newCut = false;

    bool operator==(const DiffHunk&) const = default;
};

// One file that a session touched.
struct Artifact {
    std::string path;  // trimmed; the identity
    ArtifactKind kind = ArtifactKind::work;
    bool created = false;
    bool deleted = false;
    int64_t writes = 0;
    int64_t edits = 0;  // hunks recorded plus deletions
    std::optional<double> lastTouched;
    std::optional<std::string> content;  // last whole-file write, first previewCap characters
    bool contentTruncated = false;
    int64_t lines = 0;  // lines of that write before the cut
    std::vector<DiffHunk> hunks;  // latest hunks, oldest first
    int64_t totalHunks = 0;
    int64_t linesAdded = 0;
    int64_t linesRemoved = 0;
    bool missing = false;  // folder exists, file does not (disk check)

    const std::string& id() const { return path; }
    std::string name() const;
    // The parent folder with the home folder shown as "~".
    std::string directory() const;

    bool operator==(const Artifact&) const = default;
};

// One page that a session published.
struct HostedArtifact {
    struct Version {
        std::optional<int64_t> number;
        std::optional<std::string> label;
        std::optional<double> at;

        bool operator==(const Version&) const = default;
    };

    std::string id;
    std::string url;
    std::optional<std::string> title;
    std::optional<std::string> summary;
    std::optional<std::string> source;
    std::vector<Version> versions;  // oldest first
    bool deleted = false;
    bool sourceMissing = false;

    std::optional<double> lastPublished() const;
    int64_t latestNumber() const;
    std::string displayTitle() const;
    std::optional<std::string> fileExtension() const;

    bool operator==(const HostedArtifact&) const = default;
};

struct ArtifactReport {
    std::vector<Artifact> artifacts;
    std::vector<HostedArtifact> hosted;
    // Per skipped group, the number of distinct paths left out. Built reports always hold
    // "scratch", "vcs", "internal" and "dropped".
    std::map<std::string, int64_t> skipped;

    ArtifactReport() = default;
    ArtifactReport(std::vector<Artifact> artifacts, std::map<std::string, int64_t> skipped,
                   std::vector<HostedArtifact> hosted = {})
        : artifacts(std::move(artifacts)), hosted(std::move(hosted)), skipped(std::move(skipped)) {}

    // No files, no pages, no skipped keys at all.
    static ArtifactReport empty() { return {}; }

    bool operator==(const ArtifactReport&) const = default;
};

// Tells what a path is by text rules alone (never the file system). Safe from any thread.
namespace ArtifactClassifier {

struct AgentDir {
    std::string name;                          // the folder name, e.g. ".claude"
    std::unordered_set<std::string> internalTops;  // first-level entries holding bookkeeping
    bool (*memoryRule)(const std::vector<std::string_view>& pieces);  // pieces below the folder
};

// Paths beginning with one of these are scratch: the usual temporary folders of both platforms,
// plus, on Linux, /dev/shm, the user's runtime folder and $TMPDIR (read once). The classifier asks
// ScratchRoots, which gives these unless a test set others.
const std::vector<std::string>& scratchPrefixes();
// How that table is made from $TMPDIR (absent when unset), the home folder and the user id. A
// TMPDIR that is not absolute, is "/" or holds the home folder is left out.
std::vector<std::string> makeScratchPrefixes(std::optional<std::string_view> tmpdir, std::string_view home,
                                             unsigned uid);
const std::unordered_set<std::string>& configFileNames();
// In the order they are tried.
const std::vector<AgentDir>& agentDirs();

// The memo is emptied, rather than trimmed, once a store finds it above this size.
inline constexpr std::size_t memoLimit = 100'000;

ArtifactKind classify(std::string_view path);
ArtifactKind classifyUncached(std::string_view path);
// Entries in the memo now (for diagnostics and tests).
std::size_t memoCount();

}  // namespace ArtifactClassifier

}  // namespace ludrel

LUDREL_CODED_ENUM(ludrel::ArtifactKind, ludrel::artifactKindText, ludrel::artifactKindFromText)

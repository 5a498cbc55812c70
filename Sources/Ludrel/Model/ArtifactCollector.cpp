/*
 * Builds a session's per-file record from its operations, and parses diffs into old and new texts.
 * A patch is first split into pairs and then handled as an edit. Writes, edits and deletions all
 * pass through one lookup that trims and classifies the path and either yields its artifact or
 * files the path under a skipped key, in which case the operation does nothing more. The first
 * operation on a path is remembered and decides how later writes count, so operations must arrive
 * in session order. The report is built from a copy, so collecting can go on afterwards.
 */
#include "Ludrel/Model/ArtifactCollector.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

// A closing line feed counts as starting another line: "a\nb" gives 2 and "a\nb\n" gives 3.
int64_t lineCount(std::string_view text) {
    if (text.empty()) return 0;
    return 1 + static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
}

// ---- unified diffs ----

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Reads "<sign><start>[,<count>]" at the front of s; the count defaults to 1.
std::optional<int64_t> rangeCount(std::string_view& s, char sign) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (s.empty() || s.front() != sign) return std::nullopt;
    s.remove_prefix(1);
    auto digits = [&s]() -> std::optional<int64_t> {
        int64_t v = 0;
        std::size_t n = 0;
        while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n]))) {
            // Tested before each multiplication, so v stays far below the 64-bit limit however
            // many digits follow.
            if (v > 1'000'000'000) return std::nullopt;  // no patch has that many lines
            v = v * 10 + (s[n] - '0');
            ++n;
        }
        if (n == 0) return std::nullopt;
        s.remove_prefix(n);
        return v;
    };
    // The start number is parsed only to step over it; the caller needs the count alone.
    if (!digits()) return std::nullopt;
    if (!s.empty() && s.front() == ',') {
        s.remove_prefix(1);
        // A comma without digits after it makes the whole range unreadable, and the hunk is then
        // treated as one without counts.
        return digits();
    }
    return 1;
}

// The old and new line counts of a "@@ -a,b +c,d @@" header; absent for a bare "@@".
std::optional<std::pair<int64_t, int64_t>> hunkCounts(std::string_view line) {
    // The caller has already matched "@@", so two characters are there to drop. For "@@ -0,0 +1
    // @@" the result is (0, 1): the new side names no count and gets 1.
    std::string_view s = line.substr(2);
    auto oldCount = rangeCount(s, '-');
    if (!oldCount) return std::nullopt;
    auto newCount = rangeCount(s, '+');
    if (!newCount) return std::nullopt;
    return std::make_pair(*oldCount, *newCount);
}

// No line feed follows the last line, so lineCount of the result equals the number of lines
// joined, except that a single empty line gives the empty text and 0.
std::string joinLines(const std::vector<std::string_view>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

// Splits the patch into views of its lines, then walks them once, gathering an old and a new side
// that are joined into a pair when the next "@@" or "*** " line, or the end, closes the hunk. The
// views point into the patch, so text is copied only when a pair is made.
std::vector<EditPair> UnifiedDiff::hunks(std::string_view patch) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        auto lf = patch.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(patch.substr(start));
            break;
        }
        lines.push_back(patch.substr(start, lf - start));
        start = lf + 1;
    }

    std::vector<EditPair> result;
    std::vector<std::string_view> oldSide, newSide;
    bool inHunk = false;
    // Lines still due in a hunk whose header gave counts; absent for a bare "@@" (patch form).
    bool counted = false;
    int64_t oldDue = 0, newDue = 0;
    bool lastWasHeader = false;

    auto close = [&] {
        // A pure insertion or deletion still makes a pair, with one side empty. Two sides without
        // lines make none, so closing before the first hunk adds nothing.
        if (!oldSide.empty() || !newSide.empty()) result.emplace_back(joinLines(oldSide), joinLines(newSide));
        oldSide.clear();
        newSide.clear();
    };

    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        bool header = false;

        // Inside a counted hunk every line it announced is content, whatever it begins with, so a
        // removed "-- comment" (which reads "--- comment") is not taken for a file header.
        if (counted && (oldDue > 0 || newDue > 0) && !startsWith(line, "@@")) {
            if (line.empty()) {
                // An empty line stands for a blank context line whose space was stripped: it is not
                // content, but it uses up its place in the counts.
                --oldDue;
                --newDue;
                lastWasHeader = false;
                continue;
            }
            char c = line.front();
            // The marker takes no place in the counts, so neither number goes down.
            if (c == '\\') continue;  // "\ No newline at end of file"
            if (c == '-' || c == '+' || c == ' ') {
                // A context line counts for both sides. With 2 old and 2 new lines due, " a",
                // "-b", "+c" give the old side a, b and the new side a, c, and both counts reach
                // 0; the line after them falls under the rules below.
                if (c != '+') {
                    oldSide.push_back(line.substr(1));
                    --oldDue;
                }
                if (c != '-') {
                    newSide.push_back(line.substr(1));
                    --newDue;
                }
                lastWasHeader = false;
                continue;
            }
            // The same line goes on to the rules below, and the rest of the hunk is read as under
            // a bare "@@".
            counted = false;  // the counts were wrong; fall back to the line rules
        }

        if (startsWith(line, "@@")) {
            close();
            inHunk = true;
            auto counts = hunkCounts(line);
            counted = counts.has_value();
            if (counts) std::tie(oldDue, newDue) = *counts;
        } else if (startsWith(line, "--- ") || startsWith(line, "+++ ")) {
            // Outside a hunk these are file headers. Inside a hunk without counts, take them for a
            // header only in the shape "--- a" "+++ b" "@@" that begins the next file's section.
            if (!inHunk || counted) {
                header = true;
            } else if (startsWith(line, "--- ")) {
                // Needs two lines of lookahead; near the end of the patch the test fails and the
                // line is kept as removed text.
                header = i + 2 < lines.size() && startsWith(lines[i + 1], "+++ ") && startsWith(lines[i + 2], "@@");
            } else {
                // A "+++ " line is a header here only straight after a "--- " line that was
                // accepted as one.
                header = lastWasHeader;
            }
            if (!header) {
                // Only the first sign is the diff's own: "--- x" leaves "-- x" on the old side.
                if (line.front() == '+') newSide.push_back(line.substr(1));
                else oldSide.push_back(line.substr(1));
            }
        } else if (startsWith(line, "diff --git") || startsWith(line, "index ")) {
            // ignored
        } else if (startsWith(line, "*** ")) {
            close();
            inHunk = false;
            counted = false;
        } else if (startsWith(line, "+")) {
            newSide.push_back(line.substr(1));
            // Sections headed by "*** " may hold signed lines with no "@@" before them; from the
            // first such line on, context lines count as content too.
            inHunk = true;
        } else if (startsWith(line, "-")) {
            oldSide.push_back(line.substr(1));
            inHunk = true;
        } else if (startsWith(line, " ")) {
            // Indented text ahead of any hunk is not context and is dropped.
            if (inHunk) {
                oldSide.push_back(line.substr(1));
                newSide.push_back(line.substr(1));
            }
        }
        lastWasHeader = header;
    }
    // No header follows the last hunk, so it is closed here.
    close();
    return result;
}

// ---- collector ----

namespace {

// The constructor enters each key with an empty set, so the report lists a key with 0 when nothing
// was skipped under it.
constexpr std::string_view kSkippedKeys[] = {"scratch", "vcs", "internal", "dropped"};

struct Cut {
    std::string text;
    bool cut = false;
};

Cut firstCharacters(std::string_view text, int64_t limit) {
    // A text of no more bytes than the limit has no more characters either.
    if (!TextClean::longer(text, limit)) return {std::string(text), false};
    std::string_view kept = TextClean::prefixCharacters(text, static_cast<std::size_t>(limit));
    // The limit is in characters, the comparison in bytes. With a limit of 1600, a text of 1000
    // two-byte characters is longer in bytes but is kept whole and not marked as cut.
    return {std::string(kept), kept.size() < text.size()};
}

std::string_view trimSpacesAndTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

ArtifactCollector::ArtifactCollector() {
    for (auto key : kSkippedKeys) skipped_.emplace(std::string(key), std::set<std::string>{});
}

void ArtifactCollector::read(std::string_view path) {
    std::string_view p = trimSpacesAndTabs(path);
    // Consulted only when a path's first operation is a write that does not say whether it created
    // the file; a read noted after that changes nothing.
    if (!p.empty()) readFirst_.emplace(p);
}

// The pointer leads into a vector that may move when another artifact is added, so it must not be
// kept past the current operation.
Artifact* ArtifactCollector::artifactFor(std::string_view rawPath, std::optional<double> at) {
    std::string path(TextClean::trim(rawPath));
    if (path.empty()) return nullptr;
    ArtifactKind kind = ArtifactClassifier::classify(path);
    if (isSkipped(kind)) {
        // A set, so a path touched many times counts once.
        skipped_[std::string(artifactKindText(kind))].insert(std::move(path));
        return nullptr;
    }
    if (auto it = byPath_.find(path); it != byPath_.end()) {
        Artifact& a = artifacts_[it->second];
        // The time never moves back: after 20, an operation at 15 or one without a time leaves 20.
        if (at && (!a.lastTouched || *at > *a.lastTouched)) a.lastTouched = at;
        return &a;
    }
    // Tested after the lookup, so paths already recorded go on being updated when the collector is
    // full; only new ones are dropped.
    if (artifacts_.size() >= maxFiles) {
        skipped_["dropped"].insert(std::move(path));
        return nullptr;
    }
    Artifact a;
    a.path = path;
    a.kind = kind;
    a.lastTouched = at;
    // The size before the push is the new artifact's index. Indexes stay valid when the vector
    // grows, since artifacts are only appended.
    byPath_.emplace(std::move(path), artifacts_.size());
    artifacts_.push_back(std::move(a));
    return &artifacts_.back();
}

void ArtifactCollector::write(std::string_view path, std::optional<std::string_view> content,
                              std::optional<double> at, std::optional<bool> isCreate) {
    Artifact* a = artifactFor(path, at);
    if (!a) return;
    a->writes += 1;
    auto first = firstOp_.find(a->path);
    if (first == firstOp_.end()) {
        // Decided once, at the path's first operation. A file first edited or deleted is not
        // marked created by a later write.
        a->created = isCreate ? *isCreate : !readFirst_.count(a->path);
        first = firstOp_.emplace(a->path, "write").first;
    }
    if (content) {
        // Counted on the full text, before the preview is cut.
        a->lines = lineCount(*content);
        Cut c = firstCharacters(*content, previewCap);
        a->content = std::move(c.text);
        a->contentTruncated = c.cut;
    } else {
        // The text is unknown: what an earlier write left no longer describes the file.
        a->lines = 0;
        a->content.reset();
        a->contentTruncated = false;
    }
    // Earlier hunks describe text this write replaced; totalHunks and edits keep their values.
    a->hunks.clear();
    a->deleted = false;
    // For a path first edited or deleted, a rewrite adds no lines unless the tool says it created
    // the file.
    if ((isCreate && *isCreate) || first->second == "write") a->linesAdded += a->lines;
}

void ArtifactCollector::edit(std::string_view path, const std::vector<EditPair>& hunks, std::optional<double> at) {
    Artifact* a = artifactFor(path, at);
    if (!a) return;
    firstOp_.try_emplace(a->path, "edit");
    // A patch in which no hunk was found also ends up here: it counts as one edit and adds and
    // removes 0 lines.
    static const std::vector<EditPair> kOneEmpty{{std::string(), std::string()}};
    const std::vector<EditPair>& pairs = hunks.empty() ? kOneEmpty : hunks;
    const auto n = static_cast<int64_t>(pairs.size());
    a->edits += n;
    for (const auto& [oldText, newText] : pairs) {
        a->linesRemoved += lineCount(oldText);
        a->linesAdded += lineCount(newText);
        Cut o = firstCharacters(oldText, hunkCap);
        Cut w = firstCharacters(newText, hunkCap);
        a->hunks.push_back(DiffHunk{std::move(o.text), std::move(w.text), o.cut, w.cut});
        // The oldest hunk goes first. An edit with 13 pairs on a new path keeps the last 12, while
        // totalHunks says 13.
        if (a->hunks.size() > maxHunks) a->hunks.erase(a->hunks.begin());
    }
    a->totalHunks += n;
}

void ArtifactCollector::patch(std::string_view path, std::string_view unifiedDiff, std::optional<double> at) {
    edit(path, UnifiedDiff::hunks(unifiedDiff), at);
}

void ArtifactCollector::delete_(std::string_view path, std::optional<double> at) {
    Artifact* a = artifactFor(path, at);
    if (!a) return;
    // Keeps an earlier first operation if there is one.
    firstOp_.try_emplace(a->path, "delete");
    a->deleted = true;
    a->edits += 1;
}

int64_t ArtifactCollector::workCount() const {
    return std::count_if(artifacts_.begin(), artifacts_.end(), [](const Artifact& a) { return a.kind == ArtifactKind::work; });
}

int64_t ArtifactCollector::agentOwnCount() const {
    return std::count_if(artifacts_.begin(), artifacts_.end(), [](const Artifact& a) { return isAgentOwn(a.kind); });
}

// The path must match the recorded one exactly, as nothing is trimmed here. The pointer holds only
// until another artifact is added.
const Artifact* ArtifactCollector::artifact(std::string_view path) const {
    auto it = byPath_.find(std::string(path));
    return it == byPath_.end() ? nullptr : &artifacts_[it->second];
}

std::optional<std::string> ArtifactCollector::firstOp(std::string_view path) const {
    auto it = firstOp_.find(std::string(path));
    // Skipped and dropped paths have no entry, because the operations return before recording one.
    if (it == firstOp_.end()) return std::nullopt;
    return it->second;
}

ArtifactReport ArtifactCollector::build(bool checkDisk) const {
    std::vector<Artifact> list = artifacts_;
    if (checkDisk) {
        for (auto& a : list) {
            std::string folder = PathName::parent(a.path);
            // Where the folder itself is absent, or the path names none, the file is not marked.
            a.missing = !folder.empty() && FS::isDir(folder) && !FS::exists(a.path);
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const Artifact& a, const Artifact& b) {
        if (a.created != b.created) return a.created;
        // Against an untimed artifact only a timed one goes first. Two untimed or equally timed
        // ones compare as equal, and the stable sort keeps their recorded order.
        if (!b.lastTouched) return a.lastTouched.has_value();
        return a.lastTouched && *a.lastTouched > *b.lastTouched;
    });
    std::map<std::string, int64_t> counts;
    for (const auto& [key, paths] : skipped_) counts.emplace(key, static_cast<int64_t>(paths.size()));
    return ArtifactReport(std::move(list), std::move(counts));
}

}  // namespace ludrel

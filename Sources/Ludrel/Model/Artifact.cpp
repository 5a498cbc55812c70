/*
 * Sorts file paths into artifact kinds by their text and derives the names, titles and extensions
 * shown for files and published pages. A path given to classify is looked up in the calling
 * thread's own table, then in a memo shared under a lock, and only then run through the ordered
 * rules of classifyUncached. Both caches carry the generation number of the scratch roots, so
 * answers learnt under other roots are not reused. The rules read fixed tables of folder and file
 * names, where the order of tests decides between rules that both fit.
 */
#include "Ludrel/Model/Artifact.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "Ludrel/Model/ScratchRoots.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

// ---- path names ----

namespace {
// The path without any "/" at its very end; "/" stays "/" (and "//" becomes "/").
std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}
}  // namespace

namespace PathName {

std::string lastComponent(std::string_view path) {
    std::string_view p = withoutTrailingSlashes(path);
    if (p == "/") return "/";
    auto slash = p.rfind('/');
    if (slash == std::string_view::npos) return std::string(p);
    return std::string(p.substr(slash + 1));
}

// Doubled slashes before the last component are trimmed too: "/a//b/" is first cut to "/a//b",
// then to "/a/", and gives "/a". The test for slash 0 keeps "/b" from yielding an empty string,
// which stands for a bare name.
std::string parent(std::string_view path) {
    std::string_view p = withoutTrailingSlashes(path);
    if (p == "/") return "/";
    auto slash = p.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(withoutTrailingSlashes(p.substr(0, slash)));
}

// Works on the last component, so a dot in a folder name never counts. "archive.tar.gz" gives
// "gz", ".bashrc" gives "bashrc" and "name." gives an empty string.
std::string extension(std::string_view path) {
    std::string name = lastComponent(path);
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    return name.substr(dot + 1);
}

}  // namespace PathName

// ---- ArtifactKind ----

namespace {
// These texts are the coded form of the kind, so changing one makes values already written under
// the old text unreadable. A new kind needs a row here, or it is written as "work".
constexpr std::array<std::pair<ArtifactKind, std::string_view>, 6> kKindTexts{{
    {ArtifactKind::work, "work"},
    {ArtifactKind::memory, "memory"},
    {ArtifactKind::config, "config"},
    {ArtifactKind::scratch, "scratch"},
    {ArtifactKind::vcs, "vcs"},
    {ArtifactKind::internal, "internal"},
}};
}  // namespace

std::string_view artifactKindText(ArtifactKind kind) {
    for (const auto& [k, text] : kKindTexts)
        if (k == kind) return text;
    return "work";
}

std::optional<ArtifactKind> artifactKindFromText(std::string_view text) {
    for (const auto& [k, t] : kKindTexts)
        if (t == text) return k;
    return std::nullopt;
}

bool isAgentOwn(ArtifactKind kind) { return kind == ArtifactKind::memory || kind == ArtifactKind::config; }

bool isSkipped(ArtifactKind kind) {
    return kind == ArtifactKind::scratch || kind == ArtifactKind::vcs || kind == ArtifactKind::internal;
}

// ---- records ----

std::string Artifact::name() const { return PathName::lastComponent(path); }

std::string Artifact::directory() const { return PathDisplay::abbreviate(PathName::parent(path)); }

// Relies on versions being oldest first. The result is also empty when the newest version carries
// no time, even if an earlier one does.
std::optional<double> HostedArtifact::lastPublished() const {
    if (versions.empty()) return std::nullopt;
    return versions.back().at;
}

// The newest version's own number wins; without one the count stands in. Three versions whose last
// has no number give 3, and a last one numbered 7 gives 7 however many are held.
int64_t HostedArtifact::latestNumber() const {
    if (versions.empty()) return 0;
    if (versions.back().number) return *versions.back().number;
    return static_cast<int64_t>(versions.size());
}

std::string HostedArtifact::displayTitle() const {
    if (title) return *title;
    if (source) return PathName::lastComponent(*source);
    return PathName::lastComponent(url);
}

std::optional<std::string> HostedArtifact::fileExtension() const {
    if (!source) return std::nullopt;
    std::string ext = PathName::extension(*source);
    if (ext.empty()) return std::nullopt;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// ---- classifier ----

namespace ArtifactClassifier {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The emptiness test must come first, since begin() + 1 is invalid on an empty vector. "memory"
// may stand at any depth below "projects".
bool claudeMemory(const std::vector<std::string_view>& pieces) {
    return !pieces.empty() && pieces[0] == "projects" &&
           std::find(pieces.begin() + 1, pieces.end(), "memory") != pieces.end();
}
bool codexMemory(const std::vector<std::string_view>& pieces) { return !pieces.empty() && pieces[0] == "memories"; }
bool noMemory(const std::vector<std::string_view>&) { return false; }

constexpr std::array<std::string_view, 3> kInternalDataDirs{
    "/.local/share/opencode/", "/.local/share/crush/", "/.local/share/goose/"};

constexpr std::array<std::string_view, 7> kConfigDirs{
    "/.github/instructions/", "/.github/prompts/", "/.cursor/rules/", "/.clinerules/",
    "/.roo/", "/.kilocode/", "/.windsurf/rules/"};

struct Memo {
    std::mutex lock;
    std::unordered_map<std::string, ArtifactKind> map;
    uint64_t generation = 0;  // of the scratch roots `map` was learnt under
};

Memo& memo() {
    static Memo m;
    return m;
}

// classify through the memo every thread shares.
ArtifactKind classifyShared(std::string_view path);

}  // namespace

// The result holds prefixes ending in "/", so "/tmp/" cannot match "/tmpfiles/a". A TMPDIR of
// "/tmp" becomes "/tmp/" and is dropped as a duplicate.
std::vector<std::string> makeScratchPrefixes(std::optional<std::string_view> tmpdir, std::string_view home,
                                             unsigned uid) {
    std::vector<std::string> list{
        "/tmp/", "/private/tmp/", "/var/tmp/", "/private/var/folders/", "/var/folders/",
        // Linux: memory-backed scratch and the user's runtime folder.
        "/dev/shm/", "/run/user/" + std::to_string(uid) + "/",
    };
    // A TMPDIR of "/" or "/home" must not turn every project file into scratch.
    if (tmpdir && !tmpdir->empty() && tmpdir->front() == '/') {
        std::string dir(withoutTrailingSlashes(*tmpdir));
        if (dir != "/") {
            dir += '/';
            // Both sides end in "/" so that whole folder names are compared: with home
            // "/home/ann", a TMPDIR of "/home/an" is kept, while "/home" and "/home/ann" are
            // refused.
            std::string homeDir = std::string(withoutTrailingSlashes(home)) + "/";
            if (!startsWith(homeDir, dir) && std::find(list.begin(), list.end(), dir) == list.end())
                list.push_back(std::move(dir));
        }
    }
    return list;
}

const std::vector<std::string>& scratchPrefixes() {
    static const std::vector<std::string> list = [] {
        const char* tmpdir = std::getenv("TMPDIR");
        return makeScratchPrefixes(tmpdir ? std::optional<std::string_view>(tmpdir) : std::nullopt,
                                   PathDisplay::home(), ::getuid());
    }();
    return list;
}

const std::unordered_set<std::string>& configFileNames() {
    static const std::unordered_set<std::string> names{
        "CLAUDE.md",      "CLAUDE.local.md", "AGENTS.md",       "AGENT.md",
        "GEMINI.md",      "QWEN.md",         "CRUSH.md",        "OpenCode.md",
        ".cursorrules",   ".windsurfrules",  ".clinerules",     ".roorules",
        ".kilocoderules", "copilot-instructions.md", ".aider.conf.yml", "CONVENTIONS.md",
        ".goosehints",    "WARP.md",         "KIMI.md",         "JUNIE.md",
        ".junie.md",      ".claude.json",    "opencode.json",   "opencode.jsonc",
        "crush.json",     ".crush.json",
    };
    return names;
}

// The row order decides when a path holds several of these folders, not their place in the path:
// "/x/.codex/y/.claude/z" is judged by the ".claude" row.
const std::vector<AgentDir>& agentDirs() {
    static const std::vector<AgentDir> rows{
        {".claude",
         {"backups", "cache", "daemon", "file-history", "ide", "image-cache", "jobs", "paste-cache", "plans",
          "plugins", "session-env", "sessions", "shell-snapshots", "statsig", "tasks", "telemetry", "todos",
          "state", "debug"},
         claudeMemory},
        {".codex", {"sessions", "archived_sessions", "log", "shell_snapshots", "tmp", "cache", "rollouts"}, codexMemory},
        {".gemini", {"tmp", "antigravity-browser-profile", "history", "cache"}, noMemory},
        {".qwen", {"tmp", "projects", "cache"}, noMemory},
        {".copilot", {"session-state", "history-session-state", "logs", "pkg", "ide", "servers"}, noMemory},
        {".cursor", {"chats", "projects", "extensions", "ai-tracking"}, noMemory},
        {".crush", {"logs", "commands"}, noMemory},
        {".factory", {"sessions", "logs"}, noMemory},
        {".kimi", {"sessions", "logs"}, noMemory},
        {".pi", {"agent"}, noMemory},
        {".opencode", {"node_modules"}, noMemory},
        {".aider.tags.cache.v4", {}, noMemory},
    };
    return rows;
}

// The first rule that fits decides, so moving one changes answers. A repository under "/tmp/" is
// scratch, not vcs, and a CLAUDE.md inside an agent's memory folder is config because file names
// are tested before agent folders.
ArtifactKind classifyUncached(std::string_view path) {
    std::string p(path);
    // Backslashes become slashes first, so that paths written with either separator meet the same
    // rules.
    std::replace(p.begin(), p.end(), '\\', '/');
    const std::string n = PathName::lastComponent(p);

    for (const auto& prefix : *ScratchRoots::current())
        if (startsWith(p, prefix)) return ArtifactKind::scratch;
    if (contains(p, "/scratchpad/")) return ArtifactKind::scratch;
    if (contains(p, "/.git/")) return ArtifactKind::vcs;
    for (auto dir : kInternalDataDirs)
        if (contains(p, dir)) return ArtifactKind::internal;
    if (configFileNames().count(n) || startsWith(n, ".claude.json.")) return ArtifactKind::config;

    for (const auto& row : agentDirs()) {
        const std::string marker = "/" + row.name + "/";
        auto at = p.find(marker);
        if (at == std::string::npos) continue;
        std::vector<std::string_view> pieces;
        // The pieces are views into p, which must stay unchanged while they are used. Empty pieces
        // are skipped, so a doubled slash cannot shift the first-level entry.
        std::string_view rest = std::string_view(p).substr(at + marker.size());
        while (!rest.empty()) {
            auto slash = rest.find('/');
            std::string_view piece = rest.substr(0, slash);
            if (!piece.empty()) pieces.push_back(piece);
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        if (row.memoryRule(pieces)) return ArtifactKind::memory;
        if (!pieces.empty() && row.internalTops.count(std::string(pieces[0]))) return ArtifactKind::internal;
        if (row.name == ".aider.tags.cache.v4") return ArtifactKind::internal;
        return ArtifactKind::config;
    }

    for (auto dir : kConfigDirs)
        if (contains(p, dir)) return ArtifactKind::config;
    return ArtifactKind::work;
}

ArtifactKind classify(std::string_view path) {
    // Each thread first asks a small table of its own, keyed by the path's 64-bit hash: a scan's
    // workers classify the same paths over and over, and would otherwise queue on the shared memo's
    // lock for every one.
    struct Recent {
        uint64_t hash = 0;
        uint64_t generation = 0;  // of the scratch roots it was learnt under
        ArtifactKind kind = ArtifactKind::work;
        // Without this flag an untouched slot would pass for a learnt one when both hash and
        // generation are 0.
        bool used = false;
    };
    constexpr std::size_t recentSlots = 1024;
    thread_local std::array<Recent, recentSlots> recent;
    const uint64_t hash = std::hash<std::string_view>()(path);
    // Read before classifying, so that if the roots change meanwhile the slot carries the old
    // generation and simply misses next time. A new generation thereby outdates the whole table
    // without clearing it.
    const uint64_t generation = ScratchRoots::generation();
    Recent& slot = recent[hash % recentSlots];
    if (slot.used && slot.hash == hash && slot.generation == generation) return slot.kind;
    const ArtifactKind kind = classifyShared(path);
    slot = Recent{hash, generation, kind, true};
    return kind;
}

namespace {

ArtifactKind classifyShared(std::string_view path) {
    Memo& m = memo();
    std::string key(path);
    const uint64_t generation = ScratchRoots::generation();
    {
        std::lock_guard guard(m.lock);
        // The first lookup after a change of roots empties the memo, so its entries all belong to
        // one generation.
        if (m.generation != generation) {
            m.map.clear();
            m.generation = generation;
        }
        if (auto it = m.map.find(key); it != m.map.end()) return it->second;
    }
    // The rules run unlocked; two tasks may compute the same path and store the same answer.
    ArtifactKind kind = classifyUncached(key);
    std::lock_guard guard(m.lock);
    // Learnt under roots that have changed since: not kept.
    if (m.generation != generation || ScratchRoots::generation() != generation) return kind;
    // The size is tested before inserting, so the memo can reach 100,001 entries; the next store
    // then clears it and leaves one.
    if (m.map.size() > memoLimit) m.map.clear();
    m.map.insert_or_assign(std::move(key), kind);
    return kind;
}

}  // namespace

// Counts the shared memo alone, not the per-thread tables, and may include entries of an older
// generation until the next shared lookup.
std::size_t memoCount() {
    Memo& m = memo();
    std::lock_guard guard(m.lock);
    return m.map.size();
}

}  // namespace ArtifactClassifier

}  // namespace ludrel

#include "Ludrel/Providers/Droid/DroidProvider.h"

#include <sys/stat.h>

#include <unordered_map>
#include <unordered_set>

#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Providers/Droid/DroidBuilder.h"
#include "Ludrel/Providers/Droid/DroidRender.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Providers/Kit/WatchedPass.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

namespace {

constexpr int scanDepth = 3;

bool holdsData(const std::string& folder) { return FS::isDir(folder + "/sessions") || FS::isDir(folder + "/projects"); }

std::optional<std::string> overrideFolder(const ProviderContext& ctx) {
    auto it = ctx.overrides.find(AgentID::droid);
    if (it == ctx.overrides.end()) return std::nullopt;
    return PathDisplay::expand(it->second, ctx.home);
}

void requireFileAt(const std::string& path) {
    if (!FS::exists(path)) throw ProviderError::notFound("Session file is gone.");
}

constexpr std::string_view kSettingsSuffix = ".settings.json";

// A session kept as its settings file alone: there is no log to read.
bool settingsOnly(const std::string& path) { return path.ends_with(kSettingsSuffix); }

// The settings file of a session whose last read held one, read once for the scan step. Droid
// rewrites it whole at every turn, and its totals are the session's only tokens: one caught half
// written, or left as zeros or something else in its place by a crash, would read as a session
// without tokens (alone, as none) under a stamp no later scan moves. Such a file gives the settings
// of the last read instead, with the sentence that says so; one that is gone gives none.
struct SettingsRead {
    std::optional<DroidFormat::Settings> settings;
    std::optional<std::string> unreadable;
};
SettingsRead readSettings(const std::string& settingsFile, const CachedSource& previous) {
    std::error_code why;
    SettingsRead read{DroidFormat::settings(settingsFile, why), std::nullopt};
    if (why && !FS::gone(why)) {
        read.unreadable = UnreadableSources::sentence(settingsFile, why.message());
        read.settings = DroidBuilder::settingsOf(previous.summaries.front());
    }
    return read;
}

}  // namespace

DroidProvider::DroidProvider() : DroidProvider(WatchedStats::shared()) {}

DroidProvider::DroidProvider(WatchedStats& stats) : descriptor_(defaultDescriptor(AgentID::droid)), stats_(&stats) {}

std::string DroidProvider::factoryDir(const ProviderContext& ctx) {
    if (auto o = overrideFolder(ctx); o && holdsData(*o)) return *o;
    const AgentFolder& folder = *agentTraits(AgentID::droid).folder;
    if (auto env = ctx.envValue(folder.envVar)) return PathDisplay::expand(*env, ctx.home);
    return ctx.home + "/" + folder.folder;
}

std::vector<std::string> DroidProvider::sessionRoots(const ProviderContext& ctx) {
    std::vector<std::string> candidates;
    if (auto o = overrideFolder(ctx); o && !holdsData(*o)) candidates.push_back(*o);
    if (auto list = ctx.envValue("DROID_SESSIONS_DIR")) {
        for (std::string_view rest = *list; !rest.empty();) {
            const size_t comma = rest.find(',');
            if (auto piece = trimmedNonEmpty(rest.substr(0, comma))) candidates.push_back(PathDisplay::expand(*piece, ctx.home));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    const std::string data = factoryDir(ctx);
    candidates.push_back(data + "/sessions");
    candidates.push_back(data + "/projects");
    std::vector<std::string> roots;
    std::unordered_set<std::string> seen;
    for (std::string& c : candidates)
        if (FS::isDir(c) && seen.insert(c).second) roots.push_back(std::move(c));
    return roots;
}

std::vector<DroidProvider::Source> DroidProvider::sources(const ProviderContext& ctx, WatchedStats& stats) {
    stats.refresh();
    const RecentWrites recent = RecentWrites::now();  // before the stats it judges
    std::vector<Source> out;
    for (const std::string& root : sessionRoots(ctx)) {
        struct stat status {};
        if (::stat(root.c_str(), &status) != 0) continue;
        const WatchedPass pass(root, status, stats);
        const std::vector<WatchedPass::Found> found = pass.find(scanDepth, false, [](std::string_view name) {
            return name.ends_with(".jsonl") || name.ends_with(kSettingsSuffix);
        });
        // A settings file beside its log is the log's: only one alone is a session of its own.
        std::unordered_set<std::string_view> logs;
        for (const WatchedPass::Found& f : found)
            if (f.relative.ends_with(".jsonl")) logs.insert(std::string_view(f.relative).substr(0, f.relative.size() - 6));
        for (const WatchedPass::Found& f : found) {
            const bool alone = settingsOnly(f.relative);
            if (alone && logs.count(std::string_view(f.relative).substr(0, f.relative.size() - kSettingsSuffix.size()))) continue;
            Source& source = out.emplace_back(Source{root + "/" + f.relative, std::nullopt});
            const std::optional<std::string> own = pass.stamp(f.folder, f.name(), f.relative, &recent);
            if (!own) continue;
            if (alone) {
                source.stamp = "settings#" + *own;
                continue;
            }
            const std::string settings = DroidBuilder::settingsPath(f.name());
            source.stamp = *own + "#" + pass.stamp(f.folder, settings, f.relative.substr(0, f.nameAt) + settings, &recent).value_or("-");
        }
    }
    return out;
}

std::vector<std::string> DroidProvider::sessionFiles(const ProviderContext& ctx) {
    std::vector<std::string> files;
    for (Source& source : sources(ctx, WatchedStats::shared())) files.push_back(std::move(source.path));
    return files;
}

AgentInstallation DroidProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation a;
    a.dataPaths = sessionRoots(ctx);
    a.binaryPath = findBinary(ctx, "droid", {ctx.home + "/.factory/bin"});
    a.isInstalled = a.binaryPath.has_value() || !a.dataPaths.empty();
    return a;
}

FileScanner::ParseOutcome DroidProvider::parse(const std::string& path, const std::string& fingerprint,
                                               const CachedSource* previous, const std::string& factory) {
    const bool heldSessions = previous && !previous->summaries.empty();
    if (settingsOnly(path)) {
        if (heldSessions)
            if (SettingsRead read = readSettings(path, *previous); read.unreadable) return FileScanner::ParseOutcome::failed(std::move(*read.unreadable));
        std::vector<SessionSummary> found;
        if (std::optional<SessionSummary> s = DroidBuilder::settingsOnly(path)) found.push_back(std::move(*s));
        return CachedSource(path, fingerprint, std::move(found));
    }
    // The log is still read on; only the totals stay those of the last read where the settings
    // file cannot be read now. Without a last read, the summary reads the file itself.
    std::optional<SettingsRead> read;
    if (heldSessions) read = readSettings(DroidBuilder::settingsPath(path), *previous);
    std::optional<std::optional<DroidFormat::Settings>> given;
    if (read) given = read->settings;
    FileScanner::ParseOutcome out = LogScan::parse<DroidBuilder>(
        path, fingerprint, previous, "the Droid log",
        [&] {
            DroidBuilder b(path, factory);
            b.givenSettings = given;
            return b;
        },
        [&](DroidBuilder& stored) {
            stored.factoryDir = factory;
            stored.givenSettings = given;
            return true;
        });
    if (read && read->unreadable && !out.failure && !out.warning) out.warning = std::move(read->unreadable);
    return out;
}

ScanOutput DroidProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const std::string factory = factoryDir(ctx);
    const std::vector<Source> found = sources(ctx, *stats_);
    std::vector<std::string> keys;
    keys.reserve(found.size());
    for (const Source& source : found) keys.push_back(source.path);
    // By views of the keys, which stay put from here on. A key listed twice (a root within another)
    // has the same stamp both times.
    std::unordered_map<std::string_view, const std::optional<std::string>*> stamps;
    stamps.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i) stamps.emplace(keys[i], &found[i].stamp);
    const FileScanner::FingerprintFn stamp = [&](const std::string& key) -> std::optional<std::string> {
        const auto it = stamps.find(key);
        return it == stamps.end() ? std::nullopt : *it->second;
    };
    return FileScanner::scan(keys, cache, FileScanner::defaultConcurrency(), stamp, {},
                             [&](const std::string& key, const std::string& fp, const CachedSource* previous) {
                                 return parse(key, fp, previous, factory);
                             });
}

namespace {

std::optional<std::string> topModel(const SessionSummary& s) {
    std::optional<std::string> best;
    int64_t count = 0;
    for (const auto& [model, n] : s.models)
        if (!best || n > count) best = model, count = n;
    return best;
}

}  // namespace

Transcript DroidProvider::transcript(const SessionSummary& session, const ProviderContext& ctx) const {
    return transcriptResuming(session, ctx, std::nullopt).transcript;
}

TranscriptRead DroidProvider::transcriptResuming(const SessionSummary& session, const ProviderContext&,
                                                 const std::optional<TranscriptCursor>& resuming) const {
    requireFileAt(session.storage.path);
    if (settingsOnly(session.storage.path)) return {};
    auto read = DroidRender::transcript(session.storage.path, topModel(session), resuming);
    return {std::move(read.transcript), std::move(read.cursor)};
}

ArtifactReport DroidProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    requireFileAt(session.storage.path);
    if (settingsOnly(session.storage.path)) return {};
    return DroidRender::artifacts(session.storage.path, session.cwd);
}

std::optional<std::string> DroidProvider::resumeCommand(const SessionSummary& session) const {
    std::optional<std::string_view> cwd;
    if (session.cwd && !session.cwd->empty()) cwd = *session.cwd;
    return ShellQuote::cdAnd(cwd, "droid --resume " + ShellQuote::quote(session.nativeID()));
}

}  // namespace ludrel

#include "Ludrel/Providers/Kimi/KimiProvider.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <system_error>
#include <unordered_map>

#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Kimi/KimiContext.h"
#include "Ludrel/Providers/Kimi/KimiRender.h"
#include "Ludrel/Providers/Kimi/KimiResume.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Providers/Kit/ReplacedText.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

namespace {

constexpr std::string_view kWhat = "the Kimi log";

std::vector<std::string> sessionFolders(const ProviderContext& ctx) {
    return {KimiDiscovery::shareDir(ctx) + "/sessions", KimiDiscovery::codeDir(ctx) + "/sessions"};
}

constexpr std::string_view kAgents = "/agents/";

// The session folder of a log: a Kimi Code session's, above its agents' wires, or the log's own.
std::string_view sessionOf(std::string_view key) {
    const size_t agents = key.rfind(kAgents);
    return key.substr(0, agents != std::string_view::npos ? agents : key.rfind('/'));
}

// The place of a log among the logs that hold one call at one time (the ledger's path order). A
// record copied into another session's wire bears the original's time, so the call is the session's
// that began first, a session beginning at its first record (a Kimi Code one at the first of its
// agents' wires), and of equal beginnings the one whose folder sorts first. Within a Kimi Code
// session the main agent owns the calls its sub-agents' wires repeat: its log's place
// ("/wire.jsonl" after "main") sorts before theirs ("<agent>/wire.jsonl").
//
// The places are worked out when the settling first asks for one: most rescans settle nothing.
class CopyOrder {
public:
    explicit CopyOrder(const std::vector<CachedSource>& sources) : sources_(sources) {}
    std::string_view operator()(std::string_view key) const {
        if (!placed_) place();
        auto it = places_.find(std::string(key));
        return it != places_.end() ? std::string_view(it->second) : key;
    }

private:
    void place() const {
        placed_ = true;
        std::unordered_map<std::string_view, double> begun;
        for (const CachedSource& source : sources_)
            for (const SessionSummary& s : source.summaries)
                if (s.createdAt) {
                    auto [it, added] = begun.try_emplace(sessionOf(source.key), *s.createdAt);
                    if (!added) it->second = std::min(it->second, *s.createdAt);
                }
        for (const CachedSource& source : sources_) {
            if (std::none_of(source.summaries.begin(), source.summaries.end(), [](const SessionSummary& s) { return s.calls && !s.calls->empty(); }))
                continue;
            const std::string_view key = source.key, session = sessionOf(key);
            char start[40] = "~";  // a session without a time after every timed one
            if (auto it = begun.find(session); it != begun.end())
                std::snprintf(start, sizeof start, "%017.6f", std::clamp(it->second, 0.0, 9999999999.0));
            std::string place = start;
            place += '\x1f';
            place += session;
            place += '\x1f';
            constexpr std::string_view kMain = "/agents/main/wire.jsonl";
            if (key.ends_with(kMain)) place += key.substr(key.size() - std::string_view("/wire.jsonl").size());
            else if (key.substr(session.size()).starts_with(kAgents)) place += key.substr(session.size() + kAgents.size());
            else place += key.substr(session.size());
            places_.emplace(source.key, std::move(place));
        }
    }

    const std::vector<CachedSource>& sources_;
    mutable bool placed_ = false;
    mutable std::unordered_map<std::string, std::string> places_;
};

}  // namespace

KimiProvider::KimiProvider() : KimiProvider(WatchedStats::shared()) {}

KimiProvider::KimiProvider(WatchedStats& stats) : descriptor_(defaultDescriptor(AgentID::kimi)), stats_(&stats) {}

AgentInstallation KimiProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation inst;
    for (std::string& dir : sessionFolders(ctx))
        if (FS::isDir(dir)) inst.dataPaths.push_back(std::move(dir));
    inst.binaryPath = findBinary(ctx, "kimi");
    if (!inst.binaryPath) inst.binaryPath = findBinary(ctx, "kimi-code");
    inst.isInstalled = inst.binaryPath || !inst.dataPaths.empty();
    inst.noteUnreadable(KimiDiscovery::shareDir(ctx));
    for (const std::string& path : inst.dataPaths) inst.noteUnreadable(path);
    return inst;
}

std::vector<std::string> KimiProvider::watchPaths(const ProviderContext& ctx) const { return sessionFolders(ctx); }

FileScanner::ParseOutcome KimiProvider::parse(const KimiDiscovery::Source& src, const std::string& fingerprint,
                                              const CachedSource* previous) {
    const KimiBuilder::SideInfo side = KimiDiscovery::sideInfo(src);
    if (src.isWire) {
        return LogScan::parse<KimiBuilder>(
            src.path, fingerprint, previous, kWhat,
            [&] {
                KimiBuilder b(src.path, src.nativeID, src.parentID, src.cwd, src.model);
                b.side = side;
                return b;
            },
            [&](KimiBuilder& stored) {
                // A model chosen since (a sub-agent's description written after its first lines
                // were read, another default model) changes what the lines already read count
                // under: the log is read again from its start, as a first scan reads it.
                if (stored.seedModel != src.model || !stored.keptCalls) return false;
                stored.side = side;
                return true;
            });
    }
    // A context file is read whole at every change.
    if (auto kept = ReplacedText::keep(src.path, previous)) return std::move(*kept);
    std::optional<KimiBuilder> b;
    try {
        b = KimiContext::builder(src.path, src.nativeID, src.parentID, src.cwd, src.model);
    } catch (const std::system_error& e) {
        if (LogScan::detail::gone(src.path, e)) return std::nullopt;
        return FileScanner::ParseOutcome::failed(LogScan::detail::failure(kWhat, src.path, e));
    }
    std::vector<SessionSummary> summaries;
    if (b) {
        b->side = side;
        const auto fp = FileFingerprint::of(src.path);
        if (auto s = b->summary(fp ? fp->size : 0, fp ? std::optional<double>(fp->mtime()) : std::nullopt))
            summaries.push_back(std::move(*s));
    }
    return CachedSource(src.path, fingerprint, std::move(summaries), std::nullopt);
}

ScanOutput KimiProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    // Each source's stamp is taken from the stats that found its log and side files.
    std::vector<std::optional<std::string>> stamps;
    const std::vector<KimiDiscovery::Source> sources = KimiDiscovery::sources(ctx, &stamps, *stats_);
    std::unordered_map<std::string_view, const KimiDiscovery::Source*> byPath;
    std::vector<std::size_t> listed;  // the sources under a path named first
    listed.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (byPath.emplace(sources[i].path, &sources[i]).second) listed.push_back(i);
    // Their cached sources looked up, and the unchanged ones taken over, on all cores too.
    std::vector<FileScanner::Examined> examined(listed.size());
    WorkerPool::forEachIndex(listed.size(), 64, [&](std::size_t j) {
        const std::size_t i = listed[j];
        examined[j] = FileScanner::examined(sources[i].path, stamps[i], cache);
    }, WorkerPool::foreground());
    ScanOutput out = FileScanner::scanExamined(
        std::move(examined), cache, FileScanner::defaultConcurrency(),
        [&](const std::string& key, const std::string& fingerprint, const CachedSource* previous) -> FileScanner::ParseOutcome {
            auto it = byPath.find(key);
            if (it == byPath.end()) return std::nullopt;
            return parse(*it->second, fingerprint, previous);
        });
    // A call two logs hold counts in one.
    const CopyOrder order(out.sources);
    CallLedger::settleScan(out.sources, cache, std::cref(order));
    for (const std::size_t i : listed)
        if (sources[i].unreadableLog) out.errors.push_back(UnreadableSources::sentence(*sources[i].unreadableLog));
    return out;
}

// The line parsers render as they read, so a whole transcript never holds the log's events.
Transcript KimiProvider::transcript(const SessionSummary& session, const ProviderContext& ctx) const {
    return transcriptResuming(session, ctx, std::nullopt).transcript;
}

TranscriptRead KimiProvider::transcriptResuming(const SessionSummary& session, const ProviderContext&,
                                                const std::optional<TranscriptCursor>& resuming) const {
    const KimiDiscovery::Source src = KimiDiscovery::source(session);
    auto read = src.isWire ? KimiRender::wireTranscript(src.path, src.model, resuming)
                           : KimiRender::contextTranscript(src.path, src.model, resuming);
    return TranscriptRead{std::move(read.transcript), std::move(read.cursor)};
}

ArtifactReport KimiProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    const KimiDiscovery::Source src = KimiDiscovery::source(session);
    return KimiRender::artifacts(src.isWire ? KimiEvents::read(src.path) : KimiContext::events(src.path), session.cwd);
}

std::optional<std::string> KimiProvider::resumeCommand(const SessionSummary& session) const {
    if (session.parentID) return std::nullopt;
    const std::string& path = session.storage.path;
    if (path.find("/.kimi-code/") != std::string::npos) return std::nullopt;
    const std::string& id = session.nativeID();
    // An identifier that begins with "-" goes after "=", so that it cannot be read as an option.
    const std::string command = std::string(id.starts_with("-") ? "kimi --session=" : "kimi --session ") + ShellQuote::quote(id);
    if (!session.cwd || session.cwd->empty()) return command;
    return ShellQuote::cdAnd(std::string_view(*session.cwd), command);
}

}  // namespace ludrel

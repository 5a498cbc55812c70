#include "Ludrel/Providers/Pi/PiProvider.h"

#include <algorithm>
#include <unordered_map>

#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/LogResume.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Providers/Pi/PiBuilder.h"
#include "Ludrel/Providers/Pi/PiRender.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/PathParts.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// Whether the ledger holds every call the session's usage counts, so that another log of the
// session can take them in by key: a call without an entry id is its log's alone.
bool ledgerHoldsAllUsage(const SessionSummary& s) {
    int64_t counted = 0;
    TokenUsage tokens;
    if (s.calls)
        for (const LedgerCall& c : s.calls->calls())
            if (c.counted) {
                ++counted;
                tokens += c.tokens;
            }
    return counted == s.requests && tokens == s.tokens;
}

// Whether the session's id is its header's: a log without one is named by its file alone, and two
// such files of one name in two folders are no evidence of one session.
bool namedByHeader(const CachedSource& source, const SessionSummary& s) {
    return !s.parentID && s.nativeID() != PathParts::stem(source.key);
}

// A log of a session listed from several logs gives its calls to the listed one, or holds theirs
// besides its own: either way its session no longer holds the calls its builder stored with it, so
// the builder's resume record takes them back, and the log goes on reading from where it stopped.
// A record that cannot take them is dropped: the log is then read from its start.
void keepLedgerInResume(CachedSource& source) {
    if (!source.resume || source.summaries.size() != 1) return;
    std::optional<LogResume<PiBuilder>> record = ResumeCodec::decode<LogResume<PiBuilder>>(source.resume);
    if (record && !record->builder.ledgerLeftToSession()) return;
    if (record && record->builder.keepLedgerFrom(source.summaries.get().front())) {
        if (std::optional<CodedData> kept = ResumeCodec::encode(*record)) {
            source.resume = std::move(*kept);
            return;
        }
    }
    source.resume.reset();
}

}  // namespace

PiProvider::PiProvider() : descriptor_(defaultDescriptor(AgentID::pi)) {}

const AgentRoots& PiProvider::agentRoots() {
    static const AgentRoots roots(AgentID::pi, {"sessions"});
    return roots;
}

std::vector<std::string> PiProvider::sessionDirs(const ProviderContext& ctx) {
    std::vector<std::string> candidates;
    if (auto env = ctx.envValue("PI_CODING_AGENT_SESSION_DIR")) candidates.push_back(PathDisplay::expand(*env, ctx.home));
    candidates.push_back(agentRoots().configured(ctx) + "/sessions");
    std::vector<std::string> out;
    for (std::string& c : candidates)
        if (FS::isDir(c) && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(std::move(c));
    return out;
}

AgentInstallation PiProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation inst;
    inst.dataPaths = sessionDirs(ctx);
    inst.binaryPath = findBinary(ctx, "pi");
    inst.isInstalled = inst.binaryPath || !inst.dataPaths.empty();
    return inst;
}

std::vector<std::string> PiProvider::watchPaths(const ProviderContext& ctx) const { return sessionDirs(ctx); }

PiProvider::Identity PiProvider::identity(const std::string& path) {
    const std::vector<std::string_view> c = PathParts::components(path);
    size_t k = c.size();
    while (k > 0) {
        const std::string_view part = c[k - 1];
        if (part.size() > 4 && part.starts_with("--") && part.ends_with("--")) break;
        --k;
    }
    // c[k - 1] is the working-folder folder; a log directly in it has no parent in its path.
    if (k == 0 || c.size() - (k - 1) < 3) return {};
    const std::string_view folder = c[k];
    std::string_view parent = folder;
    if (const size_t underscore = folder.find('_'); underscore != std::string_view::npos) {
        const std::string_view before = folder.substr(0, underscore), after = folder.substr(underscore + 1);
        parent = !after.empty() ? after : !before.empty() ? before : folder;
    }
    std::string rest;
    for (size_t i = k + 1; i < c.size(); ++i) {
        if (!rest.empty()) rest += '/';
        rest += i + 1 == c.size() ? PathParts::withoutExtension(c[i]) : c[i];
    }
    return {std::string(parent) + "/" + rest, std::string(parent)};
}

FileScanner::ParseOutcome PiProvider::parse(const std::string& path, const std::string& fingerprint,
                                            const CachedSource* previous) {
    const Identity id = identity(path);
    return LogScan::parse<PiBuilder>(
        path, fingerprint, previous, "the Pi log",
        [&] { return PiBuilder(path, id.nativeID.value_or(std::string(PathParts::stem(path))), id.parentID); },
        [&](PiBuilder& stored) { return stored.takeLedgerFrom(previous); });
}

ScanOutput PiProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    std::vector<std::string> files;
    for (const std::string& dir : sessionDirs(ctx))
        for (std::string& f : FS::find(dir, 4, true, [](const std::string& p) { return p.ends_with(".jsonl"); }))
            files.push_back(std::move(f));
    ScanOutput out = FileScanner::scan(files, cache, FileScanner::defaultConcurrency(), &parse);
    // A log the scan lost only because it cannot be read now (a folder in its place) is put back
    // before the calls are settled: settled without it, its calls' copies elsewhere would take them
    // over while it, put back as it was, still counts them.
    UnreadableSources::keep(cache, out);
    // Before settling: the listed log of a session holds the calls of its other logs, which then
    // hold none, so settling weighs each of them once against the other sessions' logs.
    const bool joined = listEachSessionOnce(out);
    // A record several logs hold (a fork's copies, a run's artifact transcript) counts in one of
    // them. Every log reused as it was settled and none gone: nothing to settle.
    if (joined || out.parsedCount > 0 || out.sources.size() != cache.size()) CallLedger::settleScan(out.sources, cache);
    return out;
}

bool PiProvider::listEachSessionOnce(ScanOutput& out) {
    std::unordered_map<std::string, std::vector<size_t>> logsOf;
    for (size_t i = 0; i < out.sources.size(); ++i) {
        const std::vector<SessionSummary>& list = out.sources[i].summaries.get();
        if (list.size() == 1 && namedByHeader(out.sources[i], list.front())) logsOf[list.front().nativeID()].push_back(i);
    }
    bool joined = false;
    for (const auto& [id, logs] : logsOf) {
        if (logs.size() < 2) continue;
        auto session = [&](size_t i) -> const SessionSummary& { return out.sources[i].summaries.get().front(); };
        // The log whose records end last, then the path sorting last.
        const size_t keep = *std::max_element(logs.begin(), logs.end(), [&](size_t a, size_t b) {
            const double at = session(a).updatedAt.value_or(0), bt = session(b).updatedAt.value_or(0);
            return at != bt ? at < bt : out.sources[a].key < out.sources[b].key;
        });
        if (!std::all_of(logs.begin(), logs.end(), [&](size_t i) { return i == keep || ledgerHoldsAllUsage(session(i)); }))
            continue;
        for (size_t i : logs) keepLedgerInResume(out.sources[i]);
        SessionSummary& listed = out.sources[keep].summaries.edit().front();
        for (size_t i : logs) {
            CachedSource& source = out.sources[i];
            if (i != keep) {
                CallLedger::take(listed, source.summaries.get().front());
                source.summaries.edit().clear();
            }
            source.fingerprint = std::string(CachedSource::staleFingerprint);
        }
        joined = true;
    }
    return joined;
}

Transcript PiProvider::transcript(const SessionSummary& session, const ProviderContext& ctx) const {
    return transcriptResuming(session, ctx, std::nullopt).transcript;
}

TranscriptRead PiProvider::transcriptResuming(const SessionSummary& session, const ProviderContext&,
                                              const std::optional<TranscriptCursor>& resuming) const {
    auto read = PiRender::transcript(session.storage.path, resuming);
    return TranscriptRead{std::move(read.transcript), std::move(read.cursor)};
}

ArtifactReport PiProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    return PiRender::artifacts(session.storage.path, session.cwd);
}

std::optional<std::string> PiProvider::resumeCommand(const SessionSummary& session) const {
    if (session.parentID) return std::nullopt;
    const std::string command = "pi --session " + ShellQuote::quote(session.storage.path);
    if (!session.cwd || session.cwd->empty()) return command;
    return ShellQuote::cdAnd(std::string_view(*session.cwd), command);
}

}  // namespace ludrel

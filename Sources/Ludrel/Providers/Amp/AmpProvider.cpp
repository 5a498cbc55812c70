#include "Ludrel/Providers/Amp/AmpProvider.h"

#include <algorithm>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/SystemFolders.h"

namespace ludrel {

std::vector<std::string> AmpProvider::programs(const ProviderContext& ctx) {
    std::vector<std::string> out{ctx.home + "/.local/bin/amp", ctx.home + "/.amp/bin/amp"};
    for (const std::string& folder : SystemFolders::current().programs) out.push_back(folder + "/amp");
    return out;
}

std::optional<SessionSummary> AmpProvider::summary(const std::string& path) {
    const std::optional<Thread> thread = load(path, TesselDetail::summary);
    if (!thread) return std::nullopt;
    return summaryOf(path, *thread);
}

std::optional<SessionSummary> AmpProvider::summaryOf(const std::string& path, const Thread& thread) {
    bool any = false;
    for (const auto& e : thread.events) any = any || e.kind != TesselEvent::Kind::thinking;
    if (!any) return std::nullopt;
    SessionSummary s(AgentID::amp, thread.id, StorageRef::file(path));
    TesselSummaryBuilder b;
    for (const auto& e : thread.events) b.ingest(e);
    for (const auto& [start, end] : thread.spans) b.activity.addSpan(start, end);
    if (!thread.ledger.empty()) {
        b.usage = UsageAccumulator();
        for (const LedgerCall& call : thread.ledger) b.usage.add(call.tokens, call.model, call.at, call.cost);
    }
    WholeFileSession::Facts facts{thread.id, thread.title, thread.cwd, {}, {}};
    if (thread.created) facts.earliest.push_back(*thread.created);
    if (b.firstTs) facts.earliest.push_back(*b.firstTs);
    if (b.lastTs) facts.latest.push_back(*b.lastTs);
    for (const auto& [start, end] : thread.spans) {
        facts.earliest.insert(facts.earliest.end(), {start, end});
        facts.latest.insert(facts.latest.end(), {start, end});
    }
    WholeFileSession::finish(s, b, facts);
    return s;
}

namespace {

// A thread's change key is its file's stamp, then "#subs" and, for each sub-agent thread its
// ledger names, "|<id>+" where that thread lay beside it when read and "|<id>-" where not: a scan
// that finds one of them come or gone has a new key and reads the thread again.
constexpr std::string_view kSubs = "#subs";

std::string subsPart(const std::vector<std::pair<std::string, bool>>& subs) {
    if (subs.empty()) return {};
    std::string out(kSubs);
    for (const auto& [id, there] : subs)
        if (id.find('|') == std::string::npos) out += "|" + id + (there ? "+" : "-");
    return out;
}

// The same part for the sub-agent threads a stored key names, as they lie now.
std::string subsNow(const std::string& folder, std::string_view stored) {
    const size_t at = stored.find(kSubs);
    if (at == std::string_view::npos) return {};
    std::vector<std::pair<std::string, bool>> subs;
    std::string_view rest = stored.substr(at + kSubs.size());
    while (rest.starts_with('|')) {
        rest.remove_prefix(1);
        const size_t end = std::min(rest.find('|'), rest.size());
        if (end > 1) {
            const std::string id(rest.substr(0, end - 1));
            subs.emplace_back(id, FS::exists(folder + "/" + id + ".json"));
        }
        rest.remove_prefix(end);
    }
    return subsPart(subs);
}

}  // namespace

ScanOutput AmpProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const std::string threads = folder(ctx);
    const std::vector<std::string> keys = WholeFileSession::files(threads, &takes);
    const RecentWrites recent = RecentWrites::now();  // before the stamps it judges
    // Only reads (the files, the cache), so the stamps are taken on all cores: a rescan of
    // thousands of unchanged threads is mostly these stats.
    const FileScanner::ConcurrentFingerprint stamps([&](const std::string& path) -> std::optional<std::string> {
        std::optional<std::string> own = recent.stamp(path);
        if (!own) return std::nullopt;
        if (auto it = cache.find(path); it != cache.end()) *own += subsNow(threads, it->second.fingerprint);
        return own;
    });
    return FileScanner::scan(
        keys, cache, FileScanner::defaultConcurrency(), stamps, {},
        WholeFileSession::keeping([](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
            const std::string own = fp.substr(0, fp.find(kSubs));
            const std::optional<Thread> thread = load(key, TesselDetail::summary);
            if (!thread) return CachedSource(key, own, {});
            std::vector<SessionSummary> summaries;
            if (auto s = summaryOf(key, *thread)) summaries.push_back(std::move(*s));
            return CachedSource(key, own + subsPart(thread->subThreads), std::move(summaries));
        }));
}

}  // namespace ludrel

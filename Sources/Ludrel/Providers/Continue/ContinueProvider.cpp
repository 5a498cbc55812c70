#include "Ludrel/Providers/Continue/ContinueProvider.h"

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

std::string ContinueProvider::defaultFolder(const ProviderContext& ctx) {
    if (std::optional<std::string> dir = ctx.envValue("CONTINUE_GLOBAL_DIR"))
        return PathDisplay::expand(*dir, ctx.home) + "/sessions";
    return ctx.home + "/.continue/sessions";
}

std::vector<std::string> ContinueProvider::programs(const ProviderContext& ctx) { return binaryCandidates(ctx, "cn"); }

std::string ContinueProvider::IndexEntry::stamp() const {
    std::string out = title.value_or("") + "|";
    if (created) out += std::to_string(static_cast<int64_t>(*created * 1000));
    return out + "|" + workspace.value_or("");
}

ScanOutput ContinueProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const std::string sessions = folder(ctx);
    const std::shared_ptr<const Index> entries = index(sessions);
    return WholeFileSession::scan(sessions, cache, &takes, &summary,
                                  [&entries](const std::string& path) -> std::optional<std::string> {
                                      std::optional<std::string> own = FileScanner::fingerprint(path);
                                      if (!own) return std::nullopt;
                                      auto it = entries->find(WholeFileSession::stem(path));
                                      return "c1|" + *own + "|" + (it == entries->end() ? "-" : it->second.stamp());
                                  });
}

bool ContinueProvider::takes(std::string_view name) {
    return name.ends_with(".json") && name != "sessions.json" && !name.starts_with('.');
}

std::optional<SessionSummary> ContinueProvider::summary(const std::string& path) {
    std::optional<Session> session = load(path, TesselDetail::summary);
    if (!session || (session->events.empty() && !session->indexed)) return std::nullopt;
    SessionSummary s(AgentID::continueDev, session->id, StorageRef::file(path));
    TesselSummaryBuilder b(session->model);
    for (const TesselEvent& e : session->events) b.ingest(e);
    const std::optional<FileFingerprint> fp = FileFingerprint::of(path);
    const std::optional<double> fileTime = fp ? std::optional<double>(fp->mtime()) : std::nullopt;
    // The session's own totals stand in for replies that carried no usage; otherwise they add only
    // the cost.
    if (!session->messageUsage && session->sessionTokens)
        b.usage.add(*session->sessionTokens, session->model, fileTime, session->sessionCost, false);
    else if (session->sessionCost)
        b.usage.add(TokenUsage::zero, session->model, fileTime, session->sessionCost, false);

    WholeFileSession::Facts facts{session->id, session->title, session->cwd, {}, {}};
    if (session->created) facts.earliest.push_back(*session->created);
    else if (b.firstTs) facts.earliest.push_back(*b.firstTs);
    WholeFileSession::finish(s, b, facts);
    s.source = session->commandLine ? "CLI" : "IDE";
    if (session->mode) s.extras["Mode"] = *session->mode;
    if (session->model) s.extras["Model"] = *session->model;
    return s;
}

}  // namespace ludrel

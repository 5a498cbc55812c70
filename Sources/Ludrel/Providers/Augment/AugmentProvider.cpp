/*
 * Turns one session file into the summary kept for it, and lists the paths where the auggie
 * program may be installed. The file is loaded at summary detail, its events pass through a
 * TesselSummaryBuilder, and WholeFileSession::finish combines the result with the file's own id,
 * title, folder and dates. The recorded usage is applied last, once finish has run.
 */
#include "Ludrel/Providers/Augment/AugmentProvider.h"

#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/SystemFolders.h"

namespace ludrel {

std::vector<std::string> AugmentProvider::programs(const ProviderContext& ctx) {
    std::vector<std::string> out{ctx.home + "/.local/bin/auggie"};
    for (const std::string& folder : SystemFolders::current().programs) out.push_back(folder + "/auggie");
    out.push_back(ctx.home + "/.npm-global/bin/auggie");
    return out;
}

std::optional<SessionSummary> AugmentProvider::summary(const std::string& path) {
    auto session = load(path, TesselDetail::summary);
    if (!session) return std::nullopt;
    bool any = false;
    // Thinking alone is not content: a file with only thinking events and no counted request gives
    // no session.
    for (const auto& e : session->events) any = any || e.kind != TesselEvent::Kind::thinking;
    // Exchanges that kept their usage but neither prompt nor reply text still were model calls.
    if (!any && session->usage.requests() == 0) return std::nullopt;
    SessionSummary s(AgentID::augment, session->id, StorageRef::file(path));
    TesselSummaryBuilder b(session->model);
    for (auto& e : session->events) {
        e.tokens.reset();  // the session's own usage record stands for them below
        b.ingest(e);
    }
    // The two lists hold only the dates that exist, so a missing one adds no entry.
    WholeFileSession::Facts facts{session->id, session->title, session->cwd, {}, {}};
    if (session->created) facts.earliest.push_back(*session->created);
    if (b.firstTs) facts.earliest.push_back(*b.firstTs);
    if (session->modified) facts.latest.push_back(*session->modified);
    if (b.lastTs) facts.latest.push_back(*b.lastTs);
    WholeFileSession::finish(s, b, facts);
    if (session->usage.requests() > 0) SessionTally::applyUsage(s, session->usage);
    return s;
}

}  // namespace ludrel

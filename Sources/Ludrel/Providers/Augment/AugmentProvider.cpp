#include "Ludrel/Providers/Augment/AugmentProvider.h"

#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"

namespace ludrel {

AugmentProvider::AugmentProvider() : descriptor_(defaultDescriptor(AgentID::augment)) {}

std::string AugmentProvider::sessionsDir(const ProviderContext& ctx) {
    return WholeFileSession::folder(ctx, AgentID::augment, "sessions", ctx.home + "/.augment/sessions");
}

AgentInstallation AugmentProvider::detect(const ProviderContext& ctx) const {
    return WholeFileSession::detect(sessionsDir(ctx), {ctx.home + "/.local/bin/auggie", "/usr/local/bin/auggie", "/usr/bin/auggie",
                                                       ctx.home + "/.npm-global/bin/auggie"});
}

std::vector<std::string> AugmentProvider::watchPaths(const ProviderContext& ctx) const { return {sessionsDir(ctx)}; }

ScanOutput AugmentProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    return WholeFileSession::scan(sessionsDir(ctx), cache, [](std::string_view name) { return name.ends_with(".json"); }, summary);
}

std::optional<SessionSummary> AugmentProvider::summary(const std::string& path) {
    auto session = load(path, TesselDetail::summary);
    if (!session) return std::nullopt;
    bool any = false;
    for (const auto& e : session->events) any = any || e.kind != TesselEvent::Kind::thinking;
    if (!any) return std::nullopt;
    SessionSummary s(AgentID::augment, session->id, StorageRef::file(path));
    TesselSummaryBuilder b(session->model);
    for (auto e : session->events) {
        e.tokens.reset();  // the session's own usage record stands for them below
        b.ingest(e);
    }
    WholeFileSession::Facts facts{session->id, session->title, session->cwd, {}, {}};
    if (session->created) facts.earliest.push_back(*session->created);
    if (b.firstTs) facts.earliest.push_back(*b.firstTs);
    if (session->modified) facts.latest.push_back(*session->modified);
    if (b.lastTs) facts.latest.push_back(*b.lastTs);
    WholeFileSession::finish(s, b, facts);
    if (session->usage.requests() > 0) {
        s.models = session->usage.models();
        s.tokens = session->usage.total();
        s.requests = session->usage.requests();
        s.usage = session->usage.buckets();
    }
    return s;
}

Transcript AugmentProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    auto loaded = load(session.storage.path);
    if (!loaded) throw ProviderError::notFound("Session file is gone.");
    return TesselRender::transcript(loaded->events);
}

ArtifactReport AugmentProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    auto loaded = load(session.storage.path);
    if (!loaded) throw ProviderError::notFound("Session file is gone.");
    return TesselRender::artifacts(loaded->events);
}

std::optional<std::string> AugmentProvider::resumeCommand(const SessionSummary& session) const {
    return WholeFileSession::resumeCommand(session, "auggie --resume");
}

}  // namespace ludrel

#include "Ludrel/Providers/Amp/AmpProvider.h"

#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"

namespace ludrel {

AmpProvider::AmpProvider() : descriptor_(defaultDescriptor(AgentID::amp)) {}

std::string AmpProvider::threadsDir(const ProviderContext& ctx) {
    return WholeFileSession::folder(ctx, AgentID::amp, "threads", ctx.xdgData() + "/amp/threads");
}

AgentInstallation AmpProvider::detect(const ProviderContext& ctx) const {
    return WholeFileSession::detect(threadsDir(ctx), {ctx.home + "/.local/bin/amp", ctx.home + "/.amp/bin/amp", "/usr/local/bin/amp",
                                                      "/usr/bin/amp"});
}

std::vector<std::string> AmpProvider::watchPaths(const ProviderContext& ctx) const { return {threadsDir(ctx)}; }

ScanOutput AmpProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    return WholeFileSession::scan(
        threadsDir(ctx), cache, [](std::string_view name) { return name.starts_with("T-") && name.ends_with(".json") && name.size() >= 8; },
        summary);
}

std::optional<SessionSummary> AmpProvider::summary(const std::string& path) {
    auto thread = load(path, TesselDetail::summary);
    if (!thread) return std::nullopt;
    bool any = false;
    for (const auto& e : thread->events) any = any || e.kind != TesselEvent::Kind::thinking;
    if (!any) return std::nullopt;
    SessionSummary s(AgentID::amp, thread->id, StorageRef::file(path));
    TesselSummaryBuilder b;
    for (const auto& e : thread->events) b.ingest(e);
    for (const auto& [start, end] : thread->spans) b.activity.addSpan(start, end);
    WholeFileSession::Facts facts{thread->id, thread->title, thread->cwd, {}, {}};
    if (thread->created) facts.earliest.push_back(*thread->created);
    if (b.firstTs) facts.earliest.push_back(*b.firstTs);
    if (b.lastTs) facts.latest.push_back(*b.lastTs);
    for (const auto& [start, end] : thread->spans) {
        facts.earliest.insert(facts.earliest.end(), {start, end});
        facts.latest.insert(facts.latest.end(), {start, end});
    }
    WholeFileSession::finish(s, b, facts);
    return s;
}

Transcript AmpProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    auto thread = load(session.storage.path);
    if (!thread) throw ProviderError::notFound("Thread file is gone.");
    std::vector<TesselEvent> shown;
    for (auto& e : thread->events)
        if (!(e.kind == TesselEvent::Kind::assistant && e.text.empty())) shown.push_back(std::move(e));
    return TesselRender::transcript(shown);
}

ArtifactReport AmpProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    auto thread = load(session.storage.path);
    if (!thread) throw ProviderError::notFound("Thread file is gone.");
    return TesselRender::artifacts(thread->events);
}

std::optional<std::string> AmpProvider::resumeCommand(const SessionSummary& session) const {
    return WholeFileSession::resumeCommand(session, "amp threads continue");
}

}  // namespace ludrel

#include "Ludrel/Providers/Amp/AmpProvider.h"

#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/SystemFolders.h"

namespace ludrel {

std::vector<std::string> AmpProvider::programs(const ProviderContext& ctx) {
    std::vector<std::string> out{ctx.home + "/.local/bin/amp", ctx.home + "/.amp/bin/amp"};
    for (const std::string& folder : SystemFolders::current().programs) out.push_back(folder + "/amp");
    return out;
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
    if (!thread->ledger.empty()) {
        b.usage = UsageAccumulator();
        for (const LedgerCall& call : thread->ledger) b.usage.add(call.tokens, call.model, call.at, call.cost);
    }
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

}  // namespace ludrel

// The widget bridge's work, over a root state of all 26 agents with 5,000 sessions each (every one with
// a few usage buckets over the last year), 300 favourites, 500 published pages, two limit windows per
// agent with limits and 40 live sessions. The usage figures are computed once before timing, as they
// are between the bridge's asks for them.
//   BM_BridgePass      one pass that finds nothing changed: the snapshot built, the coarse forms of it
//                      and of the last one made and compared (target < 5 ms)
//   BM_EncodeAndWrite  that snapshot encoded and written as the bridge writes it into a temporary
//                      folder (target < 2 ms); the written file is flushed to the disk, whose wait
//                      shows in the wall time, not in the CPU time; back-to-back writes also wait
//                      for the disk's journal, which writes 20 s apart do not
//   BM_Encode          the encoding alone
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdlib>

#include "BenchWindow.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/WidgetBridge.h"
#include "Support/AppFakes.h"
#include "BenchSmoke.h"

using namespace corvane;
using corvane::testing::FakeProvider;
using corvane::testing::ModelRig;
using ludrel::AgentID;

namespace {

const int kSessionsPerAgent = bench::scaled(5000);
constexpr int kFavourites = 300;
constexpr int kPages = 500;
constexpr double kNow = 1'797'414'000;

struct Rig {
    ModelRig rig;
    AppModel* model = nullptr;

    Rig() {
        rig.clock.wall = kNow;
        const char* models[] = {"claude-sonnet-4-5", "gpt-5-codex", "gemini-2.5-pro", "qwen3-coder"};
        int n = 0;
        for (AgentID agent : ludrel::allAgentIDs()) {
            FakeProvider& reader = rig.addReader(agent);
            for (int i = 0; i < kSessionsPerAgent; ++i, ++n) {
                const double updated = kNow - 60 - double(uint64_t(n) * 2654435761u % (365u * 86400u));
                auto s = corvane::testing::makeSession(agent, "s" + std::to_string(i), updated, 3);
                s.cwd = ludrel::Interned("/work/project" + std::to_string(n % 60));
                for (int b = 0; b < 3; ++b) {
                    ludrel::UsageBucket u;
                    u.slot = ludrel::Slot::of(updated - 600 + b * 60.0);
                    u.model = models[(n + b) % 4];
                    u.tokens = {1200 + n % 700, 300, 20000, 800, 0};
                    u.requests = 1;
                    s.usage.push_back(u);
                    s.activity.push_back(ludrel::ActivitySlot{u.slot, 40, 1});
                }
                s.tokens.input = 60000;
                if (i < 2) reader.live[s.id()] = i == 0 ? ludrel::LiveState::running : ludrel::LiveState::open;
                reader.sessions.push_back(std::move(s));
            }
        }
        model = &rig.make();
        std::set<std::string> favourites;
        for (int i = 0; i < kFavourites; ++i) {
            const AgentID agent = ludrel::allAgentIDs()[size_t(i) % ludrel::agentCount];
            favourites.insert(std::string(ludrel::rawValue(agent)) + ":s" + std::to_string(100 + i));
        }
        rig.prefs->setFavorites(favourites);
        PublishedPages::Store pages;
        for (int i = 0; i < kPages; ++i) {
            PublishedPages::Entry e;
            e.url = "https://claude.ai/public/artifacts/page-" + std::to_string(i);
            e.title = "Published page " + std::to_string(i);
            e.firstAt = kNow - 86400.0 * (i % 300);
            e.sessionID = "claude:s" + std::to_string(i);
            pages.pages[e.url] = e;
        }
        rig.pages.setStore(pages);
        model->start();
        rig.clock.drain();
        for (AgentID agent : LimitsService::supported()) {
            ludrel::LimitsSnapshot reading;
            reading.agent = agent;
            for (const char* kind : {"five_hour", "seven_day"})
                reading.windows.emplace_back(agent, kind, kind, 42.5, std::nullopt, std::nullopt, std::nullopt,
                                             kNow + 3600, 300, ludrel::LimitWindow::Source::remote, kNow,
                                             std::nullopt, std::nullopt);
            reading.fetchedAt = reading.remoteAt.emplace(kNow);
            model->limits().snapshots[std::string(ludrel::rawValue(agent))] = reading;
        }
        model->liveTracker().refresh();
        rig.clock.drain();
        WidgetBridge::snapshot(parts(), true);
        rig.clock.advance(5);
        rig.clock.drain();
        // Every list the widgets show is there to be built, or the figures would flatter the pass.
        auto s = WidgetBridge::snapshot(parts(), false);
        if (!s || !s->tiles || !s->year || !s->hours || !s->recent || s->published->empty() || s->agents.empty() ||
            s->working.empty())
            std::abort();
    }
    WidgetBridge::Parts parts() {
        return {model->feed(), model->liveTracker(), model->menuBar(), model->operations(), model->analytics(),
                model->appContext()};
    }
};

Rig& rig() {
    Rig& r = bench::kept<Rig>();
    return r;
}

void BM_BridgePass(benchmark::State& state) {
    Rig& r = rig();
    const WidgetBridge::Parts parts = r.parts();
    auto last = WidgetBridge::snapshot(parts, false);
    for (auto _ : state) {
        auto built = WidgetBridge::snapshot(parts, false);
        const bool changed = WidgetBridge::coarse(*last) != WidgetBridge::coarse(*built);
        benchmark::DoNotOptimize(changed);
    }
    state.counters["sessions"] = double(ludrel::agentCount * kSessionsPerAgent);
    state.counters["cards"] = double(last->recent->size());
}
BENCHMARK(BM_BridgePass)->Unit(benchmark::kMillisecond);

void BM_EncodeAndWrite(benchmark::State& state) {
    Rig& r = rig();
    const auto snapshot = WidgetBridge::snapshot(r.parts(), false);
    QTemporaryDir dir;
    const std::string path = dir.filePath("snapshot.json").toStdString();
    size_t bytes = 0;
    for (auto _ : state) {
        auto encoded = corvwidgets::WidgetStore::encode(*snapshot);
        if (!encoded || WidgetBridge::writeFile(path, *encoded)) state.SkipWithError("not written");
        bytes = encoded ? encoded->size() : 0;
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeAndWrite)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
    Rig& r = rig();
    const auto snapshot = WidgetBridge::snapshot(r.parts(), false);
    for (auto _ : state) benchmark::DoNotOptimize(corvwidgets::WidgetStore::encode(*snapshot));
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

}  // namespace

TOVARIN_QT_BENCHMARK_MAIN()

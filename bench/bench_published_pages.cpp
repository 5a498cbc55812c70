// The published-pages record with 2,000 pages over eight accounts, as the screen asks it on each
// keystroke of its search (target < 5 ms a keystroke):
//   BM_GroupPages   the record's search and grouping for one query
//   BM_MakeBlocks   the same plus the screen's account blocks (names, hints, e-mails, dots)
#include <benchmark/benchmark.h>

#include <string>

#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Store/PublishedPagesState.h"

using namespace corvane;

namespace {

PublishedPages& record() {
    static PublishedPages pages;
    // The initialiser of this static runs the filling once, so later calls return the same filled
    // record.
    static const bool filled = [] {
        PublishedPages::Store s;
        for (int a = 0; a < 8; ++a) s.emails["uuid-" + std::to_string(a)] = "person" + std::to_string(a) + "@example.com";
        for (int i = 0; i < 2000; ++i) {
            PublishedPages::Entry e;
            e.url = "https://claude.ai/public/artifacts/" + std::to_string(100000 + i);
            e.title = "Quarterly report draft " + std::to_string(i) + (i % 5 ? " for the sales team" : " on travel plans");
            // Times repeat every 700 pages: pages 0, 700 and 1400 share one, which gives the
            // ordering ties to deal with.
            e.lastAt = 1'760'000'000.0 + 37.0 * (i % 700);
            e.firstAt = e.lastAt;
            if (i % 9) e.accountUUID = "uuid-" + std::to_string(i % 8);
            else if (i % 2) e.accountEmail = "Other" + std::to_string(i % 4) + "@Example.com";
            e.sessionID = "claude:session-" + std::to_string(i / 3);
            e.sessionTitle = "Session " + std::to_string(i / 3) + " building the dashboards";
            if (i % 11 == 0) e.note = "keep for the review";
            e.kind = i % 3 ? "dashboard" : "docs";
            // std::move is only a cast here. The entry is moved by the assignment, after its URL
            // has served as the key.
            s.pages[e.url] = std::move(e);
        }
        pages.setStore(std::move(s));
        return true;
    }();
    (void)filled;
    return pages;
}

// The run from "s" to "sales" follows a word being typed; "zzz" occurs in none of the strings
// filled in above.
const char* const queries[] = {"", "s", "sa", "sal", "sales", "travel", "person3@", "review", "zzz"};

void BM_GroupPages(benchmark::State& state) {
    PublishedPages& pages = record();
    size_t i = 0, shown = 0;
    for (auto _ : state) {
        // Each iteration takes the next of the nine queries and starts over after the last, so the
        // reported time is a mean over the mix.
        const auto groups = pages.groups(QString::fromLatin1(queries[i++ % std::size(queries)]));
        for (const auto& g : groups) shown += g.pages.size();
        benchmark::DoNotOptimize(groups.data());
    }
    benchmark::DoNotOptimize(shown);
    state.counters["pages"] = double(pages.store().pages.size());
}
BENCHMARK(BM_GroupPages)->Unit(benchmark::kMillisecond);

void BM_MakeBlocks(benchmark::State& state) {
    PublishedPages& pages = record();
    size_t i = 0;
    // Only uuid-1 has a colour, so the other accounts take the path without one.
    auto color = [](const std::string& uuid) -> std::optional<QColor> {
        if (uuid == "uuid-1") return QColor(Qt::red);
        return std::nullopt;
    };
    for (auto _ : state) {
        const auto blocks =
            PublishedPagesState::blocks(pages.groups(QString::fromLatin1(queries[i++ % std::size(queries)])), pages.store(), color);
        benchmark::DoNotOptimize(blocks.data());
    }
}
BENCHMARK(BM_MakeBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

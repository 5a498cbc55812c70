// The Droid reader on a generated home of 2,000 sessions and about 1 GB of logs, each the real
// "long" run's log with its records repeated (ids made unique per copy) beside its settings file: a
// cold scan on all cores, a rescan after one line was appended to one log (only that line is
// read), a rescan with nothing changed, and the peak memory. Generated once into
// /tmp/ludrel-bench-droid (or $LUDREL_BENCH_DROID) and reused.

#include <algorithm>
#include <string>

#include "GeneratedHome.h"
#include "WholeFileBench.h"
#include "Ludrel/Providers/Droid/DroidBuilder.h"
#include "Ludrel/Providers/Droid/DroidProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kSessions = bench::scaled(2000);
const size_t kTargetBytes = bench::scaledBytes(size_t(1) << 30);

std::string folderOf(const std::string& cwd) {
    std::string name = cwd;
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

ProviderContext context() {
    static const std::string root = bench::generatedHome("LUDREL_BENCH_DROID", bench::tmp() + "/ludrel-bench-droid", [](const std::string& r) {
        const bench::fs::path real = bench::onlyFile(bench::fs::path(TOVARIN_REALFILES) / "droid/long/home/.factory/sessions", ".jsonl");
        const std::string text = bench::readFile(real), settings = bench::readFile(DroidBuilder::settingsPath(real.string()));
        const std::string sid = real.stem().string();
        const size_t at = text.find("\"cwd\":\"") + 7;
        const std::string cwd = text.substr(at, text.find('"', at) - at);
        const bench::Template log(text, sid, cwd, 1);
        const size_t perSession = kTargetBytes / kSessions;
        for (int s = 0; s < kSessions; ++s) {
            const std::string id = bench::sessionID(7, s), project = "/home/dev/p" + std::to_string(s % 40);
            const std::string folder = r + "/.factory/sessions/" + folderOf(project);
            bench::fs::create_directories(folder);
            // Sizes from a fifth to nine fifths of the mean.
            const size_t copies = std::max<size_t>(1, perSession * (1 + s % 9) / 5 / log.bodyBytes());
            std::ofstream out(folder + "/" + id + ".jsonl", std::ios::binary);
            log.write(out, id, project, static_cast<uint64_t>(s), copies);
            std::ofstream(folder + "/" + id + ".settings.json", std::ios::binary) << settings;
        }
    });
    return bench::contextAt(root);
}

void BM_DroidColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, DroidProvider(), ctx, ctx.home);
}
BENCHMARK(BM_DroidColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

// One reply appended to one log: the reader reads that line, not the log.
void BM_DroidAppendedLine(benchmark::State& state) {
    auto ctx = context();
    bench::appendedRescan(state, DroidProvider(), ctx,
                          ctx.home + "/.factory/sessions/" + folderOf("/home/dev/p6") + "/" + bench::sessionID(7, 6) + ".jsonl", [](int n) {
                              return R"({"type":"message","timestamp":")" + std::to_string(1800000000 + n) +
                                     R"(","message":{"role":"assistant","content":[{"type":"text","text":"One more."}]}})" "\n";
                          });
}
BENCHMARK(BM_DroidAppendedLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_DroidUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, DroidProvider(), context()); }
BENCHMARK(BM_DroidUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();

// Claude Code's history retention as the settings read it on a worker: the status of ten roots (each
// with a settings.json of a few dozen keys and a remote-settings.json), the managed file looked at
// for each (target < 5 ms for the ten).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Ludrel/Model/Retention.h"

namespace {

struct Roots {
    std::string base;
    std::vector<std::string> roots;

    Roots() {
        base = (std::filesystem::temp_directory_path() / ("bench-retention-" + std::to_string(::getpid()))).string();
        for (int i = 0; i < 10; ++i) {
            const std::string root = base + "/.claude-" + std::to_string(i);
            std::filesystem::create_directories(root);
            std::ofstream settings(root + "/settings.json");
            settings << "{\n";
            for (int k = 0; k < 40; ++k) settings << "  \"key" << k << "\": \"value number " << k << "\",\n";
            settings << "  \"permissions\": {\"allow\": [\"Bash(git status)\", \"Read\"]},\n";
            settings << "  \"cleanupPeriodDays\": " << (30 + i * 30) << "\n}\n";
            if (i % 3 == 0) std::ofstream(root + "/remote-settings.json") << "{\"model\": \"x\"}\n";
            roots.push_back(root);
        }
    }
    ~Roots() {
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
};

void BM_TenRoots(benchmark::State& state) {
    static Roots r;
    const std::string managed = r.base + "/managed-settings.json";
    for (auto _ : state)
        for (const std::string& root : r.roots) benchmark::DoNotOptimize(ludrel::ClaudeRetention::status(root, managed));
}
BENCHMARK(BM_TenRoots)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

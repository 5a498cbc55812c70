#pragma once
// The smoke run (tools/test runs every benchmark once at its smallest size through bench/smoke-run,
// which sets TOVARIN_BENCH_SMOKE and a TMPDIR of its own): fixed iteration counts become one, the
// generated homes shrink, and they go to that folder, so that smoke runs side by side never share one.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <string>

namespace bench {

inline bool smokeRun() {
    const char* v = std::getenv("TOVARIN_BENCH_SMOKE");
    return v && *v && std::string(v) != "0";
}

// `n` in a measuring run, one in a smoke run.
inline benchmark::IterationCount iterations(benchmark::IterationCount n) { return smokeRun() ? 1 : n; }

// A generated home's count of sessions (threads, tasks, ...): `n` in a measuring run, a hundredth of it
// (at least one) in a smoke run, whose figures are not looked at.
inline int scaled(int n) { return smokeRun() ? (n / 100 > 0 ? n / 100 : 1) : n; }

// A generated home's bytes: `n`, or a thousandth of it in a smoke run.
inline size_t scaledBytes(size_t n) { return smokeRun() ? n / 1000 : n; }

// The folder generated homes go in: $TMPDIR, else /tmp.
inline std::string tmp() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? std::string(t) : std::string("/tmp");
}

}  // namespace bench

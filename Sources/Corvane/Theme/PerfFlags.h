#pragma once
// Process-wide switches that trade looks for drawing cost, read once from the environment. Presence
// counts, not the value: CV_PERF_OPAQUE= (empty) is on.

namespace corvane::PerfFlags {
bool opaqueCards();   // CV_PERF_OPAQUE: cards drawn with an opaque grey fill
bool noShadow();      // CV_PERF_NOSHADOW: no card shadows
bool flatBackdrop();  // CV_PERF_FLATBG: backdrops reduced to their colour
bool noGlass();       // CV_PERF_NOGLASS: glass chrome drawn as a plain fill
}  // namespace corvane::PerfFlags

namespace corvane::DebugSnapshots {
bool scripted();  // CORVANE_SHOTS: a scripted screenshot run
}

#pragma once
// The developer switches that turn off one costly drawing effect each, read once from the environment
// the application was started with. Presence counts, not the value ("0" and the empty string turn a
// switch on); names are case-sensitive. The glass, opaque-card, shadow and flat-backdrop switches are
// read by the UI foundation (PerfFlags); this adds the two the window shell and the cards read.

#include <map>
#include <string>

namespace corvane::PerfSwitches {

struct Snapshot {
    bool clip = false;       // CV_PERF_CLIP: the detail column clips its content
    bool noGlass = false;    // CV_PERF_NOGLASS
    bool opaque = false;     // CV_PERF_OPAQUE
    bool noShadow = false;   // CV_PERF_NOSHADOW
    bool flatBackdrop = false;  // CV_PERF_FLATBG
    bool noFlatten = false;  // CV_PERF_NOFLAT: session cards drawn directly, not into one offscreen image
};

// The switches of an environment given as name -> value.
Snapshot read(const std::map<std::string, std::string>& environment);
// The process's switches, taken at the first call and fixed afterwards.
const Snapshot& current();

inline bool clip() { return current().clip; }
inline bool noFlatten() { return current().noFlatten; }

}  // namespace corvane::PerfSwitches

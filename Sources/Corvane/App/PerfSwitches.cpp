/*
 * Reduces an environment to a Snapshot of flags; `current` copies the process's own into a map and
 * passes it to `read`, which works on any map.
 */
#include "Corvane/App/PerfSwitches.h"

#include <unistd.h>

namespace corvane::PerfSwitches {

Snapshot read(const std::map<std::string, std::string>& env) {
    auto has = [&](const char* name) { return env.count(name) > 0; };
    Snapshot s;
    s.clip = has("CV_PERF_CLIP");
    s.noGlass = has("CV_PERF_NOGLASS");
    s.opaque = has("CV_PERF_OPAQUE");
    s.noShadow = has("CV_PERF_NOSHADOW");
    s.flatBackdrop = has("CV_PERF_FLATBG");
    s.noFlatten = has("CV_PERF_NOFLAT");
    return s;
}

const Snapshot& current() {
    static const Snapshot snapshot = [] {
        std::map<std::string, std::string> env;
        for (char** e = environ; e && *e; ++e) {
            const std::string entry(*e);
            const auto eq = entry.find('=');
            if (eq == std::string::npos) continue;
            // Splitting at the first '=' keeps later ones in the value: "A=b=c" gives A and "b=c".
            // With a repeated name, `emplace` keeps the first entry.
            env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
        }
        return read(env);
    }();
    return snapshot;
}

}  // namespace corvane::PerfSwitches

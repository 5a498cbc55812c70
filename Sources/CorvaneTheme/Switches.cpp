/*
 * Turns the environment into one struct of switches, kept as a single process-wide value that is
 * filled on first use. Parsing takes a plain map, so it can run on any set of names without
 * touching the real environment. Reads and replacements of the shared value take no lock.
 */
#include "CorvaneTheme/Switches.h"

#include <unistd.h>

namespace corvane {

Switches Switches::read(const std::map<std::string, std::string>& env) {
    auto has = [&](const char* name) { return env.count(name) > 0; };
    // Keeps a variable that is set but empty apart from one that is absent: the first gives an
    // empty string, the second no value.
    auto value = [&](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    Switches s;
    s.opaqueCards = has("CV_PERF_OPAQUE");
    s.noShadow = has("CV_PERF_NOSHADOW");
    s.flatBackdrop = has("CV_PERF_FLATBG");
    s.noGlass = has("CV_PERF_NOGLASS");
    s.clipColumn = has("CV_PERF_CLIP");
    s.noFlatten = has("CV_PERF_NOFLAT");
    s.noBands = has("CV_PERF_NOBANDS");
    s.reduceMotion = has("CORVANE_REDUCE_MOTION");
    // An absent variable compares unequal to "1", so no separate check is needed.
    s.showOnboarding = value("TV_SHOW_ONBOARDING") == "1";
    s.noTooltips = has("CORVANE_BENCH_NOTIPS");
    s.noContextMenus = has("CORVANE_BENCH_NOCTX");
    s.shots = value("CORVANE_SHOTS");
    s.shotsDir = value("CORVANE_SHOTS_DIR");
    s.shotsNoCapture = has("CORVANE_SHOTS_NOCAPTURE");
    s.shotsQuit = has("CORVANE_SHOTS_QUIT");
    s.shotsSkipOnboarding = has("CORVANE_SHOTS_SKIP_ONBOARDING");
    s.hangs = value("CORVANE_HANGS");
    s.hangMs = value("CORVANE_HANG_MS");
    s.hangStacks = value("CORVANE_HANG_STACKS");
    s.layoutTiming = value("CORVANE_LAYOUT_TIMING");
    s.bench = value("CORVANE_BENCH");
    s.benchLog = value("CORVANE_BENCH_LOG");
    s.allowAI = has("CORVANE_ALLOW_AI");
    return s;
}

std::vector<std::string> Switches::developerSwitchesSet() const {
    std::vector<std::string> out;
    auto note = [&](bool on, const char* name) {
        if (on) out.emplace_back(name);
    };
    // Tests whether the optional holds a value, not what the value is, so a variable set to the
    // empty string is listed too.
    note(bool(shots), "CORVANE_SHOTS");
    note(bool(shotsDir), "CORVANE_SHOTS_DIR");
    note(shotsNoCapture, "CORVANE_SHOTS_NOCAPTURE");
    note(shotsQuit, "CORVANE_SHOTS_QUIT");
    note(shotsSkipOnboarding, "CORVANE_SHOTS_SKIP_ONBOARDING");
    note(bool(hangs), "CORVANE_HANGS");
    note(bool(hangMs), "CORVANE_HANG_MS");
    note(bool(hangStacks), "CORVANE_HANG_STACKS");
    note(bool(layoutTiming), "CORVANE_LAYOUT_TIMING");
    note(bool(bench), "CORVANE_BENCH");
    note(bool(benchLog), "CORVANE_BENCH_LOG");
    note(allowAI, "CORVANE_ALLOW_AI");
    return out;
}

namespace {
Switches& processSwitches() {
    static Switches switches = [] {
        std::map<std::string, std::string> env;
        for (char** e = environ; e && *e; ++e) {
            const std::string entry(*e);
            // Splits at the first '=' only, so "A=b=c" gives the name "A" and the value "b=c". An
            // entry without '=' is skipped, and of two entries with the same name the first is
            // kept.
            const auto eq = entry.find('=');
            if (eq != std::string::npos) env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
        }
        return Switches::read(env);
    }();
    return switches;
}
}  // namespace

const Switches& Switches::current() { return processSwitches(); }
// Assigns into the same object, so references taken earlier from current() see the new values.
// Copies do not: ReduceMotion takes its flag once, at its first use.
void Switches::setCurrent(const Switches& switches) { processSwitches() = switches; }

}  // namespace corvane

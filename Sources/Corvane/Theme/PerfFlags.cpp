/*
 * Reads the drawing switches and the scripted-run setting from the environment and keeps each
 * answer in a function-local static. Later changes to the environment therefore have no effect
 * once a value has been asked for. The step name is the exception: it can be replaced at any time.
 */
#include "Corvane/Theme/PerfFlags.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace corvane {

PerfFlags::Switches PerfFlags::read(const std::map<std::string, std::string>& env) {
    auto has = [&](const char* name) { return env.count(name) > 0; };
    Switches s;
    s.opaqueCards = has("CV_PERF_OPAQUE");
    s.noShadow = has("CV_PERF_NOSHADOW");
    s.flatBackdrop = has("CV_PERF_FLATBG");
    s.noGlass = has("CV_PERF_NOGLASS");
    return s;
}

const PerfFlags::Switches& PerfFlags::current() {
    static const Switches switches = [] {
        std::map<std::string, std::string> env;
        for (char** e = environ; e && *e; ++e) {
            const std::string entry(*e);
            const auto eq = entry.find('=');
            // Splitting at the first '=' keeps later ones in the value: "A=b=c" gives A and "b=c".
            // emplace keeps the first entry if a name is repeated.
            if (eq != std::string::npos) env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
        }
        return read(env);
    }();
    return switches;
}

bool DebugSnapshots::scriptedBy(const char* shots, const char* shotsDir) { return shots && shotsDir; }

bool DebugSnapshots::scripted() {
    static const bool on = scriptedBy(std::getenv("CORVANE_SHOTS"), std::getenv("CORVANE_SHOTS_DIR"));
    return on;
}

void DebugSnapshots::sayIfScripted() {
    if (scripted()) std::fprintf(stderr, "tovarin: scripted run (CORVANE_SHOTS): settings changes are not saved\n");
}

namespace {
std::string& step() {
    static std::string name = "launch";
    return name;
}
}  // namespace

const std::string& DebugSnapshots::stepName() { return step(); }
void DebugSnapshots::setStepName(std::string name) { step() = std::move(name); }

}  // namespace corvane

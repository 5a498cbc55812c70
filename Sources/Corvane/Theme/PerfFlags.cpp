#include "Corvane/Theme/PerfFlags.h"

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
            if (eq != std::string::npos) env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
        }
        return read(env);
    }();
    return switches;
}

bool DebugSnapshots::scripted() {
    static const bool shots = std::getenv("CORVANE_SHOTS") != nullptr;
    return shots;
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

#include "Corvane/Theme/PerfFlags.h"

#include <cstdlib>

namespace corvane {
namespace {
struct Flags {
    bool opaque, noShadow, flat, noGlass, shots;
};
const Flags& flags() {
    static const Flags f{std::getenv("CV_PERF_OPAQUE") != nullptr, std::getenv("CV_PERF_NOSHADOW") != nullptr,
                         std::getenv("CV_PERF_FLATBG") != nullptr, std::getenv("CV_PERF_NOGLASS") != nullptr,
                         std::getenv("CORVANE_SHOTS") != nullptr};
    return f;
}
}  // namespace

bool PerfFlags::opaqueCards() { return flags().opaque; }
bool PerfFlags::noShadow() { return flags().noShadow; }
bool PerfFlags::flatBackdrop() { return flags().flat; }
bool PerfFlags::noGlass() { return flags().noGlass; }
bool DebugSnapshots::scripted() { return flags().shots; }

}  // namespace corvane

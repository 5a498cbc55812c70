#pragma once
// The developer switches that turn off one costly drawing effect each, read once from the environment the
// application was started with. Presence counts, not the value ("0" and the empty string turn a switch
// on); names are case-sensitive.

#include <map>
#include <string>

namespace corvane::PerfFlags {

struct Switches {
    bool opaqueCards = false;   // CV_PERF_OPAQUE: cards drawn with an opaque grey fill
    bool noShadow = false;      // CV_PERF_NOSHADOW: no card or overlay shadows
    bool flatBackdrop = false;  // CV_PERF_FLATBG: backdrops reduced to their colour
    bool noGlass = false;       // CV_PERF_NOGLASS: glass chrome drawn as a plain fill
};

// The switches of an environment given as name -> value.
Switches read(const std::map<std::string, std::string>& environment);
// The process's switches, taken at the first call and fixed afterwards.
const Switches& current();

inline bool opaqueCards() { return current().opaqueCards; }
inline bool noShadow() { return current().noShadow; }
inline bool flatBackdrop() { return current().flatBackdrop; }
inline bool noGlass() { return current().noGlass; }

}  // namespace corvane::PerfFlags

namespace corvane::DebugSnapshots {
// A scripted screenshot run: CORVANE_SHOTS (the steps) and CORVANE_SHOTS_DIR (where its files go) both
// given. While it is on, nothing of the user's stored state is written (settings, pages, the login item).
// The variable left alone in a shell profile starts no run and so changes nothing. Read once, here only.
bool scripted();
bool scriptedBy(const char* shots, const char* shotsDir);
// During a scripted run, the one line on standard error that says settings are not saved. The process
// entry calls it once, after a cold start's restart in place, so that the line is not written twice.
void sayIfScripted();
// The scripted run's current step, as the hang detector files view evaluations under it: "launch"
// before the first step; the run sets it as it goes. Main thread only.
const std::string& stepName();
void setStepName(std::string name);
}

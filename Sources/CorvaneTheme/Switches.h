#pragma once
// Every environment switch the application reads, read once from the environment it was started with
// into one value. The process entry reads it before anything else and the application's context
// carries it (`AppContext::switches`); the few widgets that cannot reach the context (a card's
// shadow, a tooltip) read the same value through `current()`. Presence counts, not the value ("0" and
// the empty string turn a switch on), except where a field says otherwise; names are case-sensitive.
//
// The developer tools' switches are read here too, also in a build without the tools, so that such a
// copy can say in one line that they are unavailable instead of ignoring them silently.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct Switches {
    // Drawing, one costly effect each.
    bool opaqueCards = false;   // CV_PERF_OPAQUE: cards drawn with an opaque grey fill
    bool noShadow = false;      // CV_PERF_NOSHADOW: no card or overlay shadows
    bool flatBackdrop = false;  // CV_PERF_FLATBG: backdrops reduced to their colour
    bool noGlass = false;       // CV_PERF_NOGLASS: glass chrome drawn as a plain fill
    bool clipColumn = false;    // CV_PERF_CLIP: the settled detail column's content masked to its rectangle
    bool noFlatten = false;     // CV_PERF_NOFLAT: session cards drawn directly, without their kept picture
    bool noBands = false;       // CV_PERF_NOBANDS: the grid's card pictures drawn by each card, on the main thread
    // The application's own.
    bool reduceMotion = false;     // CORVANE_REDUCE_MOTION: as the desktop's reduced-motion setting
    bool showOnboarding = false;   // TV_SHOW_ONBOARDING="1" (that value only): the welcome flow at launch
    bool noTooltips = false;       // CORVANE_BENCH_NOTIPS: no app tooltips
    bool noContextMenus = false;   // CORVANE_BENCH_NOCTX: no context menus
    // The developer tools' (Dev/); their values as given.
    std::optional<std::string> shots;             // CORVANE_SHOTS: a scripted run's steps
    std::optional<std::string> shotsDir;          // CORVANE_SHOTS_DIR: where its files go
    bool shotsNoCapture = false;                  // CORVANE_SHOTS_NOCAPTURE
    bool shotsQuit = false;                       // CORVANE_SHOTS_QUIT
    bool shotsSkipOnboarding = false;             // CORVANE_SHOTS_SKIP_ONBOARDING
    std::optional<std::string> hangs;             // CORVANE_HANGS: the hang monitor's report file
    std::optional<std::string> hangMs;            // CORVANE_HANG_MS
    std::optional<std::string> hangStacks;        // CORVANE_HANG_STACKS
    std::optional<std::string> layoutTiming;      // CORVANE_LAYOUT_TIMING
    std::optional<std::string> bench;             // CORVANE_BENCH
    std::optional<std::string> benchLog;          // CORVANE_BENCH_LOG
    bool allowAI = false;                         // CORVANE_ALLOW_AI: scripted AI steps may run an engine

    // A scripted run: CORVANE_SHOTS and CORVANE_SHOTS_DIR both given. The variable left alone in a
    // shell profile starts no run and so changes nothing.
    bool scripted() const { return shots && shotsDir; }
    // The names of the developer tools' switches that are set, in the order above.
    std::vector<std::string> developerSwitchesSet() const;

    // The switches of an environment given as name -> value.
    static Switches read(const std::map<std::string, std::string>& environment);
    // The process's switches, taken from its environment at the first call and fixed afterwards.
    static const Switches& current();
    // Replaces the process's switches, for a test that draws with one switch on (it puts the old value
    // back); the application never calls it.
    static void setCurrent(const Switches& switches);
};

namespace PerfFlags {
inline bool opaqueCards() { return Switches::current().opaqueCards; }
inline bool noShadow() { return Switches::current().noShadow; }
inline bool flatBackdrop() { return Switches::current().flatBackdrop; }
inline bool noGlass() { return Switches::current().noGlass; }
inline bool clip() { return Switches::current().clipColumn; }
inline bool noFlatten() { return Switches::current().noFlatten; }
inline bool noBands() { return Switches::current().noBands; }
}  // namespace PerfFlags

}  // namespace corvane

// The environment's switches, read once into one value.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "CorvaneTheme/Switches.h"

namespace switches_tests {

using namespace corvane;

TEST(Switches, PresenceCountsAndNamesAreCaseSensitive) {
    using Flag = bool Switches::*;
    // Each name is paired with a pointer to its member, so one loop can test a switch alone and
    // against the rest. A new presence switch is covered only once it has a row here.
    const struct {
        const char* name;
        Flag flag;
    } flags[] = {
        {"CV_PERF_OPAQUE", &Switches::opaqueCards},       {"CV_PERF_NOSHADOW", &Switches::noShadow},
        {"CV_PERF_FLATBG", &Switches::flatBackdrop},      {"CV_PERF_NOGLASS", &Switches::noGlass},
        {"CORVANE_REDUCE_MOTION", &Switches::reduceMotion}, {"CORVANE_BENCH_NOTIPS", &Switches::noTooltips},
        {"CORVANE_BENCH_NOCTX", &Switches::noContextMenus}, {"CORVANE_SHOTS_NOCAPTURE", &Switches::shotsNoCapture},
        {"CORVANE_SHOTS_QUIT", &Switches::shotsQuit},     {"CORVANE_SHOTS_SKIP_ONBOARDING", &Switches::shotsSkipOnboarding},
        {"CORVANE_ALLOW_AI", &Switches::allowAI},       {"CV_PERF_CLIP", &Switches::clipColumn},
        {"CV_PERF_NOFLAT", &Switches::noFlatten},         {"CV_PERF_NOBANDS", &Switches::noBands},
    };
    // read() takes the environment as a map, so these cases neither depend on the process's own
    // variables nor change them.
    const Switches none = Switches::read({});
    for (const auto& f : flags) {
        SCOPED_TRACE(f.name);
        EXPECT_FALSE(none.*f.flag);
        EXPECT_TRUE(Switches::read({{f.name, "0"}}).*f.flag);  // "0" and "" turn a switch on
        EXPECT_TRUE(Switches::read({{f.name, ""}}).*f.flag);
        // The value "1" is given under the name in small letters, so only the spelling of the name
        // can keep the switch off.
        EXPECT_FALSE(Switches::read({{QByteArray(f.name).toLower().toStdString(), "1"}}).*f.flag);
        // Each name sets its own switch only.
        const Switches one = Switches::read({{f.name, "1"}});
        // Two names wired to the same member, or one name setting two, would show up here.
        for (const auto& other : flags)
            if (other.flag != f.flag) EXPECT_FALSE(one.*other.flag) << other.name;
    }
    // The welcome flow's switch is its value "1" alone.
    EXPECT_TRUE(Switches::read({{"TV_SHOW_ONBOARDING", "1"}}).showOnboarding);
    // Unlike the switches in the table, "0" and an empty value leave this one off.
    EXPECT_FALSE(Switches::read({{"TV_SHOW_ONBOARDING", "0"}}).showOnboarding);
    EXPECT_FALSE(Switches::read({{"TV_SHOW_ONBOARDING", ""}}).showOnboarding);
}

TEST(Switches, TheDeveloperToolsKeepTheirValuesAndAreNamedWhenSet) {
    // CORVANE_ALLOW_AI is set but empty and must still be listed below, while CV_PERF_NOSHADOW is
    // set and must not be. The list is compared in order as well.
    const Switches s = Switches::read({{"CORVANE_SHOTS", "overview;quit"}, {"CORVANE_HANG_MS", "45"},
                                       {"CORVANE_BENCH_LOG", "/tmp/b.txt"}, {"CORVANE_ALLOW_AI", ""},
                                       {"CV_PERF_NOSHADOW", "1"}});
    EXPECT_EQ(s.shots, "overview;quit");
    EXPECT_EQ(s.hangMs, "45");
    EXPECT_EQ(s.benchLog, "/tmp/b.txt");
    // A variable that is not set stays nullopt, which keeps it apart from one set to an empty
    // value.
    EXPECT_EQ(s.hangs, std::nullopt);
    // The drawing switches are the application's own, not the tools'.
    EXPECT_EQ(s.developerSwitchesSet(),
              (std::vector<std::string>{"CORVANE_SHOTS", "CORVANE_HANG_MS", "CORVANE_BENCH_LOG", "CORVANE_ALLOW_AI"}));
    EXPECT_TRUE(Switches::read({}).developerSwitchesSet().empty());
}

// The steps alone (left in a shell profile) start no run and so must not stop the settings' saving.
TEST(Switches, ScriptedOnlyWithBothStepsAndFolder) {
    EXPECT_TRUE(Switches::read({{"CORVANE_SHOTS", "overview"}, {"CORVANE_SHOTS_DIR", "/tmp/shots"}}).scripted());
    // Empty steps still count as given: what matters is that both variables are present, not what
    // they hold.
    EXPECT_TRUE(Switches::read({{"CORVANE_SHOTS", ""}, {"CORVANE_SHOTS_DIR", "/tmp/shots"}}).scripted());
    EXPECT_FALSE(Switches::read({{"CORVANE_SHOTS", "overview"}}).scripted());
    EXPECT_FALSE(Switches::read({{"CORVANE_SHOTS_DIR", "/tmp/shots"}}).scripted());
    EXPECT_FALSE(Switches::read({}).scripted());
}

TEST(Switches, TheProcessesSwitchesAreReadOnce) {
    // This call comes before the variable is set, so the process's switches are already read by
    // then and the later change must go unseen, here and through PerfFlags.
    const bool before = Switches::current().noShadow;
    qputenv("CV_PERF_NOSHADOW", "1");
    EXPECT_EQ(Switches::current().noShadow, before);
    EXPECT_EQ(PerfFlags::noShadow(), before);
    // Removed again so that code run later in this process does not find it in the environment.
    qunsetenv("CV_PERF_NOSHADOW");
}

}  // namespace switches_tests

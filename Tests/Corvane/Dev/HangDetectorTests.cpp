// The hang detector's hook in views: silent while off, counting by step and by pass while on.
#include <gtest/gtest.h>

#include "Corvane/Probe/DevProbe.h"
#include "Support/HangDetectorOn.h"

namespace hang_detector_tests {

using namespace corvane;

namespace {
int runCount(const std::string& key) {
    const auto& c = HangDetector::counters();
    const auto it = c.find(key);
    return it == c.end() ? 0 : it->second;
}
int passCount(const std::string& name) {
    const auto& c = HangDetector::passCounts();
    const auto it = c.find(name);
    return it == c.end() ? 0 : it->second;
}
}  // namespace

TEST(HangDetector, CountsNothingWhileOff) {
    ASSERT_FALSE(HangDetector::enabled());
    const auto before = HangDetector::counters();
    HangDetector::count("Probe.body");
    EXPECT_EQ(HangDetector::counters(), before);
    EXPECT_EQ(passCount("Probe.body"), 0);
}

TEST(HangDetector, CountsPerStepForTheRunAndPerPassByName) {
    corvane::testing::HangDetectorOn on;
    HangDetector::beginPass();
    DebugSnapshots::setStepName("overview");
    const int first = runCount("overview \u00b7 Probe.body");
    for (int i = 0; i < 3; ++i) HangDetector::count("Probe.body");
    HangDetector::count("Other.body");
    DebugSnapshots::setStepName("dashboard");
    HangDetector::count("Probe.body");
    HangDetector::passNotes().push_back(QStringLiteral("recompute 3.2ms"));

    EXPECT_EQ(runCount("overview \u00b7 Probe.body"), first + 3);
    EXPECT_EQ(runCount("dashboard \u00b7 Probe.body"), 1);
    EXPECT_EQ(passCount("Probe.body"), 4);  // the pass does not care which step it ran in
    EXPECT_EQ(passCount("Other.body"), 1);

    // A new pass forgets the last one's counts and notes; the run's stay.
    HangDetector::beginPass();
    EXPECT_TRUE(HangDetector::passCounts().empty());
    EXPECT_TRUE(HangDetector::passNotes().empty());
    EXPECT_EQ(runCount("overview \u00b7 Probe.body"), first + 3);
}

}  // namespace hang_detector_tests

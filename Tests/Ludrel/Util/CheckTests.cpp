#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Check.h"
#include "Ludrel/Util/FlatMap.h"
#include "Ludrel/Util/PaddedBuffer.h"

using namespace ludrel;

namespace {

// A reader whose scan runs `during` (here: a second scan of its own agent).
class NestingReader : public AgentProvider {
public:
    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext&) const override { return {}; }
    std::vector<std::string> watchPaths(const ProviderContext&) const override { return {}; }
    Transcript transcript(const SessionSummary&, const ProviderContext&) const override { return {}; }
    ScanOutput scan(const ProviderContext&, const std::map<std::string, CachedSource>&) const override {
        if (during) during();
        return {};
    }
    std::function<void()> during;

private:
    AgentDescriptor descriptor_ = defaultDescriptor(AgentID::codex);
};

// A flat map whose first key was changed through an iterator, out of order.
void lookUpInABrokenFlatMap() {
    FlatMap<std::string, int> map{{"a", 1}, {"b", 2}};
    map.begin()->first = "z";
    (void)map.find("b");
}

// Text asked of a padded buffer beyond the room it made: the padding would run past its end.
void askPastTheRoomMade() {
    PaddedBuffer buffer;
    buffer.reserve(10, 0);
    (void)buffer.padded(buffer.capacity() - JSONText::kPadding + 1);
}

void scanOneAgentTwiceAtOnce(const std::string& dir) {
    SessionIndex index(dir);
    NestingReader reader;
    bool nested = false;  // the second scan runs once: in Release it goes through
    reader.during = [&] {
        if (!std::exchange(nested, true)) index.scan(reader, ProviderContext());
    };
    index.scan(reader, ProviderContext());
}

}  // namespace

// The headers' rules checked in Debug and the sanitizer build abort on a planted violation, in a
// child process; in Release they cost nothing and the same code runs on.
TEST(Check, PlantedViolationsAbortWhereChecksRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Made again in each child, which dies holding it.
    ludrel::testing::TempDir dir(ludrel::testing::TempDir::forAChildThatDies());
    if (Check::active) {
        EXPECT_DEATH(LUDREL_CHECK(1 + 1 == 3, "arithmetic holds"), "check failed: arithmetic holds \\(1 \\+ 1 == 3\\)");
        EXPECT_DEATH(lookUpInABrokenFlatMap(), "check failed: a flat map's keys ascending");
        EXPECT_DEATH(askPastTheRoomMade(), "check failed: padded text keeps the parser's padding after it");
        EXPECT_DEATH(scanOneAgentTwiceAtOnce(dir.path()), "check failed: one scan of an agent at a time");
    } else {
        int evaluated = 0;
        LUDREL_CHECK(++evaluated == 2, "not evaluated in Release");
        EXPECT_EQ(evaluated, 0);
        lookUpInABrokenFlatMap();
        askPastTheRoomMade();
        scanOneAgentTwiceAtOnce(dir.path());
    }
    LUDREL_CHECK(1 + 1 == 2, "arithmetic holds");  // a check that holds passes in every build
    PaddedBuffer buffer;
    buffer.reserve(10, 0);
    EXPECT_EQ(buffer.padded(buffer.capacity() - JSONText::kPadding).size(), buffer.capacity() - JSONText::kPadding)
        << "all the room made, the padding just after it";
}

#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Model/CallLedger.h"
#include "Ludrel/Model/SessionSummary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace call_ledger_settle_tests {

using namespace ludrel;

namespace {

constexpr double kTen = 1714557600;  // 2024-05-01T10:00:00Z

struct Call {
    uint64_t key;
    double at;
    int64_t input;
    bool counted = true;
};

// A file of one session whose usage is what its counted calls hold.
CachedSource fileOf(const std::string& path, const std::vector<Call>& calls) {
    SessionSummary s(AgentID::claude, path, StorageRef::file(path));
    s.calls.emplace();
    for (const Call& c : calls) {
        s.calls->add(c.key, c.at, "claude-opus", TokenUsage{c.input, 0, 0, 0, 0});
        if (!c.counted) s.calls->recent(c.key, 1)->counted = false;
        else s.tokens.input += c.input;
    }
    return CachedSource(path, "fp", {s});
}

}  // namespace

// Which file's session counts each call: a key held twice counts once, in the file that had it
// first; keys that only look alike (the same high half, the same first slot, or both) are different
// calls and count in each file; a call left uncounted whose key no other file holds counts again.
TEST(CallLedgerSettle, EachCallCountsInTheFileThatOwnsIt) {
    struct Case {
        const char* what;
        uint64_t a, b;                // the keys of the call in the first file and the one in the second
        bool firstCounted = true;     // the first file's call as the file held it before
        int64_t firstInput, secondInput;  // what each session's usage holds after
    };
    const Case cases[] = {
        {"the same key", 0x1234'5678'9abc'def1, 0x1234'5678'9abc'def1, true, 10, 0},
        {"the same high half and first slot", 0xabcd'0000'0000'0001, 0xabcd'0000'0001'0001, true, 10, 20},
        {"the same high half only", 0xabcd'0000'0000'0001, 0xabcd'0000'0000'0002, true, 10, 20},
        {"the same first slot only", 0x0000'0001'0000'0003, 0x0000'0002'0000'0003, true, 10, 20},
        {"an uncounted call of its own", 0x1111'2222'3333'4444, 0x5555'6666'7777'8888, false, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CachedSource> files{fileOf("/p/a.jsonl", {{c.a, kTen, 10, c.firstCounted}}),
                                        fileOf("/p/b.jsonl", {{c.b, kTen + 1, 20}})};
        std::vector<CachedSource*> all{&files[0], &files[1]};
        CallLedger::settle(all);
        EXPECT_EQ(files[0].summaries.get()[0].tokens.input, c.firstInput);
        EXPECT_EQ(files[1].summaries.get()[0].tokens.input, c.secondInput);
        EXPECT_TRUE(files[0].summaries.get()[0].calls->calls()[0].counted);
        EXPECT_EQ(files[1].summaries.get()[0].calls->calls()[0].counted, c.secondInput != 0);
    }
}

// Among many calls that all differ, a key held twice is still found, wherever it lies.
TEST(CallLedgerSettle, FindsTheOneKeyHeldTwiceAmongMany) {
    std::vector<Call> many;
    for (uint64_t k = 1; k <= 3000; ++k) many.push_back({k * 0x9e37'79b9'7f4a'7c15, kTen, 1});
    const uint64_t repeated = many[1234].key;
    std::vector<CachedSource> files{fileOf("/p/a.jsonl", many), fileOf("/p/b.jsonl", {{repeated, kTen - 1, 5}})};
    std::vector<CachedSource*> all{&files[0], &files[1]};
    CallLedger::settle(all);
    // The second file's call is the earlier: it owns the key, and the first gives it up.
    EXPECT_EQ(files[0].summaries.get()[0].tokens.input, 2999);
    EXPECT_FALSE(files[0].summaries.get()[0].calls->calls()[1234].counted);
    EXPECT_EQ(files[1].summaries.get()[0].tokens.input, 5);
}

}  // namespace call_ledger_settle_tests

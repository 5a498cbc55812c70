// Renaming a session through its reader, over the files the agents' own programs wrote: every reader
// that records a rename in the agent's files (Claude Code and Qwen Code in the session's log, Codex in
// its session index) shows the new title and keeps the session's times, span and activity, whether the
// log is read anew or resumed. The record is the user's act, often days after the session ran.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Codex/CodexProvider.h"
#include "Ludrel/Providers/Qwen/QwenProvider.h"
#include "Ludrel/Providers/RealFiles.h"

namespace rename_is_not_activity_tests {

using namespace ludrel;

namespace {

template <class P>
std::unique_ptr<AgentProvider> make() {
    return std::make_unique<P>();
}

const std::pair<const char*, std::unique_ptr<AgentProvider> (*)()> readers[] = {
    {"claude", &make<ClaudeProvider>},
    {"codex", &make<CodexProvider>},
    {"qwen", &make<QwenProvider>},
};

}  // namespace

TEST(RenameIsNotActivity, TheTitleChangesAndTheTimesStay) {
    TOVARIN_NEEDS_REALFILES();
    for (const auto& [agent, makeReader] : readers) {
        SCOPED_TRACE(agent);
        const ludrel::testing::RealRun real(agent, "long");
        const std::unique_ptr<AgentProvider> reader = makeReader();
        const ScanOutput first = reader->scan(real.context(), {});
        ASSERT_EQ(first.summaries().size(), 1u);
        const SessionSummary before = first.summaries().front();

        reader->rename(before, "Named by the user", real.context());
        std::map<std::string, CachedSource> cache;
        for (const CachedSource& source : first.sources) cache.emplace(source.key, source);
        for (const auto& [read, known] : {std::pair{"anew", std::map<std::string, CachedSource>{}}, std::pair{"resumed", cache}}) {
            SCOPED_TRACE(read);
            const std::vector<SessionSummary> after = reader->scan(real.context(), known).summaries();
            ASSERT_EQ(after.size(), 1u);
            const SessionSummary& s = after.front();
            EXPECT_EQ(s.title, "Named by the user");
            EXPECT_EQ(s.createdAt, before.createdAt);
            EXPECT_EQ(s.updatedAt, before.updatedAt);
            EXPECT_EQ(s.activeMs, before.activeMs);
            EXPECT_EQ(s.activity, before.activity);
            EXPECT_EQ(s.usage, before.usage);
        }
    }
}

}  // namespace rename_is_not_activity_tests

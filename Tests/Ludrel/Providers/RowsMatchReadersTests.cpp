// Every agent's row claims exactly what its reader does: a card offers resume, rename, delete, the
// transcript and the written files from the row's capabilities, so a claim the reader refuses is an
// action that fails every time it is tried, and a missing claim hides one that works. A capability is
// claimed exactly when the reader overrides the contract's operation for it (the default of each
// refuses or gives nothing), and a placeholder reader, which reads no session at all, claims nothing.
//
// Whether a reader overrides an operation is read from its virtual table as the Itanium C++ ABI lays
// it out, which GCC and Clang follow on Linux: a pointer to a virtual member function holds one plus
// the byte offset of the function's slot, and an object's first word points at its table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/TestSupport.h"

using namespace ludrel;

namespace {

using C = AgentCapabilities;

// A reader that overrides only what every reader must: its table holds the contract's defaults.
class DefaultsOnly final : public AgentProvider {
public:
    const AgentDescriptor& descriptor() const override { return defaultDescriptor(AgentID::claude); }
    AgentInstallation detect(const ProviderContext&) const override { return {}; }
    std::vector<std::string> watchPaths(const ProviderContext&) const override { return {}; }
    ScanOutput scan(const ProviderContext&, const std::map<std::string, CachedSource>&) const override { return {}; }
    Transcript transcript(const SessionSummary&, const ProviderContext&) const override { return {}; }
};

// The function `reader`'s virtual table holds for the virtual member `member` of the contract.
template <class Member>
const void* entryFor(const AgentProvider& reader, Member member) {
    static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t), "a pointer to member is two words");
    std::uintptr_t words[2];
    std::memcpy(words, &member, sizeof words);
    EXPECT_EQ(words[0] & 1, 1u) << "not a virtual member";
    const void* const* table = nullptr;
    std::memcpy(&table, static_cast<const void*>(&reader), sizeof table);
    return table[(words[0] - 1) / sizeof(void*)];
}

template <class Member>
bool overrides(const AgentProvider& reader, Member member) {
    static const DefaultsOnly defaults;
    return entryFor(reader, member) != entryFor(defaults, member);
}

// A session of `agent` whose stored file is gone.
SessionSummary goneSession(AgentID agent, const std::string& home) {
    SessionSummary s(agent, "0f3b6c2e-5a41-4d7e-9c11-7e2d8a9b4f60", StorageRef::file(home + "/gone/session.jsonl"));
    s.cwd = home + "/project";
    s.createdAt = 1.8e9;
    s.updatedAt = 1.8e9 + 60;
    s.firstPrompt = "Fix the parser";
    s.resolveTitle();
    return s;
}

// Whether `call` ends in the contract's default refusal, the `unsupported` error with `sentence`.
bool refusesByDefault(const std::function<void()>& call, const std::string& sentence) {
    try {
        call();
    } catch (const ProviderError& e) {
        return e.kind() == ProviderError::Kind::unsupported && e.errorDescription() == sentence;
    } catch (const std::exception&) {
    }
    return false;
}

bool isPlaceholder(const AgentProvider& reader) {
    return dynamic_cast<const UnreadableAgentProvider*>(&reader) != nullptr;
}

}  // namespace

TEST(RowsMatchReaders, EachCapabilityIsClaimedExactlyWhenTheReaderDoesIt) {
    ASSERT_EQ(ProviderRegistry::all().size(), agentCount);
    for (AgentID agent : allAgentIDs()) {
        const AgentProvider* reader = ProviderRegistry::provider(agent);
        ASSERT_TRUE(reader) << agent;
        SCOPED_TRACE(reader->descriptor().name);
        const AgentCapabilities row = defaultDescriptor(agent).capabilities;
        EXPECT_EQ(reader->descriptor().capabilities.rawValue, row.rawValue) << "the reader carries its row";

        // A reader that reads nothing yet offers nothing: no session of it is ever listed.
        if (isPlaceholder(*reader)) {
            EXPECT_TRUE(row.isEmpty()) << "a placeholder's row claims " << row.rawValue;
            continue;
        }

        ludrel::testing::TempDir home;
        const ProviderContext ctx = ludrel::testing::homeContext(home.path());
        const SessionSummary s = goneSession(agent, home.path());
        const AgentDescriptor& d = reader->descriptor();

        EXPECT_EQ(row.contains(C::resume), overrides(*reader, &AgentProvider::resumeCommand)) << "resume";
        EXPECT_EQ(row.contains(C::rename), overrides(*reader, &AgentProvider::rename)) << "rename";
        EXPECT_EQ(row.contains(C::delete_), overrides(*reader, &AgentProvider::delete_)) << "delete";
        EXPECT_EQ(row.contains(C::artifacts), overrides(*reader, &AgentProvider::artifacts)) << "written files";
        EXPECT_TRUE(row.contains(C::transcript)) << "every reader that lists sessions opens them";

        // What the user meets: a claimed rename or delete is tried, not refused as unsupported for
        // every session (here one whose files are gone), and an unclaimed one is refused so.
        const bool renames = !refusesByDefault([&] { reader->rename(s, "New name", ctx); }, renameUnsupportedSentence(d));
        EXPECT_EQ(row.contains(C::rename), renames) << "rename tried";
        const bool deletes = !refusesByDefault([&] { reader->delete_(s, ctx); }, deleteUnsupportedSentence(d));
        EXPECT_EQ(row.contains(C::delete_), deletes) << "delete tried";
    }
}

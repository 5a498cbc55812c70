// The document's digest hooks over a scripted git.
#include <gtest/gtest.h>

#include "Corvane/Store/SessionDigestHooks.h"

namespace session_digest_hooks_tests {

using namespace corvane;
using Kind = ludrel::TranscriptItem::Kind;

// A fake git runner stands behind the hooks, and their results travel as std::any: readGit
// collects the facts, build combines them with the session and transcript, and same compares two
// digests. Git facts are optional, so build is tried with and without them.
TEST(SessionDigestHooks, BuildsTheDigestWithTheGitFactsReadBefore) {
    int gitRuns = 0;
    // 7 + 33 gives a full 40-character hash that starts with the short one in the commit's tool
    // result.
    const std::string hash = "abcdef1" + std::string(33, '0');
    auto hooks = sessionDigestHooks([&](const std::vector<std::string>& args, const std::string&) -> std::optional<std::string> {
        ++gitRuns;
        if (args.front() == "rev-parse") return std::string("/repo\n");
        // The literals are split because a hex escape would otherwise swallow following letters
        // such as "abcdef" or "Add".
        return "\x1e" + hash + "\x1f" "abcdef1\x1f" "Add the parser\x1f" "2024-05-01T10:00:00Z\n";
    });
    ludrel::SessionSummary s;
    s.cwd = "/repo";
    // The session runs from 09:50 to 10:00 UTC, so the commit's time falls exactly on its end.
    s.createdAt = 1714557000;
    s.updatedAt = 1714557600;
    ludrel::TranscriptBuilder b;
    b.add(Kind::user, "write the parser");
    b.add(Kind::toolCall, "", {.toolCallID = "c", .toolInput = "git commit -m x", .toolSummary = "$ git commit -m x"});
    b.add(Kind::toolResult, "[main abcdef1] x", {.toolCallID = "c"});
    b.add(Kind::assistant, "Committed.");
    const ludrel::Transcript t = b.build();

    const std::any git = hooks.readGit(s, t);
    EXPECT_EQ(gitRuns, 2);
    const std::any digest = hooks.build(s, &t, nullptr, git);
    const auto* d = std::any_cast<ludrel::SessionDigest>(&digest);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->git);
    ASSERT_EQ(d->git->commits.size(), 1u);
    EXPECT_EQ(d->git->commits[0].subject, "Add the parser");
    EXPECT_EQ(d->turnCount, 1);

    // Without git facts yet, and compared by value.
    const std::any first = hooks.build(s, &t, nullptr, std::any());
    EXPECT_FALSE(std::any_cast<ludrel::SessionDigest>(first).git);
    EXPECT_FALSE(hooks.same(first, digest));
    EXPECT_TRUE(hooks.same(digest, hooks.build(s, &t, nullptr, git)));
    EXPECT_FALSE(hooks.same(std::any(), digest));
}

}  // namespace session_digest_hooks_tests

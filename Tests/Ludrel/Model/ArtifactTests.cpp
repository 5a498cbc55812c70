#include "Ludrel/Model/Artifact.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "Ludrel/Model/ScratchRoots.h"
#include "Ludrel/Util/Text.h"

namespace artifact_tests {

using namespace ludrel;
using K = ArtifactKind;

TEST(ArtifactClassifier, ClassifiesPathsByTheRulesInOrder) {
    const std::string runtime = "/run/user/" + std::to_string(::getuid()) + "/";
    const struct {
        std::string path;
        K kind;
    } cases[] = {
        // scratch
        {"/tmp/notes.md", K::scratch},
        {"/private/var/folders/ab/T/x.txt", K::scratch},
        {"/var/tmp/a/CLAUDE.md", K::scratch},
        {"/Users/u/app/scratchpad/a.py", K::scratch},
        {"/dev/shm/x.txt", K::scratch},
        {runtime + "app/sock.json", K::scratch},
        {"/home/u/tmp/x.txt", K::work},  // only a prefix counts
        // version control, backslashes first
        {"C:\\Users\\u\\app\\.git\\config", K::vcs},
        {"/Users/u/app/.git/HEAD", K::vcs},
        {"/Users/u/app/.github/workflows/ci.yml", K::work},
        // data folders of other programs
        {"/Users/u/.local/share/opencode/storage/s.json", K::internal},
        {"/home/u/.local/share/goose/sessions/x.jsonl", K::internal},
        // file names before folder rows
        {"/Users/u/app/CLAUDE.md", K::config},
        {"/Users/u/.claude/projects/p/memory/CLAUDE.md", K::config},
        {"/Users/u/.claude.json.backup", K::config},
        {"/Users/u/app/.cursorrules", K::config},
        {"/Users/u/app/claude.md", K::work},  // case-sensitive
        // agent folders
        {"/Users/u/.claude/projects/p/memory/notes.md", K::memory},
        {"/Users/u/.claude/projects/p/s.jsonl", K::config},
        {"/Users/u/.claude/todos/t.json", K::internal},
        {"/Users/u/.claude/settings.json", K::config},
        {"/Users/u/.claude/", K::config},
        {"/Users/u/.codex/memories/a.md", K::memory},
        {"/Users/u/.codex/sessions/2025/r.jsonl", K::internal},
        {"/Users/u/.codex/config.toml", K::config},
        {"/Users/u/.qwen/projects/x", K::internal},
        {"/Users/u/app/.aider.tags.cache.v4/cache.db", K::internal},
        {"/x/.claude/y/.claude/projects/p/memory/m.md", K::config},  // first occurrence only
        {"/u/.codex/memories/.claude/z.md", K::config},               // the .claude row wins
        {"/u/.claude/x/.codex/memories/z.md", K::config},
        {".claude/settings.json", K::work},
        {"/Users/u/app/.cursor/rules/a.mdc", K::config},
        {"/Users/u/app/.cursor/chats/c.json", K::internal},
        // config folders
        {"/Users/u/app/.roo/rules/r.md", K::config},
        {"/Users/u/app/.github/prompts/p.md", K::config},
        {"/Users/u/app/.windsurf/rules/w.md", K::config},
        {"/Users/u/app/src/main.c", K::work},
        {"", K::work},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ArtifactClassifier::classifyUncached(c.path), c.kind) << c.path;
        EXPECT_EQ(ArtifactClassifier::classify(c.path), c.kind) << c.path;
    }
}

TEST(ArtifactClassifier, ScratchTableTakesOnlyASafeTmpdir) {
    const std::vector<std::string> base{"/tmp/",          "/private/tmp/", "/var/tmp/",
                                        "/private/var/folders/", "/var/folders/", "/dev/shm/",
                                        "/run/user/1000/"};
    auto with = [&base](std::string extra) {
        auto v = base;
        v.push_back(std::move(extra));
        return v;
    };
    const struct {
        std::optional<std::string_view> tmpdir;
        std::vector<std::string> want;
    } cases[] = {
        {std::nullopt, base},
        {"", base},
        {"relative/tmp", base},
        {"/", base},
        {"//", base},
        {"/home", base},    // holds the home folder
        {"/home/u", base},  // is the home folder
        {"/tmp", base},     // already listed
        {"/scratch/u/tmp", with("/scratch/u/tmp/")},
        {"/home/u/.cache/tmp/", with("/home/u/.cache/tmp/")},
        {"/home/uv", with("/home/uv/")},  // a sibling of home, not its parent
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArtifactClassifier::makeScratchPrefixes(c.tmpdir, "/home/u", 1000), c.want)
            << (c.tmpdir ? *c.tmpdir : "(unset)");

    const auto& table = ArtifactClassifier::scratchPrefixes();
    EXPECT_EQ(std::vector<std::string>(table.begin(), table.begin() + 5),
              std::vector<std::string>(base.begin(), base.begin() + 5));
    EXPECT_EQ(ArtifactClassifier::configFileNames().size(), 26u);
    EXPECT_EQ(ArtifactClassifier::agentDirs().size(), 12u);
    EXPECT_EQ(ArtifactClassifier::agentDirs().front().name, ".claude");
}

// The scratch roots a test sets stand for the temporary folders while they live, and what the memos
// learnt under them goes with them: a test's files in the temporary folder count as work.
TEST(ArtifactClassifier, ScratchRootsATestSetsHoldWhileTheyLive) {
    const std::string inTmp = "/tmp/ludrel-scratch-roots/app/main.c";
    EXPECT_EQ(ArtifactClassifier::classify(inTmp), K::scratch);
    {
        const ArtifactClassifier::ScratchRoots roots({"/var/tmp/"});
        EXPECT_EQ(ArtifactClassifier::classify(inTmp), K::work);
        EXPECT_EQ(ArtifactClassifier::classify("/var/tmp/app/main.c"), K::scratch);
        {
            const ArtifactClassifier::ScratchRoots inner({"/tmp/"});
            EXPECT_EQ(ArtifactClassifier::classify(inTmp), K::scratch) << "the innermost counts";
        }
        EXPECT_EQ(ArtifactClassifier::classify(inTmp), K::work);
    }
    EXPECT_EQ(ArtifactClassifier::classify(inTmp), K::scratch);
}

TEST(ArtifactClassifier, MemoIsEmptiedBeyondItsLimitAndAnswersStayTheSame) {
    const std::size_t n = ArtifactClassifier::memoLimit + 10;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string path = "/memo-test/" + std::to_string(i) + (i % 2 ? "/.git/x" : "/a.c");
        ASSERT_EQ(ArtifactClassifier::classify(path), i % 2 ? K::vcs : K::work) << path;
    }
    EXPECT_LE(ArtifactClassifier::memoCount(), ArtifactClassifier::memoLimit + 1);
    EXPECT_GT(ArtifactClassifier::memoCount(), 0u);
    // Recomputed after the reset: the same kinds, and the memo is keyed by the path as given.
    EXPECT_EQ(ArtifactClassifier::classify("/memo-test/1/.git/x"), K::vcs);
    EXPECT_EQ(ArtifactClassifier::classify("\\memo-test\\1\\.git\\x"), K::vcs);
    EXPECT_EQ(ArtifactClassifier::classify("/memo-test/0/a.c"), K::work);
}

TEST(ArtifactClassifier, ConcurrentCallsAgree) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 3000; ++i) {
                const int n = (i * 7 + t) % 500;
                const std::string path = "/concurrent/" + std::to_string(n) + (n % 3 ? "/x.c" : "/.git/x");
                if (ArtifactClassifier::classify(path) != (n % 3 ? K::work : K::vcs)) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

TEST(ArtifactKind, TextsFlagsAndStoredForm) {
    const struct {
        K kind;
        const char* text;
        bool agentOwn;
        bool skipped;
    } cases[] = {
        {K::work, "work", false, false},     {K::memory, "memory", true, false},
        {K::config, "config", true, false},  {K::scratch, "scratch", false, true},
        {K::vcs, "vcs", false, true},        {K::internal, "internal", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(artifactKindText(c.kind), c.text);
        EXPECT_EQ(artifactKindFromText(c.text), c.kind);
        EXPECT_EQ(isAgentOwn(c.kind), c.agentOwn) << c.text;
        EXPECT_EQ(isSkipped(c.kind), c.skipped) << c.text;
        EXPECT_EQ(decodeRecord<K>(encodeRecord(c.kind)), c.kind);
    }
    EXPECT_FALSE(artifactKindFromText("Work").has_value());
    EXPECT_THROW(decodeRecord<K>(Coded(std::string("folder"))), CodingError);
}

TEST(PathName, ComponentsParentsAndExtensions) {
    const struct {
        const char* path;
        const char* last;
        const char* parent;
        const char* ext;
    } cases[] = {
        {"/a/b/c.txt", "c.txt", "/a/b", "txt"},
        {"/a/b/", "b", "/a", ""},
        {"/top", "top", "/", ""},
        {"/", "/", "/", ""},
        {"bare.tar.gz", "bare.tar.gz", "", "gz"},
        {"rel/x", "x", "rel", ""},
        {"/a/.bashrc", ".bashrc", "/a", "bashrc"},
        {"https://pages.example/p/abc123", "abc123", "https://pages.example/p", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathName::lastComponent(c.path), c.last) << c.path;
        EXPECT_EQ(PathName::parent(c.path), c.parent) << c.path;
        EXPECT_EQ(PathName::extension(c.path), c.ext) << c.path;
    }
}

TEST(Artifact, DerivedNamesAndPageValues) {
    Artifact a;
    a.path = PathDisplay::home() + "/proj/src/a.c";
    EXPECT_EQ(a.id(), a.path);
    EXPECT_EQ(a.name(), "a.c");
    EXPECT_EQ(a.directory(), "~/proj/src");
    a.path = "/srv/x/b.py";
    EXPECT_EQ(a.directory(), "/srv/x");

    HostedArtifact page;
    page.url = "https://pages.example/p/abc123";
    EXPECT_EQ(page.displayTitle(), "abc123");
    EXPECT_EQ(page.latestNumber(), 0);
    EXPECT_FALSE(page.lastPublished().has_value());
    EXPECT_FALSE(page.fileExtension().has_value());

    page.source = "/Users/u/out/Report.HTML";
    EXPECT_EQ(page.displayTitle(), "Report.HTML");
    EXPECT_EQ(page.fileExtension(), "html");
    page.title = "";
    EXPECT_EQ(page.displayTitle(), "") << "an empty title is still a title";
    page.source = "/Users/u/out/noext";
    EXPECT_FALSE(page.fileExtension().has_value());

    page.versions = {{1, std::nullopt, 5.0}, {7, std::nullopt, 6.0}, {std::nullopt, std::nullopt, std::nullopt}};
    EXPECT_EQ(page.latestNumber(), 3);
    EXPECT_FALSE(page.lastPublished().has_value());
    page.versions.pop_back();
    EXPECT_EQ(page.latestNumber(), 7);
    EXPECT_EQ(page.lastPublished(), 6.0);

    EXPECT_TRUE(ArtifactReport::empty().skipped.empty());
    EXPECT_TRUE(ArtifactReport::empty().artifacts.empty() && ArtifactReport::empty().hosted.empty());
}

}  // namespace artifact_tests

// A session's card and its tabs come from two readings of the same files: the scan's counts of
// prompts, tool calls and written files, and the transcript and written-files report made when the
// session is opened. Over every fixture home and every real run's home, each session's card says
// what its tabs show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/TestSupport.h"
#include "RealFilesFolder.h"
#include "Support/HomeWithStores.h"

namespace card_matches_tabs_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

namespace fs = std::filesystem;

struct Counts {
    int64_t prompts = 0, tools = 0, files = 0;
    bool operator==(const Counts&) const = default;
};

std::string text(const Counts& c) {
    return std::to_string(c.prompts) + " prompts, " + std::to_string(c.tools) + " tool calls, " +
           std::to_string(c.files) + " files";
}

// Each session of every reader over `homes` whose card and tabs differ, in one line each; the
// number of sessions seen in `sessions`.
std::vector<std::string> disagreements(const std::vector<fs::path>& homes, size_t& sessions) {
    std::vector<std::string> faults;
    for (const fs::path& home : homes) {
        // Its files count as written work, not as the scratch of a temporary folder.
        const WorkDir copy;
        const std::string root = copy.path() + "/home";
        copyHomeWithStores(home, root);
        const ProviderContext ctx = homeContext(root, 1'764'547'200);
        const std::string name = fs::relative(home.parent_path(), home.parent_path().parent_path().parent_path()).string();
        for (const auto& reader : ProviderRegistry::all()) {
            for (const SessionSummary& s : reader->scan(ctx, {}).summaries()) {
                ++sessions;
                const Counts card{s.promptCount, s.toolCallCount, s.artifactCount};
                Counts tabs;
                std::string notes;
                try {
                    const Transcript t = reader->transcript(s, ctx);
                    for (const std::string& n : t.notes) notes += " [" + n + "]";
                    tabs.prompts = int64_t(t.prompts().size());
                    tabs.tools = std::count_if(t.items.begin(), t.items.end(),
                                               [](const TranscriptItem& i) { return i.kind == TranscriptItem::Kind::toolCall; });
                    const ArtifactReport report = reader->artifacts(s, ctx);
                    tabs.files = std::count_if(report.artifacts.begin(), report.artifacts.end(),
                                               [](const Artifact& a) { return a.kind == ArtifactKind::work; });
                } catch (const std::exception& e) {
                    faults.push_back(name + " " + s.id() + ": its tabs fail: " + e.what());
                    continue;
                }
                // A transcript that says part of the session is not shown (rewound turns, a
                // document past reading, replies the agent does not keep) may show less than the
                // card counts, never more.
                const bool told = !notes.empty() && tabs.prompts <= card.prompts && tabs.tools <= card.tools &&
                                  tabs.files <= card.files;
                if (card != tabs && !told) faults.push_back(name + " " + s.id() + ": card " + text(card) + ", tabs " + text(tabs) + notes);
            }
        }
    }
    return faults;
}

}  // namespace

TEST(CardMatchesTabs, EverySessionOfTheFixtureHomes) {
    size_t sessions = 0;
    const std::vector<std::string> faults = disagreements(homesUnder(TOVARIN_FIXTURES, false), sessions);
    EXPECT_GT(sessions, 100u);
    EXPECT_TRUE(faults.empty()) << faults.size() << " sessions whose card and tabs differ:" << indentedLines(faults);
}

TEST(CardMatchesTabs, EverySessionOfTheRealRuns) {
    TOVARIN_NEEDS_REALFILES();
    size_t sessions = 0;
    const std::vector<std::string> faults = disagreements(homesUnder(TOVARIN_REALFILES, true), sessions);
    EXPECT_GT(sessions, 20u);
    EXPECT_TRUE(faults.empty()) << faults.size() << " sessions whose card and tabs differ:" << indentedLines(faults);
}

}  // namespace card_matches_tabs_tests

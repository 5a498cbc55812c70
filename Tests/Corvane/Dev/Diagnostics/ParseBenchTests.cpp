// The parse benchmark's line over every reader's fixture home: a read resumed from the cursor of a
// whole read must give the same items, for every reader that resumes.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <set>

#include "Corvane/Dev/Diagnostics/ScriptWords.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Support/HomeCopy.h"

namespace parse_bench_tests {

using namespace corvane;

TEST(ParseBench, ResumedReadsEqualWholeReadsForEveryReaderOfTheFixtureHomes) {
    const QDir fixtures(QStringLiteral(TOVARIN_FIXTURES));
    std::set<std::string> resuming;
    int lines = 0;
    for (const QString& name : fixtures.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!QDir(fixtures.filePath(name + "/home")).exists()) continue;
        corvane::testing::CopiedHome home;
        corvane::testing::copyHome(fixtures.filePath(name + "/home").toStdString(), home.path().toStdString());
        ludrel::ProviderContext context;
        context.home = home.path().toStdString();
        context.now = 1.9e9;
        for (const auto& owned : ludrel::ProviderRegistry::all()) {
            const ludrel::AgentProvider* reader = owned.get();
            if (!reader->detect(context).isInstalled) continue;
            std::vector<ludrel::SessionSummary> sessions = reader->scan(context, {}).summaries();
            std::stable_sort(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });
            if (sessions.size() > 2) sessions.erase(sessions.begin() + 2, sessions.end());
            for (const ludrel::SessionSummary& s : sessions) {
                const QString line = parseAllLine(*reader, s, context);
                ++lines;
                if (line.contains("  cursor  ")) {
                    resuming.insert(std::string(ludrel::rawValue(s.agent())));
                    EXPECT_TRUE(line.contains("same=yes")) << name.toStdString() << ": " << line.toStdString();
                }
                EXPECT_FALSE(line.endsWith(": failed")) << name.toStdString() << ": " << line.toStdString();
            }
        }
    }
    EXPECT_GT(lines, 10);
    // The check means something only where readers resume; the common ones do.
    for (const char* agent : {"claude", "codex"}) EXPECT_TRUE(resuming.count(agent)) << agent;
}

}  // namespace parse_bench_tests

/*
 * Runs the same Aider logs through two readers, RunText::forEach, which hands out views into a
 * buffer, and forEachRun, which hands out runs that hold their own lines, and expects the same
 * result from both. Each reading is collected into one struct, so runs, next starts, end position
 * and skip counts compare field by field. Further tests check which inputs make the view reader
 * throw, and that AiderSession gets the same events, metadata and summary from a view as from the
 * run made of it.
 */
#include "Ludrel/Providers/Aider/AiderRunText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ludrel/Providers/Aider/AiderSession.h"
#include "Ludrel/TestSupport.h"

namespace aider_run_text_tests {

using namespace ludrel;
using namespace ludrel::AiderFormat;
using ludrel::testing::TempDir;
using AiderRun = ludrel::AiderFormat::Run;

namespace {

// What one pass over a log gave, whichever reader made it. nextStarts has one entry fewer than
// runs, or none when there are no runs, and size is the reader's return value.
struct Read {
    std::vector<AiderRun> runs;
    std::vector<std::optional<double>> nextStarts;
    int64_t size = 0;
    Skipped skipped;
};

// forEachRun passes no next start to its callback, so the expected list is derived afterwards: the
// start of run 1 is what belongs beside run 0, and so on.
Read general(const std::string& path, int64_t from) {
    Read out;
    out.size = forEachRun(path, from, [&](AiderRun&& r) { out.runs.push_back(std::move(r)); }, &out.skipped);
    for (std::size_t i = 1; i < out.runs.size(); ++i) out.nextStarts.push_back(out.runs[i].start);
    return out;
}

Read fast(const std::string& path, int64_t from, std::vector<bool>& lasts) {
    Read out;
    out.size = RunText::forEach(path, from, [&](const RunText& r, bool last, std::optional<double> nextStart) {
        // Every line is a view of one buffer, a line feed after each.
        for (std::size_t i = 1; i < r.lines().size(); ++i)
            EXPECT_EQ(r.lines()[i - 1].data() + r.lines()[i - 1].size() + 1, r.lines()[i].data());
        // run() gives the type that forEachRun delivers, so the two vectors compare with plain
        // equality.
        out.runs.push_back(r.run());
        // The last run has no successor, and general() has no entry for it either; pushing one
        // here would make the lists differ in length.
        if (!last) out.nextStarts.push_back(nextStart);
        lasts.push_back(last);
    }, &out.skipped);
    return out;
}

}  // namespace

// The scan's reading of runs gives forEachRun's runs, the next run's start beside each, and counts
// the same lines and runs passed over.
TEST(AiderRunTextTests, SameRunsAsForEachRun) {
    const std::string header = "# aider chat started at 2025-03-14 09:26:53\n";
    // The run cap is reached with many lines of 1 MiB, since a single huge line would exercise the
    // line cap instead.
    const std::string bigLine(1 << 20, 'x');
    std::string overRun = header;
    for (int i = 0; i < 66; ++i) overRun += bigLine + "\n";
    // The line after the cap still belongs to the first run. The header then has to end that run
    // and begin a new one, although the reader is passing lines over.
    overRun += "#### after the cap\n" + header + "#### next run\n";
    struct Case {
        const char* name;
        std::string bytes;
        int64_t from = 0;
    };
    // The offsets are byte positions. The header is 44 bytes with its line feed, so 48 is the
    // exact end of header plus "one\n". Offset 7 lies one byte into the header that follows the
    // six bytes of "stray\n", and 3 lies inside the header on the first line.
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"no header", "#### hi\nreply\n"},
        {"lines before the first run, a header-only run, a run without a final line feed",
         "stray\n" + header + "\n#### hi  \n\nHello.\n" + header + "# aider chat started at 2025-03-15 10:00:00\nlast"},
        {"carriage returns, a BOM before a header, a header without its space, an unreadable time",
         header + "#### a\r\n\r\n\xEF\xBB\xBF# aider chat started at 2025-01-01 00:00:00\r\n# aider chat started at\n"
                  "# aider chat started at  not a date \nx\n# aider chat started at 2025-03-16 08:00:00\ny\n"},
        {"invalid UTF-8 is replaced", header + "bad \xC3\x28 byte\n\xFF\n"},
        {"blank and space-only lines, empty last lines", header + "a\n\n  \n\t\nb\n\n\n"},
        {"read from an offset inside the file", "stray\n" + header + "one\n" + header + "two\n", 7},
        {"read from the middle of a line", header + "one\n" + header + "two\n", 3},
        {"from the end of the file", header + "one\n", 48},
        {"a line over the line cap is passed over", header + "a\n" + std::string(5 << 20, 'z') + "\nb\n"},
        {"a run over the run cap keeps its first lines; the next run is whole", overRun},
    };
    for (const Case& c : cases) {
        // Each case gets a directory of its own, as they all write a file of the same name.
        TempDir dir;
        const std::string path = dir.file("log.md", c.bytes);
        std::vector<bool> lasts;
        const Read a = general(path, c.from);
        const Read b = fast(path, c.from, lasts);
        EXPECT_EQ(b.size, a.size) << c.name;
        EXPECT_EQ(b.runs, a.runs) << c.name;
        EXPECT_EQ(b.nextStarts, a.nextStarts) << c.name;
        EXPECT_EQ(b.skipped.longLines, a.skipped.longLines) << c.name;
        EXPECT_EQ(b.skipped.cutRuns, a.skipped.cutRuns) << c.name;
        ASSERT_EQ(lasts.size(), a.runs.size()) << c.name;
        // The last flag has to be set on the final run and on no earlier one. A log without runs
        // leaves the vector empty and the loop does nothing.
        for (std::size_t i = 0; i < lasts.size(); ++i) EXPECT_EQ(lasts[i], i + 1 == lasts.size()) << c.name;
    }
    // The over-cap case did cut a run, so the cases reach the cap.
    TempDir dir;
    std::vector<bool> lasts;
    EXPECT_EQ(fast(dir.file("log.md", overRun), 0, lasts).skipped.cutRuns, 1);
}

TEST(AiderRunTextTests, RefusesWhatForEachRunRefuses) {
    TempDir dir;
    const auto body = [](const RunText&, bool, std::optional<double>) {};
    // A missing file, a directory and a negative offset each have to throw, so that a caller can
    // tell them from a log that merely holds no runs.
    EXPECT_THROW(RunText::forEach(dir.path() + "/missing.md", 0, body), std::system_error);
    EXPECT_THROW(RunText::forEach(dir.path(), 0, body), std::system_error);
    EXPECT_THROW(RunText::forEach(dir.file("log.md", "x\n"), -1, body), std::system_error);
}

// A reply read as one view of the buffer interprets as the same reply joined line by line, also
// where a blank line inside it holds spaces and so breaks the view.
TEST(AiderRunTextTests, InterpretsAsTheJoinedLines) {
    // The first log mixes reasoning, an edit block, reports and a prompt that repeats words of the
    // reply. The second has a line of three spaces between two lines of one reply.
    const std::vector<std::string> logs = {
        "# aider chat started at 2025-03-14 09:26:53\n> Main model: gpt-4o with diff edit format  \n\n#### fix it  \n\n"
        "<think>Look.</think>\nThe cache is stale.\n\nsrc/a.py\n```python\n<<<<<<< SEARCH\nx = 1\n=======\nx = 2\n"
        ">>>>>>> REPLACE\n```\n\n> Tokens: 1k sent, 10 received. Cost: $0.01 message, $0.02 session.  \n"
        "> Applied edit to src/a.py  \n\n#### The cache is stale. src/a.py x = 2 and more words  \n\nDone.\n",
        "# aider chat started at 2025-03-14 09:26:53\n#### q\n\nfirst\n   \nsecond\n\t\n\n",
    };
    for (const std::string& log : logs) {
        TempDir dir;
        const std::string path = dir.file("log.md", log);
        int runs = 0;
        RunText::forEach(path, 0, [&](const RunText& r, bool, std::optional<double>) {
            ++runs;
            const AiderRun run = r.run();
            const auto a = AiderSession::interpret(r, {});
            const auto b = AiderSession::interpret(run, {});
            EXPECT_EQ(a.events, b.events);
            EXPECT_EQ(a.meta, b.meta);
            AiderSession::RunContext context;
            context.path = path;
            context.isLast = true;
            // This time is in 2023, before the runs' start in 2025, so both summaries also have to
            // treat a file time earlier than the run alike.
            context.fileMtime = 1.7e9;
            EXPECT_EQ(AiderSession::summary(r, {}, context), AiderSession::summary(run, {}, context));
            // Two empty results would compare equal above and prove nothing.
            EXPECT_FALSE(a.events.empty());
        });
        // The expectations sit inside the callback, so without this count a log that gave no run
        // would pass unchecked.
        EXPECT_EQ(runs, 1);
    }
}

}  // namespace aider_run_text_tests

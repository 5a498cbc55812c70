// The session screen's lists and summary card over what the real Claude Code reader makes of a
// fixture log (a Write, an Edit and a prompt one character past the fold) and of a real session of
// four prompts that wrote hello.txt and notes.txt.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "Corvane/Store/ArtifactList.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/PromptList.h"
#include "Corvane/Views/Session/SessionSummaryCard.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "RealFilesFolder.h"
#include "Support/SessionScreenFakes.h"

namespace session_end_to_end_tests {

using namespace corvane;
using namespace corvane::testing;
namespace fs = std::filesystem;

namespace {

// One log as the core reads it. readClaude fills the fields by position, so their order here has
// to match its braces.
struct Read {
    ludrel::SessionSummary summary;
    ludrel::Transcript transcript;
    ludrel::ArtifactReport report;
};

// Builds by hand the summary that the reader needs, then reads transcript and artifacts from the
// same file. The session's id is the file name without its extension, so a log that is copied or
// moved must keep its name. The file must exist by now: file_size throws when it does not.
Read readClaude(const std::string& log) {
    ludrel::SessionSummary summary(ludrel::AgentID::claude, fs::path(log).stem().string(), ludrel::StorageRef::file(log));
    summary.sizeBytes = int64_t(fs::file_size(log));
    summary.updatedAt = 1'750'000'000.0;
    const ludrel::ClaudeProvider reader;
    const ludrel::ProviderContext ctx;
    Read r{summary, reader.transcript(summary, ctx), reader.artifacts(summary, ctx)};
    return r;
}

// The card over the session as read, its digest the core's own.
struct Screen {
    QTemporaryDir dir;
    FakeScreen model;
    Preferences prefs{dir.path() + "/prefs.ini", false};
    // Everything the card shows is put into the model before load(), so the card is planned over a
    // finished session. The clock's own wall time serves as now, which keeps the result
    // independent of the day the test runs.
    explicit Screen(const Read& r) {
        model.set(r.summary);
        model.snap.agentName = "Claude Code";
        model.snap.now = model.clock.wall;
        model.transcript = r.transcript;
        model.report = r.report;
        model.digest = ludrel::SessionDigest::build(r.summary, &r.transcript, &r.report, std::nullopt);
        model.load();
    }
    // Plans a new card on each call and flattens each row to "label: text". Only the asked row
    // keeps its trailing text, in brackets, as in "Asked: Create hello.py that prints hello (3
    // prompts)".
    QStringList rows() {
        SessionSummaryCard card(model, {prefs, model.clock, nullptr, nullptr});
        QStringList out;
        // Trailing texts but the prompt count are times relative to now: left out.
        for (const auto& row : card.plan().rows)
            out << row.row.label + ": " + row.text +
                       (row.row.kind == SummaryCardText::Row::Kind::asked && row.row.trailing ? " (" + *row.row.trailing + ")" : "");
        return out;
    }
};

// File names of the work artifacts alone, in the report's order. Folders are cut off because they
// depend on where the session ran.
std::vector<std::string> paths(const ludrel::ArtifactReport& report) {
    std::vector<std::string> out;
    for (const auto& a : report.artifacts)
        if (a.kind == ludrel::ArtifactKind::work) out.push_back(fs::path(a.path).filename().string());
    return out;
}

}  // namespace

TEST(SessionEndToEnd, AClaudeCodeLogWithAWriteAnEditAndALongPrompt) {
    QTemporaryDir dir;
    const fs::path source = fs::path(TOVARIN_FIXTURES) / "claude/home/.claude/projects/-home-dev-proj/0b5c1a9e-6f1d-4c3e-9a51-2f8d3c4e5a01.jsonl";
    const std::string log = dir.path().toStdString() + "/" + source.filename().string();
    // The test appends to the log, so it works on a copy and leaves the shared fixture as it was.
    // The copy keeps the file name, which readClaude turns into the session's id.
    fs::copy_file(source, log);
    // 700 letters and a family emoji of five code points: 701 characters, one past the fold.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // The emoji is 18 bytes and five code points but one character to a reader. Counting bytes
    // would give 718 and counting code points 705; the 701 expected below holds only when joined
    // emoji count as one.
    const std::string longPrompt = std::string(700, 'a') + family;
    {
        // The inner block closes the stream, so the new line is on disk before readClaude opens
        // the file.
        std::ofstream out(log, std::ios::app);
        // The prompt goes into the JSON string unescaped. That works because it holds only letters
        // and an emoji; a quote, a backslash or a line break would need escaping first.
        out << R"({"parentUuid":null,"isSidechain":false,"userType":"external","cwd":"/home/dev/proj","sessionId":"0b5c1a9e-6f1d-4c3e-9a51-2f8d3c4e5a01","version":"2.0.14","gitBranch":"main","type":"user","message":{"role":"user","content":")"
            << longPrompt << R"("},"uuid":"00000020-0000-4000-8000-000000000020","timestamp":"2025-07-01T10:05:00.000Z"})" << "\n";
    }
    const Read r = readClaude(log);

    const PromptList prompts(r.transcript);
    const auto shown = prompts.shown(QString(), false);
    // Two prompts of the fixture and the appended one. The check stops the test on a mismatch,
    // because the next lines index up to 2.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].item->text, "Create hello.py that prints hello");
    EXPECT_EQ(shown[2].item->text, longPrompt);
    EXPECT_EQ(PromptList::characters(shown[2].item->text), 701u);
    EXPECT_TRUE(PromptList::isLong(shown[2].item->text));
    // The fold's other side: exactly 700 characters still count as short, and 701 is the first
    // length that folds.
    EXPECT_FALSE(PromptList::isLong(std::string(700, 'a')));
    // The cut falls between whole characters: 700 letters stay, the emoji goes as a unit and the
    // ellipsis takes its place. A cut by bytes could leave half an emoji behind.
    EXPECT_EQ(PromptList::displayText(shown[2].item->text, false), std::string(700, 'a') + "\u2026");
    EXPECT_EQ(prompts.shown(QStringLiteral("RUN IT"), true).size(), 1u);

    ASSERT_EQ(paths(r.report), (std::vector<std::string>{"hello.py"}));
    const ludrel::Artifact& hello = r.report.artifacts.front();
    EXPECT_TRUE(hello.created);
    ASSERT_FALSE(hello.hunks.empty());
    // The last hunk carries the text the Edit put in, so the report has followed the file past its
    // first Write.
    EXPECT_EQ(hello.hunks.back().new_, "hello world");

    Screen screen(r);
    // The long prompt got no reply, so the finished session says so.
    EXPECT_EQ(screen.rows(), (QStringList{"Asked: Create hello.py that prints hello (3 prompts)", "Ended: python3 isn't installed here.",
                                          "Status: Your last prompt got no reply",
                                          QStringLiteral("Files: 1 file \u00B7 1 new \u00B7 +3 \u22121")}));
}

TEST(SessionEndToEnd, ARealClaudeCodeSessionOfFourPrompts) {
    TOVARIN_NEEDS_REALFILES();
    const fs::path folder = fs::path(TOVARIN_REALFILES) / "claude/long/home/.claude/projects";
    std::string log;
    // The log's name is not fixed, so the folder is searched for it. The last match wins and
    // directory order is unspecified, so the folder is expected to hold one .jsonl.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".jsonl") log = entry.path().string();
    ASSERT_FALSE(log.empty());
    const Read r = readClaude(log);

    const PromptList prompts(r.transcript);
    const auto shown = prompts.shown(QString(), false);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].item->text, "Create hello.txt with a greeting, then list the files. [scenario:tools]");
    EXPECT_EQ(shown[3].item->text, "Great, that is all. Say goodbye. [scenario:text]");
    auto written = paths(r.report);
    // Sorted because the test is about which files were written, not about the order the report
    // lists them in.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"hello.txt", "notes.txt"}));
    const auto lists = ArtifactList::lists(r.report, {});
    EXPECT_FALSE(lists.files.empty());

    Screen screen(r);
    // Three rows here against four for the fixture log: with the last prompt answered there is no
    // Status row. Neither file was changed after it was made, hence the zero removed lines.
    EXPECT_EQ(screen.rows(), (QStringList{"Asked: Create hello.txt with a greeting, then list the files. [scenario:tools] (4 prompts)",
                                          "Ended: Hello! This is the mock model answering.",
                                          QStringLiteral("Files: 2 files \u00B7 2 new \u00B7 +4 \u22120")}));
}

}  // namespace session_end_to_end_tests

/*
 * Tests the aider reader from stored session keys up to live states and resume commands, mostly on
 * log files written to a temporary folder. The central path is fingerprint, then parse, then a
 * second parse that is given the first result and continues from its resume record. Many tests
 * plant a difference that shows whether the log was read whole or continued. Others follow a
 * session back to its run with load(), pair logs with input histories, and check the size caps.
 * Order matters in the resume tests: each parse takes the result of an earlier one as its previous
 * source.
 */
#include "Ludrel/Providers/Aider/AiderProvider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Aider/AiderResume.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/TestSupport.h"

namespace aider_provider_tests {

using namespace ludrel;
using ludrel::testing::homeContext;
using ludrel::testing::ScopedTZ;
using ludrel::testing::TempDir;

namespace {

// 44 bytes with its newline, a length used in the offset sums below. Tests repeat it within one
// log so that two runs share a start time and differ only by their ordinal.
const std::string kHeader = "# aider chat started at 2025-03-14 09:26:53\n";

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the next parse looks at it.
void append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app | std::ios::binary) << text; }

// Takes a new fingerprint on each call, so the parse sees the log's present state. A null previous
// means a first read; otherwise the source of an earlier parse. Throws when parse() gives no
// source, which spares the callers a check.
CachedSource parsed(const std::string& log, const std::optional<std::string>& input, const CachedSource* previous = nullptr) {
    const auto fp = AiderProvider::fingerprint(log, input);
    auto outcome = AiderProvider::parse(log, input, fp.value_or("?"), previous, "/home/nobody");
    if (!outcome.source) throw std::runtime_error("no source");
    return *outcome.source;
}

std::vector<std::string> prompts(const CachedSource& s) {
    std::vector<std::string> out;
    // A session without a first prompt shows as "-", so the list keeps one entry per session.
    for (const auto& summary : *s.summaries) out.push_back(summary.firstPrompt.value_or("-"));
    return out;
}

}  // namespace

TEST(AiderProviderTests, KeysIdentifiersAndFolders) {
    struct KeyCase {
        std::optional<std::string> key;
        std::optional<AiderProvider::Key> expected;
    };
    // A key is the run's byte offset, its ordinal and the header text. Only the first two bars
    // separate, so a header may hold bars itself, as "a|b" does. Signs, letters, empty numbers and
    // overflow make the whole key invalid.
    const std::vector<KeyCase> keys = {
        {"12|0|a|b", AiderProvider::Key{12, 0, "a|b"}},
        {"12|x|h", std::nullopt},
        {"12|3", std::nullopt},
        {"|0|h", std::nullopt},
        {"99999999999999999999|0|h", std::nullopt},  // beyond 64 bits
        {"12|+1|h", std::nullopt},
        {"abc", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : keys) EXPECT_EQ(AiderProvider::parseKey(c.key), c.expected) << c.key.value_or("(none)");

    // The hash is taken over the path with the home folder written as "~". The same place under
    // another home thus keeps its id, while a log outside the given home gets a different one.
    const std::string hash = SQLiteSessionScan::stableHash("~/p/.aider.chat.history.md");
    const std::string log = "/home/me/p/.aider.chat.history.md";
    EXPECT_EQ(AiderProvider::nativeID(log, "2025-03-14 09:26:53", 0, "/home/me"), "20250314-092653-" + hash);
    // A header without seconds falls back to its digits alone. The ordinal counts from 0 and is
    // shown from the second run on, so ordinal 1 adds "-2".
    EXPECT_EQ(AiderProvider::nativeID(log, "2025-03-14 09:26", 1, "/home/me"), "202503140926-" + hash + "-2");
    EXPECT_EQ(AiderProvider::nativeID(log, "someday", 0, "/home/me"), "run-" + hash);
    EXPECT_EQ(AiderProvider::nativeID("/home/you/p/.aider.chat.history.md", "someday", 0, "/home/you"), "run-" + hash);
    EXPECT_NE(AiderProvider::nativeID(log, "someday", 0, "/home/you"), "run-" + hash);
    EXPECT_EQ(AiderProvider::cwd("/p/.aider.chat.history.md"), "/p");
    // The folder of a log with another name says nothing about where aider ran, so no working
    // folder is given.
    EXPECT_EQ(AiderProvider::cwd("/p/notes.md"), std::nullopt);
}

TEST(AiderProviderTests, GrownLogRereadsOnlyItsLastRun) {
    ScopedTZ tz("UTC");
    TempDir dir;
    const std::string log = dir.file("p/.aider.chat.history.md", kHeader + "#### first\n\nOne.\n\n" + kHeader + "#### second\n\nTwo.\n");
    const CachedSource first = parsed(log, std::nullopt);
    ASSERT_EQ(prompts(first), (std::vector<std::string>{"first", "second"}));
    const auto& s0 = (*first.summaries)[0];
    const auto& s1 = (*first.summaries)[1];
    // The first run takes 44 bytes of header and 18 of text, so the second starts at byte 62 and
    // has ordinal 1.
    EXPECT_EQ(s1.storage.key, std::to_string(kHeader.size() + 18) + "|1|2025-03-14 09:26:53");
    EXPECT_TRUE(s1.nativeID().ends_with("-2"));
    EXPECT_EQ(s0.cwd, dir.path() + "/p");
    ASSERT_TRUE(first.resume);

    // The first run's text changes in place (same size, same inode): a resumed parse does not read
    // it again, so its session stays as it was, while the grown last run is read again.
    {
        // Opening for both reading and writing doesn't truncate, so the file keeps its size and
        // inode. The write lands behind the header and the five characters of "#### ".
        std::fstream f(log, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(kHeader.size() + 5));
        f << "FIRST";
    }
    append(log, "\n#### more\n\nThree.\n");
    const CachedSource grown = parsed(log, std::nullopt, &first);
    // "first" in lower case proves that the changed bytes were not read; a whole read would give
    // "FIRST".
    ASSERT_EQ(prompts(grown), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ((*grown.summaries)[1].nativeID(), s1.nativeID());
    // "second" and "more" are counted together, so the last run was read again from its header and
    // not just from the appended bytes.
    EXPECT_EQ((*grown.summaries)[1].promptCount, 2);

    // Rewritten shorter than the last run's offset: read whole, former sessions dropped.
    dir.file("p/.aider.chat.history.md", kHeader + "#### only\n");
    // The new log has 54 bytes, which is less than the stored offset of 62, so there is nothing to
    // resume from.
    EXPECT_EQ(prompts(parsed(log, std::nullopt, &grown)), std::vector<std::string>{"only"});
}

TEST(AiderProviderTests, UnusableResumeRecordsReadTheLogWhole) {
    ScopedTZ tz("UTC");
    TempDir dir;
    const std::string log = dir.file("p/.aider.chat.history.md", kHeader + "#### a\n\n" + kHeader + "#### b\n");
    const CachedSource good = parsed(log, std::nullopt);

    // A record missing any one of the keys the record stores is no record.
    const auto decoded = ResumeCodec::decode<AiderResume>(good.resume);
    ASSERT_TRUE(decoded);
    const Coded stored = encodeRecord(*decoded);
    ASSERT_TRUE(stored.dict());
    CachedSource stale = good;
    // A marker that isn't in the log. It survives if the first session is taken over from the
    // previous source, and turns back into "a" if the log is read whole.
    stale.summaries.edit()[0].firstPrompt = "kept only by a resumed parse";
    // Walks the keys that the encoder really writes, so a field added to the record is covered
    // without a change here.
    for (const auto& [key, value] : *stored.dict()) {
        SCOPED_TRACE(key);
        CodedDict partial = *stored.dict();
        std::erase_if(partial, [&key = key](const auto& entry) { return entry.first == key; });
        stale.resume = CodedData{Plist::toBinary(Coded(std::move(partial)))};
        EXPECT_EQ(prompts(parsed(log, std::nullopt, &stale)), (std::vector<std::string>{"a", "b"}));
    }
    // Bytes that can't be decoded at all must lead to a whole read as well, not to an exception.
    stale.resume = CodedData{std::string("garbage")};
    EXPECT_EQ(prompts(parsed(log, std::nullopt, &stale)), (std::vector<std::string>{"a", "b"}));
    // The same record with every key resumes: the first run's session is taken as it was.
    stale.resume = good.resume;
    // The counterpart of the loop above: without a case in which the marker survives, those checks
    // would also pass if resuming never worked.
    EXPECT_EQ(prompts(parsed(log, std::nullopt, &stale)), (std::vector<std::string>{"kept only by a resumed parse", "b"}));
}

TEST(AiderProviderTests, InputHistoryGivesTimesAndResumes) {
    ScopedTZ tz("UTC");
    TempDir dir;
    const std::string log = dir.file("p/.aider.chat.history.md",
                                     kHeader + "#### one\n\nOne.\n\n# aider chat started at 2025-03-14 10:00:00\n#### two\n\nTwo.\n");
    const std::string input = dir.file("p/.aider.input.history",
                                       "\n# 2025-03-14 09:27:00\n+one\n\n# 2025-03-14 10:00:30\n+two\n");
    // With the default log name, the input history is the file of the default name in the same
    // folder, and no configured path is needed.
    EXPECT_EQ(AiderProvider::inputHistoryFor(log, std::nullopt), input);
    const CachedSource first = parsed(log, input);
    ASSERT_EQ(first.summaries->size(), 2u);
    EXPECT_EQ((*first.summaries)[0].storage.related, std::vector<std::string>{input});
    // 10:00:00, the time in the header, not the 10:00:30 of the run's first prompt.
    EXPECT_EQ((*first.summaries)[1].createdAt, 1741946400.0);
    const auto resume = ResumeCodec::decode<AiderResume>(first.resume);
    // One newline, 22 bytes of timestamp line, 5 of "+one" and the blank line come before it: 1 +
    // 22 + 5 + 1 = 29.
    EXPECT_EQ(resume->inputOffset, 29);  // the last run's first entry

    // Both files grow before the next parse, which has to continue in each of them: the new prompt
    // stands in the log and its time in the input history.
    append(input, "\n# 2025-03-14 10:05:00\n+three\n");
    append(log, "\n#### three\n\nThree.\n");
    const CachedSource grown = parsed(log, input, &first);
    EXPECT_EQ((*grown.summaries)[1].promptCount, 2);
    EXPECT_EQ((*grown.summaries)[1].lastPrompt, "three");
    EXPECT_GT((*grown.summaries)[1].activeMs, 0);

    // The input history replaced by a shorter one: read from its start.
    dir.file("p/.aider.input.history", "# 2025-03-14 10:00:30\n+two\n");
    append(log, "\n");
    // The new input history has 27 bytes, so the entry offset of 29 found above lies past its end.
    // Reading on from there would find no entry for "two".
    const CachedSource replaced = parsed(log, input, &grown);
    EXPECT_EQ((*replaced.summaries)[1].extras.count("Timing"), 0u);  // its entry was found

    // A log with another name pairs with the configured input history, the default name never does.
    const std::string other = dir.file("q/notes.md", kHeader);
    EXPECT_EQ(AiderProvider::inputHistoryFor(other, input), input);
    const std::string plain = dir.file("r/.aider.chat.history.md", kHeader);
    EXPECT_EQ(AiderProvider::inputHistoryFor(plain, input), std::nullopt);
}

TEST(AiderProviderTests, NamedLogsAndDetection) {
    TempDir home;
    auto ctx = homeContext(home.path());
    EXPECT_FALSE(AiderProvider().detect(ctx).isInstalled);

    home.folder(".aider");
    const AgentInstallation onlyFolder = AiderProvider().detect(ctx);
    // The .aider folder is enough to count as installed. The note stays empty until a chat history
    // is found.
    EXPECT_TRUE(onlyFolder.isInstalled);
    EXPECT_EQ(onlyFolder.dataPaths, std::vector<std::string>{home.path() + "/.aider"});
    EXPECT_EQ(onlyFolder.note, std::nullopt);

    home.file(".aider.chat.history.md", kHeader);
    EXPECT_EQ(AiderProvider().detect(ctx).note, "1 chat history");

    // The value is trimmed and its "~" expanded, as the expected path below shows.
    ctx.env["AIDER_CHAT_HISTORY_FILE"] = " ~/logs/chat.md ";
    ctx.overrides[AgentID::aider] = "~/proj";
    home.folder("proj");
    const auto named = AiderProvider::explicitFiles(ctx);
    // Neither file exists; explicit places are named without a look at whether the log is there.
    // An override that is a folder gives the default log name inside it and becomes a root as
    // well.
    EXPECT_EQ(named.files, (std::vector<std::string>{home.path() + "/logs/chat.md", home.path() + "/proj/.aider.chat.history.md"}));
    EXPECT_EQ(named.roots, std::vector<std::string>{home.path() + "/proj"});
    // Nothing exists at this path, so it is taken as a log file and adds no root.
    ctx.overrides[AgentID::aider] = "~/proj/log.md";
    EXPECT_EQ(AiderProvider::explicitFiles(ctx).files.back(), home.path() + "/proj/log.md");
    EXPECT_TRUE(AiderProvider::explicitFiles(ctx).roots.empty());
}

TEST(AiderProviderTests, LoadFindsTheRunAgain) {
    ScopedTZ tz("UTC");
    TempDir home;
    const std::string log = home.file("p/.aider.chat.history.md",
                                      kHeader + "#### a\n\n" + kHeader + "#### b\n\n# aider chat started at 2025-03-14 11:00:00\n#### c\n");
    const CachedSource source = parsed(log, std::nullopt);
    ASSERT_EQ(source.summaries->size(), 3u);
    // A copy, since its key is to be used against a log that has changed in the meantime.
    const SessionSummary second = (*source.summaries)[1];
    EXPECT_EQ(AiderProvider::load(second, home.path()).run.lines.front(), "#### b");

    // Rewritten: the stored offset points elsewhere, the run is found by header and ordinal.
    home.file("p/.aider.chat.history.md", "intro\n" + kHeader + "#### a\n" + kHeader + "#### b again\n");
    // The stored offset is 52, which now falls inside the line "#### a"; the second run begins at
    // 57. Header text and ordinal 1 lead to it, and its new text is returned.
    const auto again = AiderProvider::load(second, home.path());
    EXPECT_EQ(again.run.lines, std::vector<std::string>{"#### b again"});
    EXPECT_FALSE(again.inputs.size());

    SessionSummary broken = second;
    // A key that can't be parsed gets an error of its own, different from that for a run which
    // can't be found.
    broken.storage.key = "abc";
    try {
        AiderProvider::load(broken, home.path());
        FAIL();
    } catch (const ProviderError& e) {
        EXPECT_EQ(std::string(e.what()), "Session reference is missing.");
    }
    // The header does occur in the log, but ordinal 5 asks for a sixth run with it and there are
    // two. The message shows the home folder as "~".
    broken.storage.key = "0|5|2025-03-14 09:26:53";
    try {
        AiderProvider::load(broken, home.path());
        FAIL();
    } catch (const ProviderError& e) {
        EXPECT_EQ(std::string(e.what()), "This aider run is no longer in ~/p/.aider.chat.history.md.");
    }

    const Transcript t = AiderProvider().transcript(second, homeContext(home.path()));
    EXPECT_EQ(t.notes.back(), "aider doesn't timestamp messages; without .aider.input.history prompts carry the run's start time.");
}

TEST(AiderProviderTests, LiveStatesAndResumeCommands) {
    auto session = [](const std::string& log, std::optional<std::string> cwd, double created) {
        // The creation time is part of the id because two of the sessions below share one log and
        // would otherwise collide in the result map.
        SessionSummary s(AgentID::aider, log + std::to_string(created), StorageRef::file(log));
        s.cwd = cwd;
        s.createdAt = created;
        s.updatedAt = created;
        return s;
    };
    const std::vector<SessionSummary> list = {session("/p/.aider.chat.history.md", "/p", 100),
                                              session("/p/sub/.aider.chat.history.md", "/p/sub", 50),
                                              session("/p/sub/.aider.chat.history.md", "/p/sub", 200),
                                              session("/tmp/w/.aider.chat.history.md", "/tmp/w", 10)};
    AgentProcess inSub;
    inSub.agent = AgentID::aider;
    // The folder lies below both /p and /p/sub. The nearer one wins, and of its two runs the
    // newer, created at 200, is the open one.
    inSub.cwd = "/p/sub/src";
    AgentProcess elsewhere = inSub;
    elsewhere.cwd = "/q";
    AgentProcess privateTmp = inSub;
    // On macOS /tmp is a link to /private/tmp, so a process can report this spelling for a session
    // stored under /tmp/w.
    privateTmp.cwd = "/private/tmp/w";
    const ProcessSnapshot snapshot({inSub, elsewhere, privateTmp}, 1e9);
    // With the clock at 1e9 and the last update at 200 or less, no session counts as recent, so
    // the states come from the processes.
    const auto states = AiderProvider().liveStates(SessionList(list), homeContext("/home/u", 1e9), snapshot);
    EXPECT_EQ(states, (std::map<std::string, LiveState>{{list[2].id(), LiveState::open}, {list[3].id(), LiveState::open}}));

    SessionSummary s = session("/work/My Project/.aider.chat.history.md", "/work/My Project", 1);
    EXPECT_EQ(AiderProvider().resumeCommand(s), "cd '/work/My Project' && aider --restore-chat-history");
    SessionSummary other = session("/work/notes.md", std::nullopt, 1);
    // Without a working folder there is no cd, and the log is named by its file name alone.
    EXPECT_EQ(AiderProvider().resumeCommand(other), "aider --restore-chat-history --chat-history-file notes.md");
    other.storage.path = "/work/it's here.md";
    // A single quote can't be escaped inside single quotes in a shell, so the quoting is closed,
    // the quote is put in double quotes, and the quoting opens again.
    EXPECT_EQ(AiderProvider().resumeCommand(other),
              "aider --restore-chat-history --chat-history-file 'it'\"'\"'s here.md'");
}

// A history of one endless line (a file of zeros, here sparse) and a run larger than a run's cap:
// the lines and runs past the caps are passed over with a sentence naming the file, and the runs
// around them are read as ever.
TEST(AiderProviderTests, EndlessLinesAndHugeRunsAreCappedWithASentence) {
    ScopedTZ tz("UTC");
    TempDir dir;
    struct Case {
        const char* name;
        std::function<void(const std::string& log)> write;
        std::vector<std::string> prompts;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"a sparse tail of zeros",
         [](const std::string& log) {
             append(log, kHeader + "#### first\n\nOne.\n");
             // Growing the file this way adds 256 MiB that read as zeros without writing them.
             // They hold no newline, so they form one line that ends at the "\n" appended next.
             std::filesystem::resize_file(log, std::filesystem::file_size(log) + (int64_t{256} << 20));
             append(log, "\n" + kHeader + "#### after\n\nTwo.\n");
         },
         {"first", "after"}, "1 line over 4 MiB skipped in the aider chat history "},
        {"a run of more than its cap",
         [](const std::string& log) {
             std::ofstream out(log, std::ios::binary);
             out << kHeader << "#### big\n\n";
             const std::string line(1000, 'x');
             // Only the 1000 x's are counted, not the newlines, so the run is certain to exceed
             // the cap when the loop ends.
             for (int64_t written = 0; written <= AiderFormat::kMaxRunBytes; written += int64_t(line.size()))
                 out << line << '\n';
             // This prompt lies beyond the cap, so it must not be counted; the header after it
             // must still open the next run.
             out << "#### never read\n\n" << kHeader << "#### next\n\nThree.\n";
         },
         {"big", "next"}, "1 run of the aider chat history "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = dir.path() + "/" + c.name + "/.aider.chat.history.md";
        std::filesystem::create_directories(std::filesystem::path(log).parent_path());
        c.write(log);
        const auto fp = AiderProvider::fingerprint(log, std::nullopt);
        // Calls parse() directly because parsed() hands back the source alone and drops the
        // warning.
        const FileScanner::ParseOutcome outcome = AiderProvider::parse(log, std::nullopt, fp.value_or("?"), nullptr, "/home/nobody");
        ASSERT_TRUE(outcome.source);
        EXPECT_EQ(prompts(*outcome.source), c.prompts);
        ASSERT_TRUE(outcome.warning);
        // The path must follow the sentence directly, so the search covers both as one text.
        EXPECT_NE(outcome.warning->find(c.sentence + log), std::string::npos) << *outcome.warning;
        // Each log's first run keeps the single prompt that stands before the oversized part.
        EXPECT_EQ((*outcome.source->summaries)[0].promptCount, 1);
    }
}

}  // namespace aider_provider_tests

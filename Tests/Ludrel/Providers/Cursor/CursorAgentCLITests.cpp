/*
 * Checks how CursorAgentCLI finds chats on disk and turns logs, prompts and tool arguments into
 * events and file operations. The location tests lay out folders in a temporary directory and
 * compare the logs, stores and project folders that come back. The transcript tests write a log,
 * or pass raw text, and compare the result field by field. Tests share no files, but
 * decodeProjectDir remembers answers between calls, and one test depends on that.
 */
#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"
#include "Ludrel/Providers/Cursor/CursorCLIFixture.h"
#include "Ludrel/Providers/Cursor/CursorProvider.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Md5.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"
#include "Support/HomeWithStores.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

namespace cursor_agent_cli_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

// Flattens each log to one string, so that a listing compares as a set whatever its order; a
// nested log reads "sub1@agent-transcripts/folder/subagents/sub1.jsonl^folder". The project folder
// is cut off. Each path must contain "agent-transcripts": without it rfind gives npos and substr
// throws.
std::set<std::string> ids(const std::vector<CursorAgentCLI::TranscriptRef>& refs) {
    std::set<std::string> out;
    for (const auto& r : refs) out.insert(r.id + "@" + r.path.substr(r.path.rfind("agent-transcripts")) + (r.parentID ? "^" + *r.parentID : ""));
    return out;
}

}  // namespace

TEST(CursorAgentCLILocations, TranscriptLogsOnePerId) {
    TempDir d;
    const std::string p = d.path() + "/projects";
    d.file("projects/home-ann-a/agent-transcripts/flat.jsonl");
    d.file("projects/home-ann-a/agent-transcripts/twice.txt");
    d.file("projects/home-ann-b/agent-transcripts/twice/twice.jsonl");  // a .jsonl replaces the .txt
    d.file("projects/home-ann-a/agent-transcripts/folder/folder.txt");
    d.file("projects/home-ann-a/agent-transcripts/folder/subagents/sub1.jsonl");
    d.file("projects/home-ann-a/agent-transcripts/folder/subagents/flat.jsonl");  // never replaces a top-level chat
    // None of these three is expected back: a file that is neither .jsonl nor .txt, a hidden log,
    // and a log inside a hidden project folder.
    d.file("projects/home-ann-a/agent-transcripts/folder/subagents/notes.md");
    d.file("projects/home-ann-a/agent-transcripts/.hidden.jsonl");
    d.file("projects/.cache/agent-transcripts/x.jsonl");
    // Enough logs in a third project that the names listed are examined in several chunks.
    std::set<std::string> expected{"flat@agent-transcripts/flat.jsonl", "twice@agent-transcripts/twice/twice.jsonl",
                                   "folder@agent-transcripts/folder/folder.txt",
                                   "sub1@agent-transcripts/folder/subagents/sub1.jsonl^folder"};
    for (int i = 0; i < 150; ++i) {
        const std::string id = "n" + std::to_string(i);
        d.file("projects/home-ann-c/agent-transcripts/" + id + ".jsonl");
        expected.insert(id + "@agent-transcripts/" + id + ".jsonl");
    }
    const auto refs = CursorAgentCLI::transcripts(p);
    EXPECT_EQ(ids(refs), expected);
    // ids() leaves out the project, so this confirms that the winning .jsonl brings its own: the
    // .txt it replaced lies in home-ann-a.
    for (const auto& r : refs)
        if (r.id == "twice") EXPECT_EQ(r.projectDir, "home-ann-b");
    EXPECT_TRUE(CursorAgentCLI::transcripts(d.path() + "/none").empty());
}

TEST(CursorAgentCLILocations, ChatFolders) {
    TempDir d;
    d.file("chats/h1/a/store.db");
    d.file("chats/h1/a/meta.json", "{}");
    // Under chats a meta.json alone is enough for an entry, which then has no store path. Under
    // acp-sessions it is not: nostore below gives no entry.
    d.file("chats/h1/metaonly/meta.json", "{}");
    d.folder("chats/h1/empty");
    // The id "both" exists in the two trees. The acp-sessions one wins, so its entry carries no h2
    // and ends in true.
    d.file("chats/h2/both/store.db");
    d.file("acp-sessions/both/store.db");
    d.file("acp-sessions/nostore/meta.json", "{}");
    const auto s = CursorAgentCLI::stores(d.path());
    using E = CursorAgentCLI::StoreEntry;
    EXPECT_EQ(s, (std::map<std::string, E>{
                     {"a", E{d.path() + "/chats/h1/a/store.db", d.path() + "/chats/h1/a/meta.json", "h1", false}},
                     {"metaonly", E{std::nullopt, d.path() + "/chats/h1/metaonly/meta.json", "h1", false}},
                     {"both", E{d.path() + "/acp-sessions/both/store.db", std::nullopt, std::nullopt, true}},
                 }));
}

TEST(CursorAgentCLILocations, DecodeProjectDirAndHashDir) {
    TempDir d;
    const std::string root = std::filesystem::canonical(d.path()).string();
    d.folder("ann/my-app");
    d.folder("ann/my/app");
    d.folder("bob/my/app");
    d.folder("cy/my_app");
    d.folder("dee/my.app");
    d.folder("eve/my app");
    // The encoding loses information: ann/my-app and ann/my/app both end in "-ann-my-app".
    // Decoding therefore has to try the parts of a name against the folders that exist.
    const std::string r = encoded(root);
    struct Case {
        std::string name;
        std::optional<std::string> folder;
    };
    const std::vector<Case> cases = {
        {r + "-ann-my-app", root + "/ann/my-app"},  // the folder matching two parts first
        {r + "-bob-my-app", root + "/bob/my/app"},
        {r + "-cy-my-app", root + "/cy/my_app"},
        {r + "-dee-my-app", root + "/dee/my.app"},
        {r + "-eve-my-app", root + "/eve/my app"},
        {r + "-ann-gone-deeper", root + "/ann/gone-deeper"},  // the deepest partial match
        {"nosuchtopfolder-x", std::nullopt},                  // a partial match of one folder is none
        {"single", std::nullopt},
        {"--", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CursorAgentCLI::decodeProjectDir(c.name), c.folder) << c.name;
    // A remembered answer whose folder went is looked for again.
    std::filesystem::remove(root + "/ann/my-app");
    // This relies on the loop above having asked for the same name while ann/my-app still stood.
    // With that folder gone, the last two parts match as my and then app.
    EXPECT_EQ(CursorAgentCLI::decodeProjectDir(r + "-ann-my-app"), root + "/ann/my/app");

    // The hash is the folder between chats and the chat's own folder. A path that stops at chats,
    // or that runs through acp-sessions, has none.
    EXPECT_EQ(CursorAgentCLI::hashDir("/h/.cursor/chats/abc/42/store.db"), "abc");
    EXPECT_EQ(CursorAgentCLI::hashDir("/h/chats"), std::nullopt);
    EXPECT_EQ(CursorAgentCLI::hashDir("/h/acp-sessions/42/store.db"), std::nullopt);
    EXPECT_EQ(CursorAgentCLI::hashDir(std::nullopt), std::nullopt);
}

// Among many folders whose names match, the walk still ends at the deepest partial match.
TEST(CursorAgentCLILocations, DeepestPartialMatchAmongManyCandidates) {
    TempDir d;
    const std::string root = std::filesystem::canonical(d.path()).string();
    std::string deep = "x";
    // Each of the six levels holds siblings that use up one, two or three "a" parts of the name,
    // so the same parts can be split among folders in many ways. Only the plain a leads further
    // down.
    for (int i = 0; i < 6; ++i) {
        for (const char* n : {"a", "a-a", "a_a_a"}) d.folder(deep + "/" + n);
        deep += "/a";
    }
    std::string name = encoded(root) + "-x";
    // Forty parts are more than the folders can take: the longest way down is five a folders and
    // then a_a_a, which uses eight. A full match is impossible, so the leftover parts must show up
    // at the end of the answer.
    for (int i = 0; i < 40; ++i) name += "-a";
    name += "-missing";
    const std::optional<std::string> found = CursorAgentCLI::decodeProjectDir(name);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->starts_with(root + "/x/"));
    EXPECT_TRUE(found->ends_with("-missing"));
}

TEST(CursorAgentCLITranscripts, JSONLines) {
    TempDir d;
    // How eight lines become eight events: the first gives one prompt, the second four events
    // (thinking, text, two calls), the garbage line none, the tool results none of their own, the
    // failed turn one, the turn with status "done" none although it carries an error text, and the
    // last two one each.
    const std::string log = d.file("t.jsonl",
        R"({"role":"user","message":{"content":[{"type":"text","text":"<timestamp>Monday, Jan 6, 2025, 3:04 PM (UTC)</timestamp>\n<user_query>\nfix it\n</user_query>"},{"type":"image"}]}})" "\n"
        R"({"role":"assistant","message":{"content":[{"type":"thinking","thinking":" plan "},{"type":"text","text":" On it. "},{"type":"tool_use","id":"t1","name":"Write","input":{"path":"a.txt","contents":"hi"}},{"type":"tool_use","id":"t2","name":"Shell","input":{"command":"make"}}]}})" "\n"
        "garbage line\n"
        R"({"role":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":[{"type":"text","text":"written"}]},{"type":"tool_result","tool_use_id":"t2","content":"fail","is_error":1},{"type":"tool_result","tool_use_id":"zz","content":"x"}]}})" "\n"
        R"({"type":"turn_ended","status":"error","error":"  quota  "})" "\n"
        R"({"type":"turn_ended","status":"done","error":"x"})" "\n"
        R"({"role":"assistant","message":{"content":"  Done. "}})" "\n"
        R"({"role":"user","message":{"content":"[Image] [Image]"}})");  // no line break at the end
    const auto full = CursorAgentCLI::jsonlEvents(log, "/w", TesselDetail::full);
    ASSERT_EQ(full.size(), 8u);
    EXPECT_EQ(full[0].text, "fix it");
    EXPECT_EQ(full[0].images, 1);
    EXPECT_TRUE(full[0].at);
    EXPECT_FALSE(full[0].injected);
    EXPECT_EQ(full[1].kind, TesselEvent::Kind::thinking);
    EXPECT_EQ(full[1].text, "plan");
    EXPECT_EQ(full[2].text, "On it.");
    // Results are joined to their calls by tool_use_id and land on the call's own event. The one
    // for zz matches no call and disappears.
    EXPECT_EQ(full[3].toolResult, "written");
    EXPECT_EQ(full[3].toolStatus, TesselEvent::ToolStatus::done);
    ASSERT_TRUE(full[3].file);
    EXPECT_EQ(full[3].file->path, "/w/a.txt");
    EXPECT_EQ(full[3].file->content, "hi");
    EXPECT_TRUE(full[3].toolInput);
    // is_error is the number 1 here, not a boolean, and still counts as a failure.
    EXPECT_EQ(full[4].toolStatus, TesselEvent::ToolStatus::error);
    EXPECT_EQ(full[5].kind, TesselEvent::Kind::system);
    EXPECT_EQ(full[5].text, "Turn failed: quota");
    EXPECT_EQ(full[6].text, "Done.");
    EXPECT_EQ(full[7].text, "");
    EXPECT_EQ(full[7].images, 2);

    const auto light = CursorAgentCLI::jsonlEvents(log, "/w", TesselDetail::summary);
    // Without the thinking event the later ones move down by one, so the Write call is at index 2
    // here and not 3. The raw input goes too, while the result and the file operation stay.
    ASSERT_EQ(light.size(), 7u);  // no thinking
    EXPECT_FALSE(light[2].toolInput);
    EXPECT_EQ(light[2].toolResult, "written");
    EXPECT_TRUE(light[2].file);
    EXPECT_TRUE(CursorAgentCLI::jsonlEvents(d.path() + "/missing.jsonl", std::nullopt, TesselDetail::full).empty());

    // Lines the fast parser refuses (a byte that is not UTF-8, a number beyond 64 bits) still read.
    const std::string odd = d.file("odd.jsonl", std::string(R"({"role":"user","message":{"content":"caf)") + "\xE9" + R"("}})" "\n"
        R"({"role":"assistant","n":123456789012345678901234567890,"message":{"content":"big"}})" "\n");
    const auto oddEvents = CursorAgentCLI::jsonlEvents(odd, std::nullopt, TesselDetail::summary);
    ASSERT_EQ(oddEvents.size(), 2u);
    // The byte E9 opens a multi-byte sequence in UTF-8, but a quote follows it, so it turns into
    // the replacement character and the rest of the line survives.
    EXPECT_EQ(oddEvents[0].text, "caf\uFFFD");
    EXPECT_EQ(oddEvents[1].text, "big");
}

TEST(CursorAgentCLITranscripts, PlainText) {
    TempDir d;
    // Text before the first "user:" or "assistant:" line is dropped. Inside an assistant block,
    // bracketed tags open thinking, calls and results, and the indented lines below belong to
    // them. A result goes to the call before it; one with no call before it is ignored together
    // with its indented line.
    const std::string log = d.file("t.txt",
        "preamble dropped\n"
        "user:\n"
        "<user_query>hello</user_query>\n"
        " user: stays in the block\n"
        "user:\r\n"
        "assistant:\n"
        "Let me look.\n"
        "[Thinking] first\n"
        "  second\n"
        "\n"
        "[Tool result] before any call: ignored\n"
        "  nothing\n"
        "[Tool call] Read\n"
        "  {\"path\": \"src/a.c\"}\n"
        "[Tool call] Write\n"
        "  path=b.txt\n"
        "  contents=x=y\n"
        "[Tool result]\n"
        "  wrote it\n"
        "\n"
        "[Tool call]\n"
        "Done.\n"
        "user:\n"
        "<system_reminder>be brief</system_reminder>");
    const auto e = CursorAgentCLI::textEvents(log, "/w");
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0].kind, TesselEvent::Kind::user);
    EXPECT_EQ(e[0].text, "hello");
    EXPECT_EQ(e[1].kind, TesselEvent::Kind::assistant);
    EXPECT_EQ(e[1].text, "Let me look.");
    EXPECT_EQ(e[2].kind, TesselEvent::Kind::thinking);
    EXPECT_EQ(e[2].text, "first\nsecond");
    EXPECT_EQ(e[3].toolName, "Read");
    // Arguments are JSON for this call and key=value lines for the next. Such a line splits at its
    // first "=", so contents=x=y gives the value x=y.
    EXPECT_EQ(e[3].toolArgs.str("path"), "src/a.c");
    EXPECT_FALSE(e[3].toolResult);
    ASSERT_TRUE(e[3].file);
    EXPECT_EQ(e[3].file->path, "/w/src/a.c");
    EXPECT_EQ(e[4].toolName, "Write");
    EXPECT_EQ(e[4].toolArgs.str("contents"), "x=y");
    EXPECT_EQ(e[4].toolResult, "wrote it");
    EXPECT_EQ(e[4].file->content, "x=y");
    // A [Tool call] tag with no tool name opens no call; it stays ordinary text and joins the line
    // after it.
    EXPECT_EQ(e[5].text, "[Tool call]\nDone.");
    EXPECT_EQ(e[6].text, "");
    EXPECT_TRUE(e[6].injected);
    EXPECT_TRUE(CursorAgentCLI::textEvents(d.file("empty.txt"), std::nullopt).empty());
}

TEST(CursorAgentCLITranscripts, PromptCleanupAndFileOps) {
    struct Prompt {
        std::string raw;
        std::string text;
        int64_t images;
        bool injected;
    };
    // With user_query present, its inside alone is the text and the prompt is not injected: "\n q
    // [Image]\n" loses the placeholder and the outer blanks, which gives "q" and one image.
    // Otherwise closed tag blocks are cut out and mark the prompt as injected. An unclosed tag
    // marks it too, but the text stays whole.
    const std::vector<Prompt> prompts = {
        {"<user_query>\n q [Image]\n</user_query><attached_files>kept out</attached_files>", "q", 1, false},
        {"<attached_files>a.c</attached_files>\n real prompt <image_files>x</image_files>", "real prompt", 0, true},
        {"<system_reminder>only</system_reminder>", "", 0, true},
        {"<timestamp>unclosed", "<timestamp>unclosed", 0, true},
        {"plain", "plain", 0, false},
    };
    for (const Prompt& p : prompts) {
        const TesselEvent e = CursorAgentCLI::userEvent(p.raw, 0);
        EXPECT_EQ(e.text, p.text) << p.raw;
        EXPECT_EQ(e.images, p.images) << p.raw;
        EXPECT_EQ(e.injected, p.injected) << p.raw;
    }

    using Op = TesselFileOp::Op;
    struct FileCase {
        std::string tool;
        std::string args;
        std::optional<Op> op;
        std::string path;
        std::optional<std::string> content;
        size_t hunks;
    };
    // The path is trimmed, then joined to /w when it is relative; a blank one gives no operation.
    // MultiEdit's list holds two objects and the number 3, which is skipped, so two hunks remain.
    // A patch that adds a file becomes a write of its "+" lines without the sign: "+one" and "+"
    // give "one\n".
    const std::vector<FileCase> files = {
        {"read_file", R"({"target_file":" a.c "})", Op::read, "/w/a.c", std::nullopt, 0},
        {"Write", R"({"file_path":"/abs/b"})", Op::write, "/abs/b", "", 0},
        {"StrReplace", R"({"path":"c","old_string":"x"})", Op::edit, "/w/c", std::nullopt, 1},
        {"MultiEdit", R"({"filePath":"d","edits":[{"old_string":"1","new_string":"2"},3,{"new_string":"4"}]})", Op::edit, "/w/d", std::nullopt, 2},
        {"delete_file", R"({"path":"e"})", Op::delete_, "/w/e", std::nullopt, 0},
        {"apply_patch", R"({"patch":"*** Begin Patch\n*** Add File: n.txt\n+one\n+\n*** End Patch"})", Op::write, "/w/n.txt", "one\n", 0},
        {"ApplyPatch", R"({"input":"*** Update File: u.txt\n@@\n-a\n+b"})", Op::patch, "/w/u.txt", std::nullopt, 0},
        {"apply_patch", R"({"patch":"no header"})", std::nullopt, "", std::nullopt, 0},
        {"Grep", R"({"path":"src"})", std::nullopt, "", std::nullopt, 0},
        {"read", R"({"path":"  "})", std::nullopt, "", std::nullopt, 0},
    };
    for (const FileCase& f : files) {
        SCOPED_TRACE(f.tool + " " + f.args);
        const std::optional<TesselFileOp> op = CursorAgentCLI::fileOp(f.tool, *JSONText::parseObject(f.args), "/w");
        // Fatal, because a row that expects no operation but gets one would go on to read an empty
        // f.op below.
        ASSERT_EQ(op.has_value(), f.op.has_value());
        if (!op) continue;
        EXPECT_EQ(op->op, *f.op);
        EXPECT_EQ(op->path, f.path);
        EXPECT_EQ(op->content, f.content);
        EXPECT_EQ(op->hunks.size(), f.hunks);
        // The tool's name decides the expectation, which holds because the one apply_patch row
        // that gets this far adds a file. A row under the same name that updates a file would be
        // expected to create it too.
        EXPECT_EQ(op->isCreate, f.tool == "apply_patch" ? std::optional<bool>(true) : std::nullopt);
    }
}

}  // namespace cursor_agent_cli_tests

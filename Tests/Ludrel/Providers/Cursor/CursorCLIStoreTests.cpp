/*
 * Builds chat stores with CursorStoreWriter and checks what CursorAgentCLI reads back from them.
 * The path under test runs from the meta row to the root blob it names, from there to the turns in
 * the root's field 8, and on to the messages, which are stored either as 32-byte references to
 * other blobs or inline. Blobs must be put before whatever refers to them, since put returns the
 * reference. The last test skips the store and hands single tool messages to toolEvent.
 */
#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"
#include "Ludrel/Providers/Cursor/CursorCLIFixture.h"
#include "Ludrel/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace cursor_cli_store_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

// Stores hold times in milliseconds and events give seconds, so the checks divide by 1000.0: this
// value reads back as 1760000000.0.
constexpr uint64_t kT0 = 1760000000000;  // ms

// Field 1 is the text, 25 the time and 5 the mark of an injected prompt, which is left out
// altogether when not set.
Pb userMessage(const std::string& text, uint64_t at, bool injected = false) {
    Pb m;
    m.text(1, text).varint(25, at);
    if (injected) m.varint(5, 1);
    return m;
}

// A Read call of `path` that succeeded.
Pb readCall(const std::string& path) {
    // Field 8 makes this a Read. Inside it, field 1 holds the arguments and field 2 the result,
    // whose own field 1 stands for success; the ToolCalls test has 2, 4 and 7 in that place read
    // as errors.
    return Pb().msg(8, Pb().msg(1, Pb().text(1, path)).msg(2, Pb().msg(1, Pb().text(1, "file text")))).text(57, "call-1").varint(59, kT0 + 3000);
}

// Members are initialised in the order declared and each needs the one before it: the folder, the
// path inside it, then the database opened at that path. The writer stays open while a test reads
// the same file.
struct Chat {
    TempDir dir;
    std::string path = dir.folder("chats/abc/c1") + "/store.db";
    CursorStoreWriter w{path};
};

// One exchange: a prompt, a reply, a tool call and a thinking block; then an injected prompt and a
// shell entry whose command and output sit in blobs of their own.
std::string conversation(CursorStoreWriter& w) {
    // put returns a reference, so from here on text(1, prompt) stores 32 bytes that name a blob
    // and not the prompt itself. In a turn, field 1 is the prompt and the repeated field 2 the
    // steps, in order. A step's own field number tells its kind: 1 a reply, 2 a tool call, 3
    // thinking.
    const std::string prompt = w.put(userMessage("fix the build", kT0));
    const std::string reply = w.put(Pb().msg(1, Pb().text(1, "Looking.").varint(2, kT0 + 2000)));
    const std::string tool = w.put(Pb().msg(2, readCall("src/main.cpp")));
    const std::string thought = w.put(Pb().msg(3, Pb().text(1, "hmm").varint(4, kT0 + 1000).varint(2, 1500)));
    const std::string turn1 = w.put(Pb().msg(1, Pb().text(1, prompt).text(2, reply).text(2, tool).text(2, thought)));
    // Inline (not 32 bytes): the entry is its own message.
    const std::string turn2 = Pb().msg(1, Pb().text(1, userMessage("<system_reminder>x</system_reminder>", kT0 + 5000, true).bytes())).bytes();
    // A shell entry sits in the turn's field 2 instead of field 1. Its command and its output are
    // one more reference away, each in a small message of its own.
    const std::string shell = w.put(Pb().msg(2, Pb().text(1, w.put(Pb().text(1, "make test"))).text(2, w.put(Pb().text(1, "ok")))));
    Pb root;
    // The folder is a file URL and gets decoded, so "my%20app" comes back as "my app". The branch
    // comes back trimmed.
    root.text(9, "file:///home/ann/my%20app").text(19, " main ").varint(26, kT0 - 1000);
    root.msg(5, Pb().varint(1, 12345).varint(2, 200000));
    // Field 2 is when the span ended and field 1 how long it took in milliseconds. Of the three
    // spans only this one survives, as (kT0 + 4000) / 1000.0 and 4000.
    root.msg(14, Pb().varint(2, kT0 + 4000).varint(1, 4000));
    root.msg(14, Pb().varint(2, 1000000000000).varint(1, 10));  // end at the bound: dropped
    root.msg(14, Pb().varint(2, kT0 + 9000).varint(1, 0));       // no duration: dropped
    root.text(8, turn1).text(8, turn2).text(8, shell);
    root.text(8, std::string(32, '\x07'));  // names no blob, and is no message: skipped
    return w.put(root);
}

}  // namespace

TEST(CursorCLIStore, ReadsMetadataRootAndConversation) {
    Chat c;
    c.w.metaWithRoot(conversation(c.w));
    for (TesselDetail detail : {TesselDetail::summary, TesselDetail::full}) {
        SCOPED_TRACE(detail == TesselDetail::full ? "full" : "summary");
        const std::optional<CursorAgentCLI::StoreInfo> info = CursorAgentCLI::readStore(c.path, detail);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->name, "Fix the build");
        EXPECT_EQ(info->mode, "agent");
        EXPECT_EQ(info->model, "gpt-5");
        EXPECT_EQ(info->createdAt, 1760000000.0);
        EXPECT_EQ(info->cwd, "/home/ann/my app");
        EXPECT_EQ(info->branch, "main");
        EXPECT_EQ(info->startedAt, (kT0 - 1000) / 1000.0);
        EXPECT_EQ(info->contextUsed, 12345);
        EXPECT_EQ(info->contextMax, 200000);
        ASSERT_EQ(info->turnSpans.size(), 1u);
        EXPECT_EQ(info->turnSpans[0], (CursorAgentCLI::TurnSpan{(kT0 + 4000) / 1000.0, 4000}));
        EXPECT_EQ(info->turns, 3);
        // Four events come from the first turn, one from the injected prompt and one from the
        // shell entry. The fourth entry of the root adds neither an event nor a turn.
        ASSERT_EQ(info->events.size(), 6u);
        const auto& e = info->events;
        EXPECT_EQ(e[0].kind, TesselEvent::Kind::user);
        EXPECT_EQ(e[0].text, "fix the build");
        EXPECT_EQ(e[0].at, kT0 / 1000.0);
        EXPECT_EQ(e[1].kind, TesselEvent::Kind::assistant);
        EXPECT_EQ(e[1].text, "Looking.");
        EXPECT_EQ(e[1].model, "gpt-5");
        EXPECT_EQ(e[2].toolName, "Read");
        // The call holds the relative "src/main.cpp"; it is joined to the working folder, which
        // the root supplies.
        EXPECT_EQ(e[2].toolArgs.str("path"), "/home/ann/my app/src/main.cpp");
        EXPECT_EQ(e[2].model, "gpt-5");
        // Thinking is present at both levels of detail here, while jsonlEvents leaves it out of a
        // summary.
        EXPECT_EQ(e[3].kind, TesselEvent::Kind::thinking);
        // Whole milliseconds, not a double's bits.
        EXPECT_EQ(e[3].durationMs, 1500.0);
        EXPECT_TRUE(e[4].injected);
        EXPECT_EQ(e[5].toolName, "Shell");
        EXPECT_EQ(e[5].toolArgs.str("command"), "make test");
        EXPECT_EQ(e[5].toolResult, detail == TesselDetail::full ? std::optional<std::string>("ok") : std::nullopt);
        EXPECT_EQ(e[2].toolResult.has_value(), detail == TesselDetail::full);
    }
}

// What a log's prompts borrow: the prompts alone, in order, timed and marked as the whole reading
// marks them, so an injected prompt still pairs with none of the log's.
TEST(CursorCLIStore, PromptTimesAreTheWholeReadingsPrompts) {
    Chat c;
    c.w.metaWithRoot(conversation(c.w));
    const auto whole = CursorAgentCLI::readStore(c.path, TesselDetail::summary);
    // Opening reads the metadata and the root but no conversation, so the folder is known while
    // the events are still empty. readConversation then fills them.
    std::optional<CursorAgentCLI::StoreReader> reader = CursorAgentCLI::StoreReader::open(c.path, TesselDetail::summary);
    ASSERT_TRUE(whole && reader);
    EXPECT_EQ(reader->info().cwd, whole->cwd);  // the root is read at the open
    EXPECT_TRUE(reader->info().events.empty());
    reader->readConversation(CursorAgentCLI::StoreReader::Entries::promptTimes);
    const auto& prompts = reader->info().events;
    ASSERT_EQ(prompts.size(), 2u);
    // Here i walks the whole reading and j the prompts alone, advancing only on user events. The
    // fatal bound check keeps j inside prompts if the two readings disagree.
    for (size_t i = 0, j = 0; i < whole->events.size(); ++i) {
        if (whole->events[i].kind != TesselEvent::Kind::user) continue;
        SCOPED_TRACE(i);
        ASSERT_LT(j, prompts.size());
        EXPECT_EQ(prompts[j].kind, TesselEvent::Kind::user);
        EXPECT_EQ(prompts[j].at, whole->events[i].at);
        EXPECT_EQ(prompts[j].injected, whole->events[i].injected);
        ++j;
    }
    EXPECT_TRUE(prompts[1].injected);
    // The count still covers each turn, including the shell entry, which has no prompt to show.
    EXPECT_EQ(reader->info().turns, whole->turns);
}

TEST(CursorCLIStore, MetadataForms) {
    struct Case {
        const char* name;
        std::string value;
        bool plain;
        bool readable;
        std::optional<std::string> chatName;
        std::optional<std::string> model;
    };
    // The first two rows show the clean-up of values: names are trimmed, "New Agent" counts as no
    // name, the model "default" becomes "auto" and a blank model is none. In the rows after them
    // the value is no JSON object, and the store as a whole gives nothing.
    const std::vector<Case> cases = {
        {"hex", R"({"name":" Tidy up ","lastUsedModel":"default"})", false, true, "Tidy up", "auto"},
        {"plain", R"({"name":"New Agent","lastUsedModel":"  "})", true, true, std::nullopt, std::nullopt},
        // Odd-length hexadecimal is read as the text itself, which is no JSON here.
        {"odd hex", "7b7", true, false, std::nullopt, std::nullopt},
        {"not an object", "[1,2]", true, false, std::nullopt, std::nullopt},
        {"not JSON", "{name:", true, false, std::nullopt, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Chat c;
        c.w.meta(k.value, k.plain);
        const auto info = CursorAgentCLI::readStore(c.path, TesselDetail::summary);
        ASSERT_EQ(info.has_value(), k.readable);
        if (!info) continue;
        EXPECT_EQ(info->name, k.chatName);
        EXPECT_EQ(info->model, k.model);
        // No root is named in these rows, and the metadata alone is enough for an answer with no
        // turns.
        EXPECT_EQ(info->turns, 0);
        EXPECT_TRUE(info->events.empty());
    }
}

TEST(CursorCLIStore, RootReferenceForms) {
    Chat c;
    const std::string root = c.w.put(Pb().text(8, Pb().msg(1, Pb().msg(1, userMessage("hi", kT0))).bytes()));
    std::string numbers;
    // Spells the reference as a list of byte values, such as 7,255. The unsigned type matters:
    // with a signed char, bytes above 127 would come out negative.
    for (unsigned char b : root) numbers += (numbers.empty() ? "" : ",") + std::to_string(b);
    std::string upper = ProtobufLite::hex(root);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const std::string& id : {"[" + numbers + "]", "\"" + upper + "\""}) {
        SCOPED_TRACE(id);
        c.w.meta(R"({"latestRootBlobId":)" + id + "}");
        const auto info = CursorAgentCLI::readStore(c.path, TesselDetail::summary);
        ASSERT_TRUE(info);
        ASSERT_EQ(info->events.size(), 1u);
        EXPECT_EQ(info->events[0].text, "hi");
    }
    // A root that names no blob, and a root blob that is not protobuf, leave the metadata alone.
    c.w.meta(R"({"name":"kept","latestRootBlobId":"00ff"})");
    // The reference is two bytes long and matches no blob, yet the name is still returned.
    EXPECT_EQ(CursorAgentCLI::readStore(c.path, TesselDetail::summary)->name, "kept");
    // The byte 0x0f reads as field 1 with wire type 7, which protobuf does not define, so the blob
    // cannot be parsed from its very start.
    c.w.metaWithRoot(c.w.put(std::string("\x0f\xff\xff", 3)));
    const auto broken = CursorAgentCLI::readStore(c.path, TesselDetail::full);
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->name, "Fix the build");
    EXPECT_TRUE(broken->events.empty());
}

TEST(CursorCLIStore, UserTextFromItsBlobAndMissingMessages) {
    Chat c;
    const std::string longText = c.w.put(std::string("a prompt kept in a blob"));
    // With field 1 empty, the text is taken from the blob that field 18 refers to. The time sits
    // in field 26 here, not in 25 as userMessage writes it, and is found there too.
    const std::string msg = c.w.put(Pb().text(1, "").text(18, longText).varint(26, kT0));
    // This reference names no blob. The prompt is still kept as an event, with empty text.
    const std::string gone = c.w.put(Pb().text(1, "").text(18, std::string(32, 'z')));
    const std::string reply = c.w.put(Pb().msg(1, Pb().text(1, "answer")));
    Pb root;
    root.text(8, c.w.put(Pb().msg(1, Pb().text(1, msg))));
    root.text(8, c.w.put(Pb().msg(1, Pb().text(1, gone))));
    // A user message that cannot be resolved drops only the prompt, not the reply.
    root.text(8, c.w.put(Pb().msg(1, Pb().text(1, std::string("\x0f", 1)).text(2, reply))));
    c.w.metaWithRoot(c.w.put(root));
    const auto info = CursorAgentCLI::readStore(c.path, TesselDetail::summary);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->events.size(), 3u);
    EXPECT_EQ(info->events[0].text, "a prompt kept in a blob");
    EXPECT_EQ(info->events[0].at, kT0 / 1000.0);
    EXPECT_EQ(info->events[1].text, "");
    EXPECT_EQ(info->events[2].kind, TesselEvent::Kind::assistant);
    EXPECT_EQ(info->events[2].text, "answer");
}

TEST(CursorCLIStore, WhatIsNoStoreGivesNothing) {
    TempDir dir;
    EXPECT_FALSE(CursorAgentCLI::readStore(dir.file("text.db", "this is not a database at all, just text"), TesselDetail::summary));
    EXPECT_FALSE(CursorAgentCLI::readStore(dir.path() + "/missing.db", TesselDetail::summary));
    {
        // The scope closes the writer before the file is read. This database has a meta row with
        // valid JSON but no blobs table, and that is not enough for a chat store.
        SQLiteWriter w(dir.path() + "/other.db");
        w.exec("CREATE TABLE meta (key TEXT, value TEXT); INSERT INTO meta VALUES ('0', '{}');");
    }
    EXPECT_FALSE(CursorAgentCLI::readStore(dir.path() + "/other.db", TesselDetail::summary));
}

// A store the tool holds locked is still read, from the file as it stands.
TEST(CursorCLIStore, LockedStoreIsRead) {
    Chat c;
    c.w.metaWithRoot(conversation(c.w));
    // The transaction stays open across the read and its row is never committed. The rollback
    // comes before the assertions, because a failing ASSERT_TRUE leaves the test at once.
    c.w.sql().exec("BEGIN EXCLUSIVE; INSERT INTO meta VALUES ('1', 'x');");
    const auto info = CursorAgentCLI::readStore(c.path, TesselDetail::summary);
    c.w.sql().exec("ROLLBACK");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->events.size(), 6u);
}

TEST(CursorCLIStore, ToolCalls) {
    // The field number picks the tool. Without a result field 2 is not written at all, which is
    // how a pending call looks. The message is turned into bytes and parsed again because
    // toolEvent takes the parsed form.
    auto call = [](int64_t number, const Pb& args, const std::optional<Pb>& result) {
        Pb tool;
        tool.msg(1, args);
        if (result) tool.msg(2, *result);
        return *ProtobufLite::parse(Pb().text(57, "id-9").msg(number, tool).varint(60, kT0).bytes());
    };
    const std::optional<std::string> cwd = "/w";
    struct Case {
        const char* name;
        ProtobufLite message;
        std::string toolName;
        TesselEvent::ToolStatus status;
        std::optional<std::string> result;  // at full detail
        std::optional<TesselFileOp> file;   // at full detail
    };
    using Op = TesselFileOp::Op;
    // Shell output is trimmed and followed by the exit code; a blank field 10 gives way to field
    // 5. An edit with texts before and after drops the lines shared at both ends, so x, y, z
    // against x, Y, z leaves the hunk y to Y. With an after text alone it is a write that creates
    // the file, at the path named in the result and not in the arguments. With a diff alone it is
    // a patch. A failed edit falls back to the path in the arguments. Field number 50 is unknown
    // and gives "tool_50".
    const std::vector<Case> cases = {
        {"shell ok", call(1, Pb().text(1, "ls").text(15, "list"), Pb().msg(1, Pb().text(10, "  ").text(5, " a\nb ").varint(3, 0))),
         "Shell", TesselEvent::ToolStatus::done, "a\nb\n(exit 0)", std::nullopt},
        {"shell failed", call(1, Pb().text(1, "false"), Pb().msg(2, Pb().varint(3, 1))), "Shell", TesselEvent::ToolStatus::error,
         "\n(exit 1)", std::nullopt},
        {"shell rejected", call(1, Pb().text(1, "rm -rf /"), Pb().msg(4, Pb().text(3, "no"))), "Shell",
         TesselEvent::ToolStatus::error, "Rejected: no", std::nullopt},
        {"edit before and after", call(12, Pb().text(1, "a.txt"), Pb().msg(1, Pb().text(6, "x\ny\nz").text(7, "x\nY\nz").varint(3, 1).varint(4, 1))),
         "Edit", TesselEvent::ToolStatus::done, "Edited /w/a.txt (+1 \u22121)",
         TesselFileOp{.op = Op::edit, .path = "/w/a.txt", .hunks = {{"y", "Y"}}}},
        {"edit creates", call(12, Pb().text(1, "a.txt"), Pb().msg(1, Pb().text(1, "/w/b.txt").text(7, "new").text(8, " Made b ").varint(3, 1))),
         "Edit", TesselEvent::ToolStatus::done, "Made b (+1)",
         TesselFileOp{.op = Op::write, .path = "/w/b.txt", .content = "new", .isCreate = true}},
        {"edit by diff, lines removed only", call(12, Pb().text(1, "c.txt"), Pb().msg(1, Pb().text(5, "@@ -1 +0,0 @@\n-x").varint(4, 2))),
         "Edit", TesselEvent::ToolStatus::done, "Edited /w/c.txt (\u22122)",
         TesselFileOp{.op = Op::patch, .path = "/w/c.txt", .diff = "@@ -1 +0,0 @@\n-x"}},
        {"edit failed", call(12, Pb().text(1, "d.txt"), Pb().msg(2, Pb().text(2, "boom"))), "Edit",
         TesselEvent::ToolStatus::error, std::nullopt, TesselFileOp{.op = Op::edit, .path = "/w/d.txt"}},
        {"delete pending", call(3, Pb().text(1, "/abs/e.txt"), std::nullopt), "Delete", TesselEvent::ToolStatus::pending,
         std::nullopt, TesselFileOp{.op = Op::delete_, .path = "/abs/e.txt"}},
        {"other tool's text", call(37, Pb().text(1, "https://x.test"), Pb().msg(1, Pb().msg(3, Pb().text(2, "page body")))),
         "WebFetch", TesselEvent::ToolStatus::done, "page body", std::nullopt},
        {"unknown number", call(50, Pb(), Pb().msg(7, Pb())), "tool_50", TesselEvent::ToolStatus::error, std::nullopt, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TesselEvent full = CursorAgentCLI::toolEvent(k.message, cwd, TesselDetail::full);
        EXPECT_EQ(full.kind, TesselEvent::Kind::tool);
        EXPECT_EQ(full.toolName, k.toolName);
        EXPECT_EQ(full.toolID, "id-9");
        EXPECT_EQ(full.at, kT0 / 1000.0);
        EXPECT_EQ(full.toolStatus, k.status);
        EXPECT_EQ(full.toolResult, k.result);
        ASSERT_EQ(full.file.has_value(), k.file.has_value());
        if (k.file) {
            EXPECT_EQ(full.file->op, k.file->op);
            EXPECT_EQ(full.file->path, k.file->path);
            EXPECT_EQ(full.file->content, k.file->content);
            EXPECT_EQ(full.file->diff, k.file->diff);
            EXPECT_EQ(full.file->isCreate, k.file->isCreate);
            ASSERT_EQ(full.file->hunks.size(), k.file->hunks.size());
            for (size_t i = 0; i < k.file->hunks.size(); ++i) EXPECT_EQ(full.file->hunks[i], k.file->hunks[i]);
        }
        // A summary keeps the name and the arguments of the full reading but carries no result,
        // whatever the status.
        const TesselEvent light = CursorAgentCLI::toolEvent(k.message, cwd, TesselDetail::summary);
        EXPECT_EQ(light.toolName, full.toolName);
        EXPECT_EQ(light.toolArgs, full.toolArgs);
        EXPECT_FALSE(light.toolResult);
    }
    // Takes the first row by index, so "shell ok" has to stay at the front of the table.
    const TesselEvent shell = CursorAgentCLI::toolEvent(cases[0].message, cwd, TesselDetail::summary);
    EXPECT_EQ(shell.toolArgs.str("command"), "ls");
    EXPECT_EQ(shell.toolArgs.str("description"), "list");
    // No tool field at all, or one that is no message.
    EXPECT_EQ(CursorAgentCLI::toolEvent(*ProtobufLite::parse(Pb().text(57, "x").bytes()), cwd, TesselDetail::full).toolName, "tool");
    // Field 8 would mean a Read, but its one byte does not parse as a message, so the name falls
    // back to the general "tool".
    EXPECT_EQ(CursorAgentCLI::toolEvent(*ProtobufLite::parse(Pb().text(8, "\x0f").bytes()), cwd, TesselDetail::full).toolName, "tool");
}

}  // namespace cursor_cli_store_tests

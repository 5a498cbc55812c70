/*
 * Builds small Antigravity data folders on disk and checks what AntigravityProvider and
 * AntigravityHints read from them. Conversations are either databases that can be read or
 * encrypted files, for which the side files (history, annotations, metadata cache and brain
 * documents) supply the prompts, titles and times. The provider tests go from finding the roots
 * through scan, cache reuse, transcript and resume command. The hint tests pin how side files of
 * several roots are merged and digested. File times are set explicitly where a result depends on
 * them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Antigravity/AntigravityHints.h"
#include "Ludrel/Providers/Antigravity/AntigravityProvider.h"
#include "Ludrel/Providers/Kit/TrajectoryFixture.h"
#include "Ludrel/Util/Md5.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Support/FolderState.h"

namespace antigravity_tests {

using namespace ludrel;
using ludrel::testing::Pb;
using ludrel::testing::TempDir;
using ludrel::testing::TrajectoryWriter;
using ludrel::testing::WorkDir;
namespace H = AntigravityHints;

namespace {

// Base time in Unix seconds, 2025-10-09T08:53:20Z. The literal dates in the fixtures lie shortly
// after it, which makes their order easy to check.
constexpr double T0 = 1'760'000'000;

// Everything under the folder with its bytes, SQLite's shared-memory files left out.
ludrel::testing::FolderState tree(const std::string& folder) {
    // Comparing contents also catches a rewrite that keeps the size. The shared-memory files are
    // skipped because SQLite may touch them even when it only reads.
    return ludrel::testing::folderState(folder, {.contents = true, .skip = ludrel::testing::sqliteSharedMemory});
}

// Sets access and modification time alike and drops fractions of a second. A failed assertion here
// leaves only this helper, and the calling test runs on.
void setMtime(const std::string& path, double seconds) {
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A readable conversation with a prompt, a planner reply writing a file, and its tool step.
void conversation(const std::string& path, const std::string& prompt, double at, const std::string& parent = "") {
    TrajectoryWriter w(path);
    Pb meta;
    meta.msg(1, TrajectoryWriter::workspace("file:///home/dev/my%20app", "main")).time(2, static_cast<int64_t>(at));
    // A top-level conversation gets no parent field at all, instead of an empty one.
    if (!parent.empty()) meta.text(5, parent);
    w.metadata(meta);
    w.step(1, 14, 0, TrajectoryWriter::at(at), TrajectoryWriter::user(prompt));
    // The planner's call "c1" is answered by the next step, which carries the same id. The token
    // counts of 120 and 30 sit on this step alone.
    w.step(2, 15, 0, TrajectoryWriter::at(at + 5).msg(9, TrajectoryWriter::tokens(120, 30)),
           TrajectoryWriter::planner("Writing it.", "", {TrajectoryWriter::call("c1", "write_to_file", R"({"TargetFile":"notes.md","CodeContent":"hi"})")}));
    w.step(3, 21, 3, TrajectoryWriter::at(at + 8).msg(4, Pb().text(1, "c1")), TrajectoryWriter::result("ok"));
    // The checkpoint has no time of its own, and its text is where the stored title comes from.
    w.step(4, 23, 0, std::nullopt, TrajectoryWriter::checkpoint("Store title"));
}

// Matches on the root's key as well as the id, since the same id may exist in both roots. The
// pointer leads into the given vector and holds only as long as that does; it is null when nothing
// matches.
const SessionSummary* find(const std::vector<SessionSummary>& all, const std::string& id, const std::string& key) {
    for (const SessionSummary& s : all)
        if (s.nativeID() == id && s.storage.key == key) return &s;
    return nullptr;
}

}  // namespace

TEST(AntigravityProvider, RootsAndOverrides) {
    TempDir dir;
    auto ctx = ludrel::testing::homeContext(dir.path());
    // Cuts off the temporary folder so the expected text is fixed. The context is captured by
    // reference, so each call sees the override set just before it.
    auto paths = [&] {
        std::string out;
        for (const H::Root& r : AntigravityProvider::roots(ctx)) out += r.path.substr(dir.path().size()) + "=" + r.source + " ";
        return out;
    };
    // Both default roots are listed although neither folder exists yet.
    EXPECT_EQ(paths(), "/.gemini/antigravity=IDE /.gemini/antigravity-cli=CLI ");

    dir.folder("store-cli/brain");
    ctx.overrides[AgentID::antigravity] = dir.path() + "/store-cli/";
    EXPECT_EQ(paths(), "/store-cli=CLI ") << "a data folder by its brain folder, CLI by its name";
    // A conversations folder marks a data folder just as a brain folder does. Without "-cli" in
    // its name it counts as IDE.
    dir.folder("store/conversations");
    ctx.overrides[AgentID::antigravity] = dir.path() + "/store";
    EXPECT_EQ(paths(), "/store=IDE ");
    // This folder has neither mark, so it is taken as the parent of the two usual folders.
    ctx.overrides[AgentID::antigravity] = dir.path() + "/parent";
    EXPECT_EQ(paths(), "/parent/antigravity=IDE /parent/antigravity-cli=CLI ");
    ctx.overrides[AgentID::antigravity] = "~";
    EXPECT_EQ(paths(), "/antigravity=IDE /antigravity-cli=CLI ") << "~ is the context's home";
}

TEST(AntigravityProvider, DetectsABrainFolderAlone) {
    TempDir dir;
    const auto ctx = ludrel::testing::homeContext(dir.path());
    const AntigravityProvider reader;
    EXPECT_FALSE(reader.detect(ctx).isInstalled);
    EXPECT_TRUE(reader.scan(ctx, {}).sources.empty());
    // A single document with no conversation beside it is enough to count as installed.
    dir.file(".gemini/antigravity-cli/brain/abc/task.md", "# Task");
    const AgentInstallation found = reader.detect(ctx);
    EXPECT_TRUE(found.isInstalled);
    // Only the root that exists is reported, not both candidates.
    EXPECT_EQ(found.dataPaths, std::vector<std::string>{dir.path() + "/.gemini/antigravity-cli"});
    EXPECT_EQ(reader.watchPaths(ctx).size(), 8u);
}

TEST(AntigravityProvider, ScansBothRootsReadableAndEncrypted) {
    // Its documents count as work, not as the scratch of a temporary folder.
    const WorkDir dir;
    const auto ctx = ludrel::testing::homeContext(dir.path());
    const std::string ide = dir.path() + "/.gemini/antigravity", cli = dir.path() + "/.gemini/antigravity-cli";
    dir.folder(".gemini/antigravity/conversations");
    dir.folder(".gemini/antigravity-cli/conversations");
    // The id "abc" appears three times: as a database and an encrypted file in the IDE root, and
    // as a database in the CLI root. The first two must merge into one session, and the third must
    // stay apart.
    conversation(ide + "/conversations/abc.db", "Fix the cart", T0);
    dir.file(".gemini/antigravity/conversations/abc.pb", "\x13\x37 random bytes, never read");
    conversation(cli + "/conversations/abc.db", "Same id elsewhere", T0 + 100);
    conversation(cli + "/conversations/kid.db", "Sub task", T0 + 200, "abc");
    conversation(cli + "/conversations/self.db", "Own parent", T0 + 300, "self");
    // The 300 bytes come back as the session's size.
    dir.file(".gemini/antigravity/conversations/enc.pb", std::string(300, '\x9c'));
    dir.file(".gemini/antigravity/conversations/notes.txt", "ignored");
    // Other stores among the conversations are no sessions; one shadowing an encrypted
    // conversation of its name leaves that conversation listed.
    { TrajectoryWriter w(ide + "/conversations/cache.db", false); w.exec("CREATE TABLE entries(k TEXT, v BLOB);"); }
    { TrajectoryWriter w(ide + "/conversations/enc.db", false); w.exec("CREATE TABLE kv(k TEXT);"); }
    // Five rows parse with an object, four of them for "enc". Their times come as milliseconds, as
    // an ISO date, as seconds and not at all. The broken line and the row with an empty id are
    // skipped without losing the rows after them.
    dir.file(".gemini/antigravity/history.jsonl",
             R"({"conversationId":"enc","display":"first","timestamp":1760000000000,"workspace":"/home/dev/api"})" "\n"
             R"({"conversationId":"enc","display":"second","timestamp":"2025-10-09T09:00:00Z"})" "\n"
             "not json\n"
             R"({"conversationId":"","display":"no id"})" "\n"
             R"({"conversationId":"enc","display":"third","timestamp":1760000900})" "\n"
             R"({"conversationId":"enc","display":"untimed"})");
    // The value has no quotes, so it gives no title and "abc" keeps the one from its store.
    dir.file(".gemini/antigravity/annotations/abc.pbtxt", "subtitle: none\n");
    // Lies in the IDE root, while the conversation "self" is in the CLI root, so this title must
    // not be picked up.
    dir.file(".gemini/antigravity/annotations/self.pbtxt", "title: \"A \\\"named\\\" one\\n\"\n");
    dir.file(".gemini/antigravity-cli/annotations/self.pbtxt", "title: \"My \\\"own\\\" title\\n\"");
    dir.file(".gemini/antigravity/brain/enc/plan.md", "# Plan\nsteps");
    dir.file(".gemini/antigravity/brain/enc/plan.md.metadata.json",
             R"({"artifactType":"ARTIFACT_TYPE_PLAN","summary":" The plan ","updatedAt":"2025-10-09T10:00:00Z"})");
    // Taken after the last fixture is written and before the first read, so any difference at the
    // end comes from the reader.
    const auto before = tree(dir.path());

    const AntigravityProvider reader;
    const ScanOutput out = reader.scan(ctx, {});
    const std::vector<SessionSummary> all = out.summaries();
    // Two for "abc", and one each for "kid", "self" and "enc". The cache database is no session.
    ASSERT_EQ(all.size(), 5u);

    const SessionSummary* abc = find(all, "abc", "IDE");
    ASSERT_TRUE(abc);
    EXPECT_TRUE(abc->storage.path.ends_with("abc.db")) << "the database wins over the encrypted copy";
    EXPECT_EQ(*abc->source, "IDE");
    EXPECT_EQ(*abc->cwd, "/home/dev/my app");
    EXPECT_EQ(*abc->gitBranch, "main");
    EXPECT_EQ(abc->title, "Store title");
    EXPECT_EQ(abc->firstPrompt, "Fix the cart");
    EXPECT_EQ(abc->tokens.input, 120);
    EXPECT_EQ(abc->createdAt, T0);
    // All four steps count, the checkpoint included.
    EXPECT_EQ(abc->extras.at("Steps"), "4");
    EXPECT_FALSE(abc->extras.count("Storage"));
    ASSERT_TRUE(find(all, "abc", "CLI"));
    EXPECT_EQ(*find(all, "abc", "CLI")->source, "CLI");

    const SessionSummary* kid = find(all, "kid", "CLI");
    // For a conversation with a parent, "Subagent" takes the place of the root's name as source.
    EXPECT_EQ(*kid->source, "Subagent");
    EXPECT_TRUE(kid->isProgrammatic);
    EXPECT_EQ(kid->parentID, "abc");
    const SessionSummary* self = find(all, "self", "CLI");
    // A conversation that names itself as parent gets none, so following parents cannot loop on
    // it.
    EXPECT_FALSE(self->parentID);
    EXPECT_EQ(self->title, "My \"own\" title") << "the annotation beats the store's title";

    const SessionSummary* enc = find(all, "enc", "IDE");
    ASSERT_TRUE(enc);
    EXPECT_EQ(enc->extras.at("Storage"), "Encrypted — metadata only");
    EXPECT_EQ(enc->promptCount, 4) << "one prompt per history row";
    EXPECT_EQ(enc->firstPrompt, "first");
    EXPECT_EQ(*enc->cwd, "/home/dev/api");
    EXPECT_FALSE(enc->gitBranch);
    // The document's summary, trimmed, beats the first prompt as title.
    EXPECT_EQ(enc->title, "The plan");
    EXPECT_EQ(enc->extras.at("Brain"), "plan.md");
    EXPECT_EQ(enc->sizeBytes, 300);
    // The document's date is 10:00:00Z, later than the newest prompt at 1760000900.
    EXPECT_EQ(enc->updatedAt, 1760004000.0) << "the newest of the prompts and documents";

    // Only a top-level CLI conversation gets a command. The directory is quoted because its name
    // holds a space.
    EXPECT_EQ(reader.resumeCommand(*find(all, "self", "CLI")), "cd '/home/dev/my app' && agy --conversation self");
    EXPECT_FALSE(reader.resumeCommand(*abc)) << "an IDE conversation";
    EXPECT_FALSE(reader.resumeCommand(*kid)) << "a sub-agent";

    // A readable conversation shows its store, not the documents.
    const Transcript readable = reader.transcript(*abc, ctx);
    EXPECT_TRUE(readable.notes.empty());
    EXPECT_FALSE(readable.items.empty());
    // An encrypted one: prompts and documents by time, untimed first.
    const Transcript encrypted = reader.transcript(*enc, ctx);
    ASSERT_EQ(encrypted.notes.size(), 1u);
    std::vector<std::string> texts;
    // Twelve characters are enough to tell the entries apart, and they cut a document's entry
    // right after its heading, before its contents.
    for (const TranscriptItem& item : encrypted.items) texts.push_back(item.text.substr(0, 12));
    // The timed prompts fall at 1760000000, 1760000400 and 1760000900, and the document at
    // 1760004000.
    EXPECT_EQ(texts, (std::vector<std::string>{"untimed", "first", "second", "third", "**plan.md** "}));
    const ArtifactReport files = reader.artifacts(*enc, ctx);
    // The metadata file beside the document is not an artifact of its own.
    ASSERT_EQ(files.artifacts.size(), 1u);
    EXPECT_EQ(files.artifacts[0].path, ide + "/brain/enc/plan.md");

    // Builds the cache in place from the first scan's sources, so nothing should need parsing.
    const ScanOutput again = reader.scan(ctx, [&] {
        std::map<std::string, CachedSource> cache;
        for (const CachedSource& s : out.sources) cache[s.key] = s;
        return cache;
    }());
    EXPECT_EQ(again.parsedCount, 0);
    EXPECT_EQ(again.reusedCount, 6);  // the other database's empty source too
    EXPECT_EQ(tree(dir.path()), before) << "reading changed nothing of Antigravity's files";
}

TEST(AntigravityProvider, FingerprintFollowsBrainEntriesWalAndHints) {
    TempDir dir;
    const auto ctx = ludrel::testing::homeContext(dir.path());
    const std::string root = dir.path() + "/.gemini/antigravity";
    const std::string db = root + "/conversations/c1.db";
    dir.folder(".gemini/antigravity/conversations");
    conversation(db, "Hello", T0);
    dir.file(".gemini/antigravity/brain/c1/a.md", "one");
    const AntigravityProvider reader;
    std::map<std::string, CachedSource> cache;
    // Each call scans against the sources of the call before it and then replaces them, so the
    // number returned tells only what changed in between. Leaving out or moving a call shifts the
    // later expectations.
    auto rescan = [&] {
        const ScanOutput out = reader.scan(ctx, cache);
        cache.clear();
        for (const CachedSource& s : out.sources) cache[s.key] = s;
        return out.parsedCount;
    };
    EXPECT_EQ(rescan(), 1);
    dir.file(".gemini/antigravity/brain/c1/a.md", "rewritten in place");
    EXPECT_EQ(rescan(), 0) << "a document rewritten in place leaves the folder's entries alone";
    // A new name in the folder changes its entries and so the fingerprint, as does the removal
    // that follows.
    dir.file(".gemini/antigravity/brain/c1/b.md", "two");
    EXPECT_EQ(rescan(), 1);
    std::filesystem::remove(root + "/brain/c1/b.md");
    EXPECT_EQ(rescan(), 1);
    dir.file(".gemini/antigravity/cache/conversation_metadata.json",
             R"({"conversations":{"c1":{"summary":{"Preview":"Peek"}}}})");
    EXPECT_EQ(rescan(), 1) << "a new preview is read";
    // The preview is the same as before, so only the flag can cause this read.
    dir.file(".gemini/antigravity/cache/conversation_metadata.json",
             R"({"conversations":{"c1":{"summary":{"Preview":"Peek"},"is_internal":true}}})");
    EXPECT_EQ(rescan(), 1) << "and so is the internal flag";
    // The cache holds this one conversation, so its first entry is the one to look at.
    EXPECT_TRUE(cache.begin()->second.summaries->front().isProgrammatic);
    {
        // Written within the window of recent writes, the conversation's database is read again
        // at each scan: a write of the same size in the same tick would leave its stamp.
        const RecentWrites::Window everyFileRecent(int64_t{86'400'000'000'000});
        EXPECT_EQ(rescan(), 1);
        EXPECT_EQ(rescan(), 1) << "as often as it holds";
    }
    // What was cached while the file counted as recent is not trusted later, so one more read is
    // needed before reuse starts again.
    EXPECT_EQ(rescan(), 1) << "once more, settled";
    EXPECT_EQ(rescan(), 0);

    // An empty -wal does not move the last write; one with bytes and a later time does.
    setMtime(db, T0);
    dir.file(".gemini/antigravity/conversations/c1.db-wal", "");
    // Creating the file stamps it with the present, so its time has to be set after the write. The
    // same holds for the second write below.
    setMtime(db + "-wal", T0 + 500);
    const SessionList list(std::vector<SessionSummary>{cache.begin()->second.summaries->front()});
    // The clock comes from the context and the process snapshot is empty, so file times alone
    // decide whether a session is live.
    auto live = [&](double now) { return reader.liveStates(list, ludrel::testing::homeContext(dir.path(), now), ProcessSnapshot()); };
    // Had the empty log counted, the last write would lie at T0 + 500. As it is, the database was
    // last written 400 seconds ago, which is too long.
    EXPECT_TRUE(live(T0 + 400).empty()) << "written at T0 only";
    dir.file(".gemini/antigravity/conversations/c1.db-wal", "x");
    setMtime(db + "-wal", T0 + 500);
    // The log now holds a byte, so the last write is ten seconds old.
    EXPECT_FALSE(live(T0 + 510).empty());
}

TEST(AntigravityHints, PrecedenceAndDigest) {
    TempDir dir;
    dir.file("a/history.jsonl", R"({"conversationId":"c","display":"from a","timestamp":1760000000})" "\n");
    dir.file("b/history.jsonl", R"({"conversationId":"c","display":"from b","timestamp":1760000001.5})");
    // The second entry maps to a number and is ignored.
    dir.file("a/cache/last_conversations.json", R"({"/ws/a":"c","/ws/n":3})");
    dir.file("b/cache/last_conversations.json", R"({"/ws/b":"c"})");
    dir.file("a/cache/conversation_metadata.json",
             R"({"conversations":{"c":{"summary":{"Title":"A title","NumSteps":"12"}},"d":{"summary":{"NumSteps":12.7,"Title":" \n "}}}})");
    dir.file("b/cache/conversation_metadata.json",
             R"({"conversations":{"c":{"summary":{"NumSteps":"1x","UpdatedAt":"short","WorkspaceURIs":["file:///w%20s","/x"]},)"
             R"("last_modified_time":"2025-10-09T10:00:00Z","is_internal":"yes"}}})");
    dir.file("c/cache/conversation_metadata.json", R"(["wrong shape"])");
    dir.file("c/cache/last_conversations.json", "{broken");
    // The order of the roots matters for the merge: history rows are collected from all of them,
    // the first root wins for the last workspace, and the last root wins for metadata. The third
    // root's files are malformed and must leave the other two unharmed.
    const auto hints = H::read({{dir.path() + "/a", "IDE"}, {dir.path() + "/b", "CLI"}, {dir.path() + "/c", "CLI"}});
    ASSERT_EQ(hints->history.at("c").size(), 2u);
    EXPECT_EQ(hints->history.at("c")[0].text, "from a");
    EXPECT_EQ(hints->lastWorkspace.at("c"), "/ws/a");
    const H::MetaEntry& c = hints->meta.at("c");
    EXPECT_FALSE(c.title) << "the later root's entry replaces the earlier one whole";
    // "1x" is not read as 1. A string must be a number as a whole.
    EXPECT_FALSE(c.steps);
    // The date in the summary cannot be read, so the entry's last modified time is used instead.
    EXPECT_EQ(c.updatedAt, 1760004000.0);
    // The first of the listed workspaces is taken, decoded from its URI.
    EXPECT_EQ(c.workspace, "/w s");
    // The string "yes" does not set the flag.
    EXPECT_FALSE(c.isInternal);
    // The fraction is cut off, not rounded: 12.7 gives 12.
    EXPECT_EQ(hints->meta.at("d").steps, 12);
    // A title of nothing but whitespace counts as none.
    EXPECT_FALSE(hints->meta.at("d").title);

    // An unknown id still has a digest, made of zeros and empty fields, so it changes as soon as a
    // side file first names the conversation.
    EXPECT_EQ(hints->digest("nobody"), "0:0.0|0.0:0::::0|");
    // Two history rows, the newest at 1760000001.5, then the metadata's time and workspace, the
    // internal flag as 0, and the last workspace.
    EXPECT_EQ(hints->digest("c"), "2:1760000001.5|1760004000.0:0::/w s::0|/ws/a");
    EXPECT_EQ(H::read({{dir.path() + "/a", "IDE"}, {dir.path() + "/b", "CLI"}, {dir.path() + "/c", "CLI"}}), hints)
        << "unchanged side files are not read again";
    // The digests kept when the hints were read are those made on demand: of a conversation in the
    // history, in the metadata only, in the last workspaces only, and of one the hints do not name.
    H::Hints unstamped = *hints;
    unstamped.lastWorkspace["w"] = "/ws/w";
    // The copy is made after "w" is added, so both hold the same data and differ only in whether
    // stamps were computed beforehand.
    H::Hints stamped = unstamped;
    stamped.stampParts();
    for (const char* id : {"c", "d", "w", "nobody"}) {
        const std::array<std::string, 3> parts = unstamped.parts(id);
        // A stamp is the MD5 of each of the three parts, joined by "#", so a change in one part
        // leaves the stamps of the other two as they were.
        EXPECT_EQ(stamped.partStamps(id), Md5::hex(parts[0]) + "#" + Md5::hex(parts[1]) + "#" + Md5::hex(parts[2])) << id;
        EXPECT_EQ(unstamped.partStamps(id), stamped.partStamps(id)) << id;
    }

    struct Internal {
        const char* entry;
        bool internal;
    };
    // Either flag is enough: a true one in the summary wins over a false one on the entry. Numbers
    // count as true unless zero, while the string "true" does not count.
    for (const Internal& i : {Internal{R"("is_internal":false,"summary":{"Internal":true})", true},
                              Internal{R"("is_internal":2)", true}, Internal{R"("is_internal":0)", false},
                              Internal{R"("summary":{"Internal":"true"})", false}}) {
        TempDir one;
        one.file("cache/conversation_metadata.json", std::string(R"({"conversations":{"x":{)") + i.entry + "}}}");
        EXPECT_EQ(H::read({{one.path(), "IDE"}})->meta.at("x").isInternal, i.internal) << i.entry;
    }
}

TEST(AntigravityHints, AnnotationTitles) {
    struct Case {
        const char* text;
        std::optional<std::string> title;
    };
    // The key may be followed by several spaces but not by a tab, and the value must open with a
    // quote. The first match wins wherever it stands, so "subtitle" matches too. A missing closing
    // quote lets the value run to the end of the text, a lone backslash at the end is dropped, and
    // surrounding whitespace is trimmed, so a blank value gives no title.
    const Case cases[] = {
        {"title: \"Fix \\\"quotes\\\"\\n\"", "Fix \"quotes\""},
        {"title:    \"spaced\"", "spaced"},
        {"title:\t\"tabbed\"", std::nullopt},
        {"title: unquoted", std::nullopt},
        {"title: \"", std::nullopt},
        {"title: \"  \"", std::nullopt},
        {"subtitle: \"sub\"\ntitle: \"main\"", "sub"},
        {"title: \"runs on\nacross lines", "runs on\nacross lines"},
        {"title: \"back\\\\slash\\", "back\\slash"},
        {"no key here", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(H::annotationTitleIn(c.text), c.title) << c.text;
    // A file that does not exist gives no title and raises no error.
    EXPECT_FALSE(H::annotationTitle("/nonexistent/x.pbtxt"));
}

TEST(AntigravityHints, BrainDocuments) {
    TempDir dir;
    dir.file("b.md", "b");
    dir.file("A.md", "a");
    // Differs from "A.md" in case, so on a case-sensitive file system it belongs to no document
    // and its summary goes unused.
    dir.file("a.md.metadata.json", R"({"summary":"lonely"})");
    dir.file("b.md.metadata.json", R"({"artifactType":"","summary":"  B  ","updatedAt":"not a date"})");
    setMtime(dir.path() + "/b.md", T0);
    const auto docs = H::brainDocs(dir.path());
    // Metadata files are read for their document but not listed themselves.
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].name, "A.md");
    EXPECT_FALSE(docs[0].summary);
    EXPECT_EQ(docs[1].name, "b.md");
    // An empty type is kept as an empty string, while the missing summary of the first document
    // stays unset.
    EXPECT_EQ(docs[1].type, "");
    EXPECT_EQ(docs[1].summary, "B");
    EXPECT_EQ(docs[1].updatedAt, T0) << "a bad date gives the document's own time";
    EXPECT_TRUE(H::brainDocs(dir.path() + "/missing").empty());

    // Ten bytes over the cap, enough to force the cut: the text keeps its beginning and ends in a
    // note saying so.
    dir.file("big.md", std::string(H::documentCap + 10, 'x'));
    const auto big = H::documentText(dir.path() + "/big.md");
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->starts_with(std::string(1000, 'x')));
    EXPECT_TRUE(big->ends_with("[document cut at 2 MiB]"));
    // These two bytes are not valid UTF-8, so the document has no text.
    EXPECT_FALSE(H::documentText(dir.file("bad.md", "\xFF\xFE")));
}

TEST(AntigravityProvider, TitlesFallBackThroughMetadataAndDocuments) {
    TempDir dir;
    const H::Root root{dir.path(), "IDE"};
    dir.folder("conversations");
    // Filled by hand instead of read from files, so each step of the fallback can be tested alone.
    H::Hints hints;
    hints.meta["m"].title = "Meta title";
    hints.meta["m"].preview = "Preview text";
    dir.file("brain/m/task.md", "t");
    dir.file("brain/m/task.md.metadata.json", R"({"summary":"Task summary"})");
    // The file m.pb does not exist, yet the hints are enough for a summary. The metadata title
    // beats the summary of task.md.
    EXPECT_EQ(AntigravityProvider::summary(dir.path() + "/conversations/m.pb", "m", root, hints)->title, "Meta title");
    const SessionSummary m = *AntigravityProvider::summary(dir.path() + "/conversations/m.pb", "m", root, hints);
    EXPECT_EQ(m.firstPrompt, "Preview text");

    // Nothing in the hints names "t", so the title has to come from its documents.
    dir.file("brain/t/a.md", "a");
    dir.file("brain/t/a.md.metadata.json", R"({"summary":"First doc"})");
    dir.file("brain/t/task.md", "t");
    EXPECT_EQ(AntigravityProvider::summary(dir.path() + "/conversations/t.pb", "t", root, hints)->title, "First doc")
        << "task.md without a summary leaves the first document's";

    // Nothing known at all: the fallback title, the file's own times and size.
    const std::string bare = dir.file("conversations/0123456789abcdef.pb", "12345");
    const SessionSummary none = *AntigravityProvider::summary(bare, "0123456789abcdef", root, {});
    // The source of the title is recorded, so a made-up title can be told from a real one.
    EXPECT_EQ(none.titleSource, TitleSource::fallback);
    EXPECT_EQ(none.sizeBytes, 5);
    EXPECT_TRUE(none.createdAt);
    // With no prompt, document or metadata to give a time, the file's own modification time is
    // used.
    EXPECT_EQ(none.updatedAt, FS::mtime(bare));

    // A store without a steps table reads as no store: no note, no events.
    { TrajectoryWriter w(dir.path() + "/conversations/broken.db", false); w.exec("CREATE TABLE x(y);"); }
    const SessionSummary broken = *AntigravityProvider::summary(dir.path() + "/conversations/broken.db", "broken", root, {});
    // A database of another shape is not marked as encrypted either, although nothing could be
    // read from it.
    EXPECT_FALSE(broken.extras.count("Storage"));
    EXPECT_FALSE(broken.extras.count("Steps"));
    EXPECT_EQ(broken.promptCount, 0);
}

}  // namespace antigravity_tests

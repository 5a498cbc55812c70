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

namespace cursor_agent_cli_scan_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

constexpr uint64_t kT0 = 1760000000000;  // ms

// A home with the tool's two folders, on a temporary root.
struct CLIHome {
    TempDir d;
    std::string home = std::filesystem::canonical(d.path()).string();
    std::string config = home + "/.cursor";
    std::string project = home + "/src/my-app.v2";

    CLIHome() { d.folder("src/my-app.v2"); }

    std::string projectsRoot() const { return config + "/projects"; }
    std::string log(const std::string& rel, const std::string& text) const {
        return d.file(".cursor/projects/" + encoded(project) + "/agent-transcripts/" + rel, text);
    }
    std::string storePath(const std::string& id, const std::string& hash) const {
        d.folder(".cursor/chats/" + hash + "/" + id);
        return config + "/chats/" + hash + "/" + id + "/store.db";
    }
    ScanOutput scan(const std::map<std::string, CachedSource>& cache, const std::set<std::string>& editor = {}) const {
        return CursorAgentCLI::scan(homeContext(home), config, cache, CursorAgentCLI::transcripts(projectsRoot()), editor, {});
    }
};

std::map<std::string, CachedSource> cacheOf(const ScanOutput& out) {
    std::map<std::string, CachedSource> m;
    for (const CachedSource& s : out.sources) m[s.key] = s;
    return m;
}

std::map<std::string, SessionSummary> byID(const ScanOutput& out) {
    std::map<std::string, SessionSummary> m;
    for (const SessionSummary& s : out.summaries()) m.emplace(s.nativeID(), s);
    return m;
}

// A store with two timed prompts and a reply.
void twoPrompts(CursorStoreWriter& w, const std::string& mode = "ask") {
    Pb root;
    root.msg(14, Pb().varint(2, kT0 + 60000).varint(1, 30000));
    root.msg(5, Pb().varint(1, 2500).varint(2, 1000000));
    for (int i = 0; i < 2; ++i)
        root.text(8, w.put(Pb().msg(1, Pb().text(1, w.put(Pb().text(1, "p" + std::to_string(i)).varint(25, kT0 + i * 60000)))
                                          .text(2, w.put(Pb().msg(1, Pb().text(1, "r")))))));
    w.metaWithRoot(w.put(root), R"("name":"Named chat","mode":")" + mode + R"(","lastUsedModel":"gpt-5")");
}

}  // namespace

TEST(CursorAgentCLIScan, JoinsLogsAndStoresIntoOneSessionEach) {
    CLIHome h;
    const std::string hash = Md5::hex(h.project);
    // Chat 1: a log and a store; the log's prompts take the store's times.
    const std::string log1 = h.log("c1.jsonl",
        R"({"role":"user","message":{"content":"first"}})" "\n" R"({"role":"assistant","message":{"content":"ok"}})" "\n"
        R"({"role":"user","message":{"content":"second"}})" "\n");
    const std::string store1 = h.storePath("c1", hash);
    {
        CursorStoreWriter w(store1);
        twoPrompts(w, "plan mode");
    }
    // Chat 2: a store only, in the project's hash folder: its folder comes from the hint.
    const std::string store2 = h.storePath("c2", hash);
    {
        CursorStoreWriter w(store2);
        twoPrompts(w, "default");
    }
    // Chat 3: a sub-agent's log; chat 4: meta only, never used; chat 5: started by an editor (ACP).
    h.log("c1/subagents/s1.txt", "user:\ngo\nassistant:\ndone\n");
    h.d.file(".cursor/chats/" + hash + "/c4/meta.json", R"({"hasConversation":false})");
    const std::string acp = h.config + "/acp-sessions/c5/store.db";
    h.d.folder(".cursor/acp-sessions/c5");
    {
        CursorStoreWriter w(acp);
        twoPrompts(w);
    }
    // Chat 6: shown by the editor already.
    h.log("c6.jsonl", R"({"role":"user","message":{"content":"x"}})");

    const ScanOutput out = h.scan({}, {"c6"});
    EXPECT_TRUE(out.errors.empty());
    const auto s = byID(out);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(cacheOf(out).count(log1), 1u);  // keyed by the log

    const SessionSummary& c1 = s.at("c1");
    EXPECT_EQ(c1.storage.path, store1);
    EXPECT_EQ(c1.storage.related, (std::vector<std::string>{log1, store1}));
    EXPECT_EQ(c1.storage.key, "cursor-cli");
    EXPECT_EQ(c1.source, "CLI");
    EXPECT_EQ(c1.cwd, h.project);
    EXPECT_EQ(c1.promptCount, 2);
    EXPECT_EQ(c1.title, "Named chat");
    EXPECT_EQ(c1.createdAt, kT0 / 1000.0);
    EXPECT_EQ(c1.extras.at("Mode"), "Plan Mode");
    EXPECT_EQ(c1.extras.at("Context"), "2k of 1M tokens");
    EXPECT_GT(c1.activeMs, 0);
    EXPECT_EQ(c1.sizeBytes, static_cast<int64_t>(std::filesystem::file_size(log1) + std::filesystem::file_size(store1)));
    EXPECT_EQ(CursorAgentCLI::resumeCommand(c1), "cd " + ShellQuote::quote(h.project) + " && cursor-agent --resume c1");

    const SessionSummary& c2 = s.at("c2");
    EXPECT_EQ(c2.cwd, h.project);
    EXPECT_FALSE(c2.extras.contains("Mode"));
    EXPECT_EQ(cacheOf(out).at(store2).fingerprint.substr(0, 2), "-#");

    const SessionSummary& s1 = s.at("s1");
    EXPECT_EQ(s1.parentID, "c1");
    EXPECT_EQ(s1.source, "Subagent");
    EXPECT_TRUE(s1.isProgrammatic);
    EXPECT_EQ(s1.extras.at("Subagent"), "subagent");
    EXPECT_EQ(s1.cwd, h.project);
    EXPECT_FALSE(CursorAgentCLI::resumeCommand(s1));

    EXPECT_EQ(s.at("c5").source, "ACP");

    // Nothing changed: every source is reused and no file is parsed.
    const ScanOutput again = h.scan(cacheOf(out), {"c6"});
    EXPECT_EQ(again.parsedCount, 0);
    EXPECT_EQ(again.reusedCount, 4);
    EXPECT_EQ(byID(again), s);

    // A store that changes under its log changes the chat's fingerprint.
    {
        SQLiteWriter w(store1);
        w.exec("INSERT INTO blobs VALUES ('extra', X'00')");
    }
    const ScanOutput third = h.scan(cacheOf(again), {"c6"});
    EXPECT_EQ(third.parsedCount, 1);
}

// A chat folder that last changed long ago has its listing kept between scans, so its files are
// looked for by it: a store log or metadata the folder gains or loses later still changes the stamp.
TEST(CursorAgentCLIScan, FilesASettledChatFolderGainsOrLosesAreSeen) {
    CLIHome h;
    const std::string hash = Md5::hex(h.project);
    {
        CursorStoreWriter w(h.storePath("c1", hash));
        twoPrompts(w);
    }
    const std::string folder = h.config + "/chats/" + hash + "/c1";
    auto settle = [&] {
        std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    };
    settle();
    ScanOutput out = h.scan({});
    ASSERT_EQ(out.summaries().size(), 1u);
    for (const std::string name : {"store.db-wal", "meta.json"}) {
        SCOPED_TRACE(name);
        out = h.scan(cacheOf(out));
        EXPECT_EQ(out.parsedCount, 0);
        h.d.file(".cursor/chats/" + hash + "/c1/" + name, name == "meta.json" ? "{}" : "");
        out = h.scan(cacheOf(out));
        EXPECT_EQ(out.parsedCount, 1) << "gained";
        settle();
        out = h.scan(cacheOf(out));
        EXPECT_EQ(out.parsedCount, 0);
        std::filesystem::remove(folder + "/" + name);
        settle();
        out = h.scan(cacheOf(out));
        EXPECT_EQ(out.parsedCount, 1) << "lost";
        ASSERT_EQ(out.summaries().size(), 1u);
    }
}

// An id with a folder under "chats" and one under "acp-sessions" is the latter's chat, whether a log
// found it or not; which folder stands is settled while the folders are examined in chunks on several
// threads, so many chats of both kinds are scanned, then rescanned.
TEST(CursorAgentCLIScan, AnIdsLastListedFolderStandsForItAmongMany) {
    CLIHome h;
    const std::string hash = Md5::hex(h.project);
    auto id = [](int i) { return "c" + std::to_string(i); };
    auto acpStore = [&](int i) { return h.config + "/acp-sessions/" + id(i) + "/store.db"; };
    // Chat i has a log when even, and a store under "chats" and, when a multiple of 3, under "acp-sessions".
    constexpr int kChats = 60;
    for (int i = 0; i < kChats; ++i) {
        if (i % 2 == 0) h.log(id(i) + ".jsonl", R"({"role":"user","message":{"content":"go"}})" "\n");
        {
            CursorStoreWriter w(h.storePath(id(i), hash));
            twoPrompts(w);
        }
        if (i % 3 != 0) continue;
        h.d.folder(".cursor/acp-sessions/" + id(i));
        CursorStoreWriter w(acpStore(i));
        twoPrompts(w);
    }
    const ScanOutput first = h.scan({});
    EXPECT_TRUE(first.errors.empty());
    const ScanOutput again = h.scan(cacheOf(first));
    EXPECT_EQ(again.parsedCount, 0);
    for (const ScanOutput* out : {&first, &again}) {
        const auto s = byID(*out);
        ASSERT_EQ(s.size(), size_t(kChats));
        for (int i = 0; i < kChats; ++i) {
            SCOPED_TRACE(id(i));
            const SessionSummary& chat = s.at(id(i));
            EXPECT_EQ(chat.source, i % 3 == 0 ? "ACP" : "CLI");
            EXPECT_EQ(chat.storage.path, i % 3 == 0 ? acpStore(i) : h.config + "/chats/" + hash + "/" + id(i) + "/store.db");
        }
    }
}

// A rescan examines the chats in chunks on several threads, each compared there with its cached
// source: a chat changed, gone or new anywhere among many is seen, of each kind (a log and a store, a
// store alone, a log alone), and only those are read.
TEST(CursorAgentCLIScan, RescanOfManyChatsSeesEachChangedGoneAndNewChat) {
    CLIHome h;
    const std::string hash = Md5::hex(h.project);
    const std::string prompt = R"({"role":"user","message":{"content":"go"}})" "\n";
    auto id = [](int i) { return "c" + std::to_string(i); };
    auto logOf = [&](int i) { return h.log(id(i) + ".jsonl", prompt); };
    // Chat i has a log and a store (i % 3 == 0), a store alone (1) or a log alone (2).
    auto make = [&](int i) {
        if (i % 3 != 1) logOf(i);
        if (i % 3 != 2) {
            CursorStoreWriter w(h.storePath(id(i), hash));
            twoPrompts(w);
        }
    };
    constexpr int kChats = 90;
    for (int i = 0; i < kChats; ++i) make(i);
    const ScanOutput first = h.scan({});
    ASSERT_EQ(first.summaries().size(), size_t(kChats));
    const auto before = byID(first);

    // Changed: chats 60, 61 and 62 (a log grown, a store written, a log grown).
    for (int i : {60, 62}) std::ofstream(logOf(i), std::ios::app) << prompt;
    {
        SQLiteWriter w(h.config + "/chats/" + hash + "/c61/store.db");
        w.exec("INSERT INTO blobs VALUES ('extra', X'00')");
    }
    // Gone: chats 75, 76 and 77, every file of each.
    std::filesystem::remove_all(h.config + "/chats/" + hash + "/c75");
    std::filesystem::remove(logOf(75));
    std::filesystem::remove_all(h.config + "/chats/" + hash + "/c76");
    std::filesystem::remove(logOf(77));
    // New: chats 90, 91 and 92.
    for (int i : {90, 91, 92}) make(i);

    const ScanOutput again = h.scan(cacheOf(first));
    EXPECT_TRUE(again.errors.empty());
    EXPECT_EQ(again.parsedCount, 6);
    EXPECT_EQ(again.reusedCount, kChats - 6);
    const auto after = byID(again);
    ASSERT_EQ(after.size(), size_t(kChats));
    for (int i = 0; i < kChats + 3; ++i) {
        SCOPED_TRACE(id(i));
        const bool gone = i >= 75 && i <= 77;
        ASSERT_EQ(after.count(id(i)), gone ? 0u : 1u);
        if (gone || i >= kChats) continue;
        const bool changed = i >= 60 && i <= 62;
        EXPECT_EQ(after.at(id(i)) == before.at(id(i)), !changed);
    }
    EXPECT_EQ(after.at("c60").promptCount, 2);  // the grown log's two prompts
    EXPECT_EQ(after.at("c62").promptCount, 2);
}

// A rescan keeps the stats of files the process's watches saw no change in: each kind of change to
// a chat is seen by the next rescan all the same, its folders' times set back after each change, so
// that only the change itself can tell.
TEST(CursorAgentCLIScan, EachChangeToAChatIsSeenByTheNextRescan) {
    const std::string prompt = R"({"role":"user","message":{"content":"go"}})" "\n";
    struct Case {
        const char* name;
        std::function<void(CLIHome&, const std::string& folder)> make;
        int parsed = 1;
        size_t sessions = 2;
    };
    const std::vector<Case> cases = {
        {"log grown", [&](CLIHome& h, const std::string&) { std::ofstream(h.log("c1.jsonl", prompt), std::ios::app) << prompt; }},
        {"store written in place", [](CLIHome&, const std::string& folder) {
             // Its journal kept in memory: no file comes or goes beside the store.
             SQLiteWriter w(folder + "/store.db");
             w.exec("PRAGMA journal_mode=MEMORY; INSERT INTO blobs VALUES ('extra', X'00')");
         }},
        {"store's log appears", [](CLIHome&, const std::string& folder) { std::ofstream(folder + "/store.db-wal") << "wal"; }},
        {"store's log grows", [](CLIHome&, const std::string& folder) { std::ofstream(folder + "/store.db-wal", std::ios::app) << "more"; }},
        {"metadata replaced by a rename", [](CLIHome&, const std::string& folder) {
             std::ofstream(folder + "/meta.json.tmp") << R"({"name":"Renamed"})";
             std::filesystem::rename(folder + "/meta.json.tmp", folder + "/meta.json");
         }},
        {"chat removed", [](CLIHome& h, const std::string& folder) {
             std::filesystem::remove_all(folder);
             std::filesystem::remove(h.log("c1.jsonl", ""));
         },
         0, 1},
        {"chat added", [&](CLIHome& h, const std::string&) {
             h.log("c2.jsonl", prompt);
             CursorStoreWriter w(h.storePath("c2", Md5::hex(h.project)));
             twoPrompts(w);
         },
         1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLIHome h;
        const std::string hash = Md5::hex(h.project);
        const std::string folder = h.config + "/chats/" + hash + "/c1";
        for (const std::string id : {"c0", "c1"}) {
            h.log(id + ".jsonl", prompt);
            CursorStoreWriter w(h.storePath(id, hash));
            twoPrompts(w);
        }
        std::ofstream(folder + "/meta.json") << R"({"name":"First"})";
        std::ofstream(folder + "/store.db-wal") << "wal";
        if (std::string(c.name) == "store's log appears") std::filesystem::remove(folder + "/store.db-wal");
        auto settle = [&] {
            const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
            for (const std::string& f : {folder, h.config + "/chats/" + hash, h.projectsRoot() + "/" + encoded(h.project) + "/agent-transcripts"})
                if (std::filesystem::exists(f)) std::filesystem::last_write_time(f, past);
        };
        settle();
        ScanOutput out = h.scan({});
        ASSERT_EQ(out.summaries().size(), 2u);
        out = h.scan(cacheOf(out));
        EXPECT_EQ(out.parsedCount, 0);
        const auto before = byID(out);
        c.make(h, folder);
        settle();
        out = h.scan(cacheOf(out));
        EXPECT_TRUE(out.errors.empty());
        EXPECT_EQ(out.parsedCount, c.parsed);
        EXPECT_EQ(out.summaries().size(), c.sessions);
        EXPECT_EQ(byID(out).at("c0"), before.at("c0"));
        out = h.scan(cacheOf(out));
        EXPECT_EQ(out.parsedCount, 0) << "seen once";
    }
}

// The tool renames a chat in the tick of the clock in which a scan read its store, twice: the store
// keeps its size and time, and the chat's stamp is the read's. A chat read so recently is read again,
// as often as that happens, and once more after its files settle.
TEST(CursorAgentCLIScan, AChatWrittenInTheTickOfItsReadIsReadAgain) {
    CLIHome h;
    const std::string store = h.storePath("c1", Md5::hex(h.project));
    {
        CursorStoreWriter w(store);
        w.sql().exec("PRAGMA journal_mode=MEMORY");
        twoPrompts(w);
    }
    struct stat read {};
    ::stat(store.c_str(), &read);
    std::optional<RecentWrites::Window> everyFileRecent(std::in_place, int64_t{86'400'000'000'000});
    ScanOutput out = h.scan({});
    ASSERT_EQ(out.summaries().size(), 1u);
    EXPECT_EQ(out.summaries()[0].title, "Named chat");
    for (const auto& [from, to] : {std::pair("Named", "Fixed"), std::pair("Fixed", "Fresh")}) {
        {
            SQLiteWriter w(store);
            w.exec(std::string("PRAGMA journal_mode=MEMORY; UPDATE meta SET value = replace(value, '") + ProtobufLite::hex(from) +
                   "', '" + ProtobufLite::hex(to) + "')");
        }
        const struct timespec same[2] = {read.st_atim, read.st_mtim};
        ::utimensat(AT_FDCWD, store.c_str(), same, 0);
        struct stat written {};
        ::stat(store.c_str(), &written);
        ASSERT_EQ(written.st_size, read.st_size);
        out = h.scan(cacheOf(out));
        EXPECT_EQ(out.parsedCount, 1);
        ASSERT_EQ(out.summaries().size(), 1u);
        EXPECT_EQ(out.summaries()[0].title, std::string(to) + " chat");
    }
    everyFileRecent.reset();
    out = h.scan(cacheOf(out));
    EXPECT_EQ(out.parsedCount, 1) << "read once settled";
    out = h.scan(cacheOf(out));
    EXPECT_EQ(out.parsedCount, 0);
}

TEST(CursorAgentCLISummary, OnlyThinkingIsNoSessionAndFullEventsReadWhatTheSummaryRead) {
    TempDir d;
    const std::string log = d.file("t.txt", "assistant:\n[Thinking] just thinking\n");
    EXPECT_FALSE(CursorAgentCLI::summary(CursorAgentCLI::Location{.id = "a", .transcript = log}, {}));

    const std::string withPrompt = d.file("p.jsonl", R"({"role":"user","message":{"content":"from the log"}})" "\n"
                                                     R"({"role":"assistant","message":{"content":"log reply"}})");
    const std::string store = d.folder("chats/h/b") + "/store.db";
    CursorStoreWriter w(store);
    twoPrompts(w);
    const auto s = CursorAgentCLI::summary(
        CursorAgentCLI::Location{.id = "b", .transcript = withPrompt, .storeDB = store}, {});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->promptCount, 1);
    EXPECT_EQ(s->firstPrompt, "from the log");
    // The transcript reads the log the card counted, its prompt timed from the store's first.
    const auto full = CursorAgentCLI::fullEvents(*s);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[0].text, "from the log");
    EXPECT_TRUE(full[0].at.has_value());
    EXPECT_EQ(CursorAgentCLI::transcript(*s).prompts().size(), size_t(s->promptCount));
    // A store without replies leaves the transcript to the log.
    CursorStoreWriter bare(d.folder("chats/h/c") + "/store.db");
    const std::string q = bare.put(Pb().text(1, "q"));
    const std::string entry = bare.put(Pb().msg(1, Pb().text(1, q)));
    bare.metaWithRoot(bare.put(Pb().text(8, entry)));
    const auto s2 = CursorAgentCLI::summary(
        CursorAgentCLI::Location{.id = "c", .transcript = withPrompt, .storeDB = d.path() + "/chats/h/c/store.db"}, {});
    ASSERT_TRUE(s2);
    EXPECT_EQ(CursorAgentCLI::fullEvents(*s2).back().text, "log reply");
    EXPECT_EQ(CursorAgentCLI::transcript(*s2).items.size(), 2u);
}

TEST(CursorAgentCLISummary, ResumeCommands) {
    auto session = [](const std::string& id, std::optional<std::string> cwd, std::optional<std::string> parent, bool cli = true) {
        StorageRef storage = StorageRef::file("/x/store.db");
        if (cli) storage.key = "cursor-cli";
        SessionSummary s(AgentID::cursor, id, storage);
        if (cwd) s.cwd = *cwd;
        s.parentID = parent;
        return s;
    };
    EXPECT_EQ(CursorAgentCLI::resumeCommand(session("abc123", std::nullopt, std::nullopt)), "cursor-agent --resume abc123");
    EXPECT_EQ(CursorAgentCLI::resumeCommand(session("a'b", "/my dir", std::nullopt)),
              "cd '/my dir' && cursor-agent --resume 'a'\"'\"'b'");
    EXPECT_FALSE(CursorAgentCLI::resumeCommand(session("-rf", std::nullopt, std::nullopt)));
    EXPECT_FALSE(CursorAgentCLI::resumeCommand(session("sub", std::nullopt, "parent")));
    EXPECT_FALSE(CursorAgentCLI::resumeCommand(session("composer", std::nullopt, std::nullopt, false)));
}

// The fixture home's command-line chats, in the tool's own layout: a chat with a JSON-lines log
// and a store, its sub-agent's plain-text log, a plain-text chat whose last line has no line
// break, a store-only chat, a chat never used, and one an editor started.
TEST(CursorAgentCLIScan, FixtureHomeChats) {
    TempDir d;
    const std::string home = std::filesystem::canonical(d.path()).string();
    copyHomeWithStores(std::string(TOVARIN_FIXTURES) + "/cursor/home/.cursor", home + "/.cursor");
    const ScanOutput out = CursorAgentCLI::scan(homeContext(home), home + "/.cursor", {},
                                                CursorAgentCLI::transcripts(home + "/.cursor/projects"), {}, {});
    EXPECT_TRUE(out.errors.empty());
    const auto s = byID(out);
    ASSERT_EQ(s.size(), 5u);

    const SessionSummary& both = s.at("7b1c2d3e-log-and-store");
    EXPECT_EQ(both.title, "Health check endpoint");
    EXPECT_EQ(both.promptCount, 2);
    EXPECT_EQ(both.toolCallCount, 3);
    EXPECT_EQ(both.cwd, "/home/ann/my-app");
    EXPECT_EQ(both.gitBranch, "feature/health");
    EXPECT_EQ(both.createdAt, 1764500000.0);
    EXPECT_EQ(both.extras.at("Context"), "48k of 200k tokens");
    const Transcript t = CursorAgentCLI::transcript(both);
    EXPECT_FALSE(t.items.empty());
    // The tabs read the log the card counted, though the store holds replies too.
    EXPECT_EQ(std::count_if(t.items.begin(), t.items.end(), [](const TranscriptItem& i) { return i.kind == TranscriptItem::Kind::toolCall; }),
              both.toolCallCount);
    EXPECT_EQ(CursorAgentCLI::artifacts(both).artifacts.size(), 1u) << "the log's StrReplace of src/router.ts";

    const SessionSummary& sub = s.at("9a8b7c6d-explore");
    EXPECT_EQ(sub.parentID, "7b1c2d3e-log-and-store");
    EXPECT_EQ(sub.source, "Subagent");
    EXPECT_EQ(sub.firstPrompt, "Find where the routes are registered");

    const SessionSummary& text = s.at("1f2e3d4c-text-log");
    EXPECT_EQ(text.promptCount, 2);
    EXPECT_EQ(text.lastPrompt, "Thanks");
    EXPECT_EQ(text.createdAt, 1764515400.0);  // the prompt's timestamp tag
    const ArtifactReport written = CursorAgentCLI::artifacts(text);
    ASSERT_EQ(written.artifacts.size(), 1u);
    EXPECT_EQ(written.artifacts[0].path, "about.html");  // no folder known to make it absolute

    const SessionSummary& store = s.at("c2a9e4b1-store-only");
    EXPECT_EQ(store.title, "Fix the typo in the header");  // "New Agent" is no name
    EXPECT_EQ(store.cwd, "/home/ann/web.site");
    EXPECT_EQ(store.promptCount, 1);
    EXPECT_EQ(store.toolErrorCount, 1);
    EXPECT_EQ(store.extras.at("Mode"), "Ask");
    const ArtifactReport edits = CursorAgentCLI::artifacts(store);
    ASSERT_EQ(edits.artifacts.size(), 1u);
    EXPECT_EQ(edits.artifacts[0].path, "/home/ann/web.site/index.html");
    EXPECT_EQ(edits.artifacts[0].edits, 1);
    EXPECT_EQ(edits.artifacts[0].linesAdded, 1);

    EXPECT_EQ(s.at("e5f6a7b8-acp").source, "ACP");
    EXPECT_EQ(s.at("e5f6a7b8-acp").extras.at("Mode"), "Plan");
}

// Through the reader: the tool's chats are scanned beside the editor's (none here), read, and a
// second scan with nothing changed reads nothing.
TEST(CursorProviderCLI, ScanTranscriptResumeAndRescan) {
    CLIHome h;
    const std::string log = h.log("c1.jsonl", R"({"role":"user","message":{"content":"hello"}})" "\n"
                                              R"({"role":"assistant","message":{"content":[{"type":"tool_use","id":"t","name":"Write","input":{"path":"/home/ann/notes/a.txt","contents":"x"}}]}})" "\n");
    const CursorProvider reader;
    const ProviderContext ctx = homeContext(h.home);
    const ScanOutput out = reader.scan(ctx, {});
    EXPECT_TRUE(out.errors.empty());
    const auto s = byID(out);
    ASSERT_EQ(s.size(), 1u);
    const SessionSummary& chat = s.at("c1");
    EXPECT_EQ(chat.cwd, h.project);
    EXPECT_EQ(reader.transcript(chat, ctx).prompts().size(), 1u);
    const ArtifactReport written = reader.artifacts(chat, ctx);
    ASSERT_EQ(written.artifacts.size(), 1u);
    EXPECT_EQ(written.artifacts[0].path, "/home/ann/notes/a.txt");
    EXPECT_EQ(reader.resumeCommand(chat), "cd " + ShellQuote::quote(h.project) + " && cursor-agent --resume c1");
    EXPECT_TRUE(reader.descriptor().capabilities.contains(AgentCapabilities::resume));
    const ScanOutput again = reader.scan(ctx, cacheOf(out));
    EXPECT_EQ(again.parsedCount, 0);
    EXPECT_EQ(byID(again), s);
}

}  // namespace cursor_agent_cli_scan_tests

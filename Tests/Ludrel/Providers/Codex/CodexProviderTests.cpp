#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Providers/Codex/CodexProvider.h"
#include "Ludrel/Providers/Codex/CodexReader.h"
#include "Ludrel/Providers/Codex/CodexResume.h"
#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/Zstd.h"
#include "Ludrel/TestSupport.h"
#include "Support/FolderState.h"
#include "Support/TreeCopy.h"

namespace codex_provider_tests {

using namespace ludrel;
namespace fs = std::filesystem;

namespace {

using ludrel::testing::copyTree;
using ludrel::testing::folderState;
using ludrel::testing::TempDir;

using ludrel::testing::ScopedEnv;

const std::string kCLIID = "0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";

// A copy of the fixture home, so that scans and writes never touch the checked-in files.
struct Home {
    TempDir dir;
    std::string home = dir.path() + "/home";
    std::string codex = home + "/.codex";
    Home() { copyTree(std::string(TOVARIN_FIXTURES) + "/codex/home", home); }
    ProviderContext ctx() const {
        ProviderContext c;
        c.home = home;
        c.now = 1.8e9;
        return c;
    }
};

std::map<std::string, SessionSummary> byID(const SessionList& list) {
    std::map<std::string, SessionSummary> m;
    for (const auto& s : list) m.emplace(s.id(), s);
    return m;
}

std::string bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(CodexProvider, ScansAFixtureHomeThroughTheIndex) {
    Home h;
    TempDir indexDir;
    CodexProvider reader;
    const auto before = folderState(h.home, {.contents = true});
    SessionIndex index(indexDir.path());
    auto result = index.scan(reader, h.ctx());
    EXPECT_EQ(folderState(h.home, {.contents = true}), before);  // no byte (nor time) of Codex's files changed

    auto s = byID(result.summaries);
    ASSERT_EQ(s.size(), 6u);
    // The compressed rollout there holds no zstd frame.
    ASSERT_EQ(result.stats.errors.size(), 1u);
    EXPECT_TRUE(result.stats.errors[0].starts_with("Couldn't read the Codex rollout "));
    EXPECT_TRUE(result.stats.errors[0].ends_with(".jsonl.zst: the data is corrupt."));

    const auto& cli = s.at("codex:" + kCLIID);
    EXPECT_EQ(cli.title, "Cart work");  // the thread index names it (its id written in capitals there)
    EXPECT_EQ(cli.titleSource, TitleSource::custom);
    EXPECT_EQ(cli.cwd, "/home/dev/shop");
    EXPECT_EQ(cli.gitBranch, "main");
    EXPECT_EQ(cli.source, "CLI");
    EXPECT_EQ(cli.promptCount, 2);
    EXPECT_EQ(cli.messageCount, 2);
    EXPECT_EQ(cli.firstPrompt, "Fix the login bug and add a cart total");
    EXPECT_EQ(cli.models, (std::map<std::string, int64_t>{{"gpt-5-codex", 3}}));
    // Cached input and reasoning stay apart from fresh input and output.
    EXPECT_EQ(cli.tokens, (TokenUsage{.input = 10000, .output = 1500, .cacheRead = 30000, .cacheWrite = 0, .reasoning = 520}));
    EXPECT_EQ(cli.requests, 3);
    EXPECT_EQ(cli.toolCallCount, 5);
    EXPECT_EQ(cli.toolErrorCount, 1);
    EXPECT_EQ(cli.webSearches, 1);
    EXPECT_EQ(cli.artifactCount, 3);
    EXPECT_EQ(cli.extras.at("Model"), "gpt-5-codex");
    EXPECT_EQ(cli.extras.at("Sandbox"), "workspace-write");
    EXPECT_EQ(cli.activeMs, 21000 + 8000);
    EXPECT_FALSE(cli.pendingToolCall);
    EXPECT_TRUE(cli.endedOnAssistant);
    EXPECT_NE(cli.searchText->find("fix the login bug"), std::string::npos);

    const auto& copy = s.at("codex:" + kCLIID + "@2025-09-14T10-00-00");
    EXPECT_EQ(copy.copyOf, kCLIID);
    EXPECT_EQ(copy.extras.at("Duplicate of"), kCLIID);
    EXPECT_EQ(copy.extras.at("Archived"), "yes");
    EXPECT_EQ(copy.title, "Cart work");

    const auto& fork = s.at("codex:0199a1b2-d000-7000-8000-00000000f0e1");
    EXPECT_EQ(fork.extras.at("Inherited records"), "8");
    EXPECT_EQ(fork.extras.at("Forked from"), kCLIID);
    EXPECT_EQ(fork.promptCount, 1);
    EXPECT_EQ(fork.tokens, (TokenUsage{.input = 1000, .output = 50, .cacheRead = 1000, .cacheWrite = 0, .reasoning = 10}));
    // The parent's model stays listed with its copied turns, its call the parent's.
    EXPECT_EQ(fork.models, (std::map<std::string, int64_t>{{"gpt-5", 1}, {"gpt-5-codex", 0}}));
    EXPECT_EQ(fork.extras.at("Sandbox"), "read-only");

    const auto& exec = s.at("codex:0199a1b2-e000-7000-8000-0000000e0ec1");
    EXPECT_EQ(exec.title, "CI triage");
    EXPECT_EQ(exec.source, "Exec");
    EXPECT_TRUE(exec.isProgrammatic);
    EXPECT_EQ(exec.extras.at("Model provider"), "azure");
    EXPECT_EQ(exec.toolErrorCount, 1);  // "Exit code: 2"
    EXPECT_EQ(exec.tokens.input, 800);  // the unfinished last line already counts
    EXPECT_EQ(exec.tokens.cacheRead, 100);

    const auto& ide = s.at("codex:0199a1b2-f000-7000-8000-0000000001de");
    EXPECT_EQ(ide.source, "VS Code");
    EXPECT_EQ(ide.title, "Rename the header component");
    EXPECT_EQ(ide.artifactCount, 2);

    const auto& bare = s.at("codex:5973b6c0-94b8-487b-a530-2aeb6098ae0e");
    EXPECT_EQ(bare.cwd, "/home/dev/old");
    EXPECT_EQ(bare.title, "List the files");

    // A second scan of unchanged files opens none of them.
    auto again = index.scan(reader, h.ctx());
    EXPECT_EQ(again.stats.parsed, 0);
    EXPECT_EQ(again.stats.reused, 6);
    EXPECT_EQ(byID(again.summaries), s);
}

TEST(CodexProvider, IncrementalScansEqualAFullOne) {
    Home full;
    TempDir fullIndex;
    CodexProvider reader;
    SessionIndex reference(fullIndex.path());
    const auto expected = byID(reference.scan(reader, full.ctx()).summaries);

    // The same home written in four steps, cut anywhere (inside lines included).
    Home grown;
    TempDir stepIndex;
    SessionIndex index(stepIndex.path());
    std::map<std::string, std::string> whole;
    for (const auto& entry : fs::recursive_directory_iterator(grown.codex + "/sessions"))
        if (entry.is_regular_file() && entry.path().extension() == ".jsonl") whole[entry.path()] = bytes(entry.path());
    for (const auto& entry : fs::recursive_directory_iterator(grown.codex + "/archived_sessions"))
        if (entry.is_regular_file()) whole[entry.path()] = bytes(entry.path());
    for (int step = 1; step <= 4; ++step) {
        for (const auto& [path, content] : whole) {
            const size_t n = content.size() * static_cast<size_t>(step) / 4 - (step < 4 ? 7 * static_cast<size_t>(step) : 0);
            const std::string current = bytes(path);
            std::ofstream f(path, std::ios::binary | std::ios::app);  // append only: the files grow as Codex writes
            if (step == 1) {
                f.close();
                fs::resize_file(path, 0);
                std::ofstream(path, std::ios::binary | std::ios::app) << content.substr(0, n);
            } else {
                f << content.substr(current.size(), n - current.size());
            }
        }
        auto r = index.scan(reader, grown.ctx());
        if (step > 1) {
            EXPECT_GT(r.stats.parsed, 0);
        }
    }
    auto got = byID(index.scan(reader, grown.ctx()).summaries);
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [id, s] : expected) {
        auto t = got.at(id);
        // Paths differ between the two copies; everything else must not.
        t.storage = s.storage;
        EXPECT_EQ(t.storage.path, s.storage.path);
        EXPECT_EQ(t.tokens, s.tokens) << id;
        EXPECT_EQ(t.promptCount, s.promptCount) << id;
        EXPECT_EQ(t.activity, s.activity) << id;
        EXPECT_EQ(t.usage, s.usage) << id;
        EXPECT_EQ(t.searchText, s.searchText) << id;
        EXPECT_EQ(t.title, s.title) << id;
        EXPECT_EQ(t.extras, s.extras) << id;
    }
}

TEST(CodexProvider, SearchRules) {
    TempDir dir;
    const std::string root = dir.path();
    auto touch = [](const std::string& p) {
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p) << "{}\n";
    };
    touch(root + "/sessions/2025/01/02/rollout-2025-01-02T10-00-00-abc.jsonl");
    touch(root + "/archived_sessions/rollout-2025-01-02T10-00-00-abc.jsonl");
    touch(root + "/sessions/a/b/c/d/rollout-deep4.jsonl");
    touch(root + "/sessions/a/b/c/d/e/rollout-x.jsonl");
    touch(root + "/archived_sessions/a/b/c/rollout-x.jsonl");
    touch(root + "/archived_sessions/a/b/rollout-y.jsonl");
    touch(root + "/sessions/.hidden/rollout-h.jsonl");
    touch(root + "/sessions/rollout-x.json");
    touch(root + "/sessions/x-rollout-y.jsonl");
    touch(root + "/sessions/rollout-x.jsonl.gz");
    touch(root + "/sessions/rollout-z1.jsonl.zst");
    touch(root + "/archived_sessions/rollout-z2.jsonl.zst");
    // One rollout under two names, compressed beside plain, or archived beside live: one file read.
    touch(root + "/sessions/2025/01/02/rollout-2025-01-02T10-00-00-abc.jsonl.zst");
    touch(root + "/archived_sessions/rollout-2025-01-02T10-00-00-abc.jsonl.zst");
    touch(root + "/archived_sessions/rollout-z1.jsonl");
    auto found = CodexProvider::rolloutFiles(root);
    // The live logs, then the archived ones, each part in the index's order.
    const auto archived = std::find_if(found.files.begin(), found.files.end(),
                                       [&](const std::string& f) { return f.starts_with(root + "/archived_sessions/"); });
    EXPECT_TRUE(std::is_sorted(found.files.begin(), archived));
    EXPECT_TRUE(std::is_sorted(archived, found.files.end()));
    EXPECT_TRUE(std::all_of(archived, found.files.end(), [&](const std::string& f) { return f.starts_with(root + "/archived_sessions/"); }));
    std::set<std::string> names;
    for (const auto& f : found.files) names.insert(f.substr(root.size()));
    EXPECT_EQ(names, (std::set<std::string>{"/sessions/2025/01/02/rollout-2025-01-02T10-00-00-abc.jsonl",
                                            "/sessions/a/b/c/d/rollout-deep4.jsonl", "/sessions/.hidden/rollout-h.jsonl",
                                            "/archived_sessions/a/b/rollout-y.jsonl", "/sessions/rollout-z1.jsonl.zst",
                                            "/archived_sessions/rollout-z2.jsonl.zst"}));

    ProviderContext ctx;
    ctx.home = root;
    ctx.env["CODEX_HOME"] = "  " + root + "/custom \n";
    EXPECT_EQ(CodexProvider::root(ctx), root + "/custom");
    ctx.overrides[AgentID::codex] = "/elsewhere/";
    EXPECT_EQ(CodexProvider::root(ctx), "/elsewhere/");
    EXPECT_EQ(CodexProvider::roots(ctx), (std::vector<std::string>{"/elsewhere"}));
    CodexProvider reader;
    EXPECT_EQ(reader.watchPaths(ctx), (std::vector<std::string>{"/elsewhere/sessions", "/elsewhere/archived_sessions"}));
    ctx.overrides[AgentID::codex] = root;
    auto inst = reader.detect(ctx);
    EXPECT_TRUE(inst.isInstalled);
    EXPECT_EQ(inst.dataPaths, (std::vector<std::string>{root + "/sessions", root + "/archived_sessions"}));
}

TEST(CodexProvider, CopiesKeepTheirIdentityWhenTheNewestGoes) {
    Home h;
    TempDir indexDir;
    CodexProvider reader;
    SessionIndex index(indexDir.path());
    index.scan(reader, h.ctx());
    // The newest copy is deleted: the older one takes the plain id back, so it can be resumed.
    fs::remove(h.codex + "/sessions/2025/09/15/rollout-2025-09-15T10-00-00-" + kCLIID + ".jsonl");
    auto s = byID(index.scan(reader, h.ctx()).summaries);
    ASSERT_TRUE(s.count("codex:" + kCLIID));
    EXPECT_FALSE(s.at("codex:" + kCLIID).copyOf);
    EXPECT_FALSE(s.at("codex:" + kCLIID).extras.count("Duplicate of"));
    EXPECT_TRUE(reader.resumeCommand(s.at("codex:" + kCLIID)));
}

TEST(CodexProvider, OlderCopiesTakeTheirOriginalIDBack) {
    auto copy = [](std::optional<std::string> copyOf, std::map<std::string, std::string> extras) {
        SessionSummary s(AgentID::codex, "019a2b@2025-09-14T10-00-00", StorageRef::file("/r.jsonl"));
        s.copyOf = std::move(copyOf);
        s.extras = std::move(extras);
        s.extras["Model"] = "gpt-5-codex";
        return s;
    };
    std::vector<CachedSource> sources;
    sources.emplace_back("/r.jsonl", "f",
                         std::vector<SessionSummary>{copy("019a2b", {{"Duplicate of", "019a2b"}}),
                                                     // as an index saved before copies had their own field keeps it
                                                     copy(std::nullopt, {{"Duplicate of", "019a2b"}})});
    CodexProvider::restoreOriginalIDs(sources);
    for (const SessionSummary& s : sources[0].summaries) {
        EXPECT_EQ(s.nativeID(), "019a2b");
        EXPECT_FALSE(s.copyOf);
        EXPECT_EQ(s.extras, (std::map<std::string, std::string>{{"Model", "gpt-5-codex"}}));
    }
}

TEST(CodexProvider, RolloutThatIsNoLongerAFileIsKeptWithASentence) {
    Home h;
    TempDir indexDir;
    CodexProvider reader;
    SessionIndex index(indexDir.path());
    const size_t first = index.scan(reader, h.ctx()).summaries.size();
    // Where the rollout was, a link to a folder: the log cannot be read, and its session stays as it
    // was, once, with a sentence naming the file.
    const std::string name = "rollout-2025-09-16T09-00-00-0199a1b2-f000-7000-8000-0000000001de.jsonl";
    const std::string p = h.codex + "/sessions/2025/09/16/" + name;
    fs::remove(p);
    fs::create_directory(h.dir.path() + "/folder");
    fs::create_symlink(h.dir.path() + "/folder", p);
    auto r = index.scan(reader, h.ctx());
    EXPECT_EQ(r.summaries.size(), first);
    EXPECT_EQ(std::count_if(r.stats.errors.begin(), r.stats.errors.end(),
                            [&](const std::string& e) { return e.find(name) != std::string::npos; }),
              1)
        << ::testing::PrintToString(r.stats.errors);
}

// A rollout Codex compressed is read like the others (in two frames here, its last line without a
// line break); one whose content grows past the cap, or is cut short, is reported, not counted.
TEST(CodexProvider, CompressedRolloutsAreReadLikeTheOthers) {
    const std::string id = "0197c2a0-4444-7000-8000-00000000dd04";
    const std::string plain = std::string(TOVARIN_FIXTURES) + "/codex/shapes/rollout-2025-07-02T11-00-00-" + id + ".jsonl";
    std::string bytes = ludrel::testing::readText(plain);
    bytes.pop_back();
    auto compress = [](std::string_view part) {
        std::string out(ZSTD_compressBound(part.size()), '\0');
        out.resize(ZSTD_compress(out.data(), out.size(), part.data(), part.size(), 3));
        return out;
    };
    TempDir dir;
    const std::string zst = dir.path() + "/rollout-2025-07-02T11-00-00-" + id + ".jsonl.zst";
    const std::string frames = compress(std::string_view(bytes).substr(0, 1000)) + compress(std::string_view(bytes).substr(1000));
    std::ofstream(zst, std::ios::binary) << frames;

    FileScanner::ParseOutcome read = parseRollout(zst, "fp", nullptr, false);
    FileScanner::ParseOutcome reference = parseRollout(plain, "fp", nullptr, false);
    ASSERT_TRUE(read.source && reference.source);
    ASSERT_EQ(read.source->summaries.size(), 1u);
    const SessionSummary& s = read.source->summaries.front();
    EXPECT_EQ(s.nativeID(), id);
    EXPECT_EQ(s.tokens, reference.source->summaries.front().tokens);
    EXPECT_EQ(s.usage, reference.source->summaries.front().usage);
    EXPECT_EQ(s.promptCount, reference.source->summaries.front().promptCount);
    EXPECT_FALSE(read.source->resume);
    // Its transcript too, read whole again each time.
    const auto plainShown = CodexReader::transcript(plain, std::nullopt).transcript.items.size();
    ASSERT_GT(plainShown, 0u);
    const ResumableJSONL::Read shown = CodexReader::transcript(zst, std::nullopt);
    EXPECT_EQ(shown.transcript.items.size(), plainShown);
    EXPECT_EQ(CodexReader::transcript(zst, shown.cursor).transcript.items.size(), plainShown);

    std::ofstream(zst, std::ios::binary) << frames.substr(0, frames.size() - 5);
    EXPECT_EQ(parseRollout(zst, "fp", nullptr, false).failure.value_or(""),
              "Couldn't read the Codex rollout " + PathDisplay::abbreviate(zst) + ": the data is corrupt.");
    std::ofstream(zst, std::ios::binary) << frames;
    try {
        JSONL::forEachCompressedLine(zst, static_cast<int64_t>(bytes.size()) - 1, [](std::string_view) { return true; });
        ADD_FAILURE() << "read past the cap";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), Zstd::errorOf(Zstd::Failure::tooLarge));
    }
}

// Every kind of child rollout Codex writes is listed with its own usage, its parent's left out,
// whether the parent's rollout is there or not: a spawned sub-agent with nothing copied, forks
// with their parent's header or without it, after a compaction (its inherited total written before
// its own first turn or after it began), starting their own turn at the fork, a spawned sub-agent
// that copied its parent's turns, children whose parent is missing, and a fork whose only records
// are the copied counts.
TEST(CodexProvider, EveryChildShapeIsListedWithItsOwnUsage) {
    TempDir dir;
    const std::string day = dir.path() + "/home/.codex/sessions/2025/07/02";
    fs::create_directories(day);
    const std::string shapes = std::string(TOVARIN_FIXTURES) + "/codex/shapes";
    for (const auto& entry : fs::directory_iterator(shapes)) fs::copy_file(entry.path(), day + "/" + entry.path().filename().string());
    const std::string parent = "0197c2a0-1111-7000-8000-00000000aa01";
    // The spawned sub-agent again, as a child of a thread whose rollout is gone, with calls of its own.
    const std::string spawned = "0197c2a0-5555-7000-8000-00000000ee05", orphan = "0197c2a0-5555-7000-8000-00000000ee15";
    std::string bytes = ludrel::testing::readText(shapes + "/rollout-2025-07-02T12-00-00-" + spawned + ".jsonl");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{spawned, orphan}, {parent, "0197c2a0-0000-7000-8000-000000000000"}, {"resp_s00", "resp_o00"}})
        for (size_t at; (at = bytes.find(from)) != std::string::npos;) bytes.replace(at, from.size(), to);
    std::ofstream(day + "/rollout-2025-07-02T12-30-00-" + orphan + ".jsonl") << bytes;
    // The fork with its parent's header copied, again with that parent gone.
    const std::string copiedHeader = "0197c2a0-3737-7000-8000-00000000cc37", headerOrphan = "0197c2a0-3838-7000-8000-00000000cc38";
    bytes = ludrel::testing::readText(shapes + "/rollout-2025-07-02T10-20-00-" + copiedHeader + ".jsonl");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{copiedHeader, headerOrphan}, {parent, "0197c2a0-0000-7000-8000-0000000000f1"}})
        for (size_t at; (at = bytes.find(from)) != std::string::npos;) bytes.replace(at, from.size(), to);
    std::ofstream(day + "/rollout-2025-07-02T10-25-00-" + headerOrphan + ".jsonl") << bytes;
    const std::string copiedOnly = "0197c2a0-aaaa-7000-8000-000000000a0a";
    std::ofstream(day + "/rollout-2025-07-02T17-00-00-" + copiedOnly + ".jsonl")
        << R"({"timestamp":"2025-07-02T17:00:00.000Z","type":"session_meta","payload":{"id":")" << copiedOnly
        << R"(","cwd":"/home/dev/fork","forked_from_id":")" << parent << R"("}})" "\n"
        << R"({"timestamp":"2025-07-02T17:00:00.002Z","type":"turn_context","payload":{"model":"gpt-5.5"}})" "\n"
        << R"({"timestamp":"2025-07-02T17:00:00.003Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":40000,"cached_input_tokens":30000,"output_tokens":1500,"reasoning_output_tokens":300,"total_tokens":41500}}}})" "\n";

    ProviderContext ctx;
    ctx.home = dir.path() + "/home";
    ctx.now = 1.8e9;
    const ScanOutput out = CodexProvider().scan(ctx, {});
    std::map<std::string, SessionSummary> listed;
    for (const auto& source : out.sources)
        for (const auto& s : source.summaries) listed.emplace(s.nativeID(), s);

    struct Child {
        std::string id;
        int64_t input, cacheRead, output, requests;
    };
    const std::vector<Child> children = {
        {parent, 20000, 70000, 2500, 2},
        {spawned, 2500, 4000, 350, 2},                                   // spawned, nothing copied
        {orphan, 2500, 4000, 350, 2},                                    // its parent missing
        {"0197c2a0-2222-7000-8000-00000000bb02", 4000, 12000, 900, 1},  // forked after a compaction
        {"0197c2a0-6666-7000-8000-00000000ff06", 4000, 12000, 900, 1},  // the same, on one instant
        {"0197c2a0-3333-7000-8000-00000000cc03", 2000, 6000, 400, 1},   // forked without the parent's header
        // The same within one second of its header: the two counts whose totals the parent holds
        // are the parent's, the one above them (a call of its own) the fork's.
        {"0197c2a0-3636-7000-8000-00000000cc36", 2500, 6000, 450, 1},
        {"0197c2a0-3434-7000-8000-00000000cc34", 23000, 76000, 2900, 3},  // no total the parent's
        {"0197c2a0-3535-7000-8000-00000000cc35", 22000, 76000, 2900, 3},  // its parent missing
        // With the parent's header copied and its own call within the second of the copy: the
        // copied counts are the parent's by their totals, not by their time.
        {copiedHeader, 3000, 6000, 500, 1},
        {headerOrphan, 23000, 76000, 3000, 3},  // its parent missing: no total tells a copy
        {"0197c2a0-7777-7000-8000-000000000707", 3000, 5000, 350, 3},   // its own turn starting at the fork
        {"0197c2a0-9999-7000-8000-000000000909", 2000, 1000, 200, 1},   // the parent's compaction copied
        {"0197c2a0-cccc-7000-8000-000000000c0c", 1000, 2000, 150, 1},   // spawned, the parent's turns copied
        {"0197c2a0-dddd-7000-8000-000000000d0d", 4000, 12000, 900, 1},  // the inherited total after its own turn began
        {copiedOnly, 0, 0, 0, 0},
    };
    for (const Child& c : children) {
        SCOPED_TRACE(c.id);
        auto it = listed.find(c.id);
        ASSERT_NE(it, listed.end());
        EXPECT_EQ(it->second.tokens.input, c.input);
        EXPECT_EQ(it->second.tokens.cacheRead, c.cacheRead);
        EXPECT_EQ(it->second.tokens.output, c.output);
        EXPECT_EQ(it->second.requests, c.requests);
        EXPECT_EQ(it->second.extras.count("Token counts"), c.requests == 0 ? 1u : 0u);
    }
    EXPECT_EQ(listed.at(orphan).parentID, "0197c2a0-0000-7000-8000-000000000000");
    EXPECT_EQ(listed.at(copiedOnly).extras.at("Token counts"),
              "Every token count in this file repeats its parent session's, which counts them.");
}

TEST(CodexProvider, ResumeCommands) {
    CodexProvider reader;
    SessionSummary s(AgentID::codex, "019a2b", StorageRef::file("/work/.codex-alt/sessions/2025/01/02/rollout-x.jsonl"));
    s.cwd = "/work/app";
    EXPECT_EQ(reader.resumeCommand(s), "cd /work/app && codex resume 019a2b");
    s.setAccount("1a2b3c4d");
    EXPECT_EQ(reader.resumeCommand(s), "cd /work/app && CODEX_HOME=/work/.codex-alt codex resume 019a2b");
    s.setAccount(std::nullopt);
    s.cwd = "/work/my app";
    EXPECT_EQ(reader.resumeCommand(s), "cd '/work/my app' && codex resume 019a2b");
    s.cwd.reset();
    EXPECT_EQ(reader.resumeCommand(s), "codex resume 019a2b");
    s.setNativeID("x'; rm -rf ~ $(id)");
    s.cwd = "/tmp/a'b;$(x)";
    EXPECT_EQ(reader.resumeCommand(s), "cd '/tmp/a'\"'\"'b;$(x)' && codex resume 'x'\"'\"'; rm -rf ~ $(id)'");
    s.copyOf = "x";
    EXPECT_FALSE(reader.resumeCommand(s));
    s.copyOf.reset();
    s.parentID = "p";
    EXPECT_FALSE(reader.resumeCommand(s));
}

TEST(CodexProvider, RenameAppendsOneLine) {
    Home h;
    TempDir indexDir;
    CodexProvider reader;
    SessionIndex index(indexDir.path());
    auto s = byID(index.scan(reader, h.ctx()).summaries);
    const auto& ide = s.at("codex:0199a1b2-f000-7000-8000-0000000001de");
    const auto& copy = s.at("codex:" + kCLIID + "@2025-09-14T10-00-00");

    auto fails = [&](const SessionSummary& x, const std::string& name, const char* sentence, ProviderError::Kind kind) {
        try {
            reader.rename(x, name, h.ctx());
            ADD_FAILURE() << "no error for " << name;
        } catch (const ProviderError& e) {
            EXPECT_EQ(std::string(e.what()), sentence);
            EXPECT_EQ(e.kind(), kind);
        }
    };
    const std::string indexFile = h.codex + "/session_index.jsonl";
    const std::string before = bytes(indexFile);
    fails(copy, "   ", "Name can't be empty.", ProviderError::Kind::failed);
    fails(copy, "New", "Rename the newest copy of this thread instead.", ProviderError::Kind::refused);
    EXPECT_EQ(bytes(indexFile), before);

    reader.rename(ide, "  Header \"rename\"/x  ", h.ctx());
    const std::string after = bytes(indexFile);
    ASSERT_EQ(after.substr(0, before.size()), before);
    const std::string added = after.substr(before.size());
    ASSERT_EQ(std::count(added.begin(), added.end(), '\n'), 1);
    auto rec = JSONText::parseObject(added);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->str("id"), "0199a1b2-f000-7000-8000-0000000001de");
    EXPECT_EQ(rec->str("thread_name"), "Header \"rename\"/x");
    auto ts = rec->str("updated_at");
    ASSERT_TRUE(ts);
    EXPECT_EQ(ts->size(), 24u);
    EXPECT_EQ(ts->back(), 'Z');
    EXPECT_NE(added.find("\"rename\\\"/x"), std::string::npos);  // "/" left unescaped

    auto renamed = byID(index.scan(reader, h.ctx()).summaries);
    EXPECT_EQ(renamed.at(ide.id()).title, "Header \"rename\"/x");

    // A missing thread index is created 0644 with the one line.
    fs::remove(indexFile);
    reader.rename(ide, "Again", h.ctx());
    struct stat st {};
    ASSERT_EQ(::stat(indexFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    const std::string created = bytes(indexFile);
    EXPECT_EQ(std::count(created.begin(), created.end(), '\n'), 1);

    // A thread index whose last line was left unfinished gets the record on a line of its own.
    std::ofstream(indexFile, std::ios::app) << "{\"id\":\"cut";
    reader.rename(ide, "Third", h.ctx());
    JSONL::ReadResult r;
    int lines = 0;
    r = JSONL::forEachLine(indexFile, 0, [&](std::string_view) { return ++lines > 0; });
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(CodexNameCache::shared().names(h.codex).at("0199a1b2-f000-7000-8000-0000000001de"), "Third");

    fs::remove_all(h.codex);
    SessionSummary gone = ide;
    fails(gone, "x", "Codex home not found.", ProviderError::Kind::notFound);
}

TEST(CodexProvider, DeleteMovesTheRolloutToTheTrash) {
    Home h;
    TempDir data;
    ScopedEnv xdg("XDG_DATA_HOME", data.path());
    CodexProvider reader;
    auto s = byID(reader.scan(h.ctx(), {}).summaries());
    const auto& exec = s.at("codex:0199a1b2-e000-7000-8000-0000000e0ec1");
    const std::string original = bytes(exec.storage.path);
    reader.delete_(exec, h.ctx());
    EXPECT_FALSE(fs::exists(exec.storage.path));
    const std::string trashed = data.path() + "/Trash/files/" + fs::path(exec.storage.path).filename().string();
    EXPECT_EQ(bytes(trashed), original);
    EXPECT_TRUE(fs::exists(data.path() + "/Trash/info/" + fs::path(exec.storage.path).filename().string() + ".trashinfo"));
    EXPECT_TRUE(fs::exists(h.codex + "/session_index.jsonl"));  // nothing else is touched
    try {
        reader.delete_(exec, h.ctx());
        ADD_FAILURE();
    } catch (const ProviderError& e) {
        EXPECT_EQ(std::string(e.what()), "Rollout file is already gone.");
        EXPECT_EQ(e.kind(), ProviderError::Kind::notFound);
    }
}

TEST(CodexProvider, LocalLimitsFromTheNewestRollouts) {
    Home h;
    CodexProvider reader;
    // The CLI session is the newest file; its last reading says 42 % of the five hours.
    const auto cli = h.codex + "/sessions/2025/09/15/rollout-2025-09-15T10-00-00-" + kCLIID + ".jsonl";
    for (const auto& entry : fs::recursive_directory_iterator(h.codex))
        if (entry.is_regular_file()) fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(48));
    fs::last_write_time(cli, fs::file_time_type::clock::now());
    ProviderContext ctx = h.ctx();
    auto windows = reader.localLimits(ctx);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].kind, "five_hour");
    EXPECT_EQ(windows[0].usedPercent, 42);
    EXPECT_EQ(windows[0].plan, "Pro");
    EXPECT_EQ(windows[1].kind, "seven_day");
    EXPECT_EQ(windows[1].usedPercent, 31);
    EXPECT_FALSE(windows[0].account);

    // 30 rollouts: only the 25 most recently modified are read (the oldest holds the only limits).
    TempDir many;
    for (int i = 0; i < 30; ++i) {
        const std::string p = many.path() + "/sessions/rollout-" + std::to_string(i) + ".jsonl";
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p) << (i == 0 ? R"({"timestamp":"2025-09-15T10:00:00Z","type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":9}}}})"
                                    : R"({"type":"event_msg","payload":{"type":"agent_message"}})")
                         << "\n";
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(60 - i));
    }
    EXPECT_TRUE(reader.localLimitsForRoot(ctx, many.path()).empty());
    fs::last_write_time(many.path() + "/sessions/rollout-0.jsonl", fs::file_time_type::clock::now());
    EXPECT_EQ(reader.localLimitsForRoot(ctx, many.path()).size(), 1u);
}

TEST(CodexProvider, AccountHomesAreTaggedAndNamedApart) {
    Home h;
    const std::string alt = h.home + "/.codex-work";
    fs::create_directories(alt + "/sessions/2025/09/20");
    fs::copy(h.codex + "/sessions/2025/09/16/rollout-2025-09-16T09-00-00-0199a1b2-f000-7000-8000-0000000001de.jsonl",
             alt + "/sessions/2025/09/20/rollout-2025-09-20T09-00-00-0199a1b2-f000-7000-8000-00000000a17e.jsonl");
    std::ofstream(alt + "/session_index.jsonl") << "{\"id\":\"0199a1b2-f000-7000-8000-0000000001de\",\"thread_name\":\"Work name\"}\n";
    ProviderContext ctx = h.ctx();
    ctx.roots[AgentID::codex] = {h.codex, alt};
    CodexProvider reader;
    auto out = reader.scan(ctx, {});
    std::map<std::string, SessionSummary> byPath;
    for (const auto& s : out.summaries()) byPath.emplace(s.storage.path, s);
    const auto& primary = byPath.at(h.codex + "/sessions/2025/09/16/rollout-2025-09-16T09-00-00-0199a1b2-f000-7000-8000-0000000001de.jsonl");
    const auto& work = byPath.at(alt + "/sessions/2025/09/20/rollout-2025-09-20T09-00-00-0199a1b2-f000-7000-8000-00000000a17e.jsonl");
    EXPECT_FALSE(primary.account());
    EXPECT_EQ(work.account(), AccountTag::of(alt, h.home));
    // The same thread under two accounts is two sessions, each named by its own home's index.
    EXPECT_EQ(primary.nativeID(), work.nativeID());
    EXPECT_FALSE(primary.extras.count("Duplicate of"));
    EXPECT_FALSE(work.extras.count("Duplicate of"));
    EXPECT_EQ(primary.title, "Rename the header component");
    EXPECT_EQ(work.title, "Work name");
    EXPECT_EQ(reader.resumeCommand(work), "cd /home/dev/site && CODEX_HOME=" + ShellQuote::quote(alt) + " codex resume " + work.nativeID());
}

}  // namespace codex_provider_tests

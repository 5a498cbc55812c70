// What a store or a side file that turns unreadable does to the sessions it feeds: each reader's
// sessions keep their titles and figures, are listed once, one sentence names the file, and nothing
// in the agent's folders changes. Every case runs over a copy of a fixture home through the session
// index, as the app scans.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Index/Unprivileged.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/FS.h"
#include "Support/FolderState.h"
#include "Support/HomeWithStores.h"
#include "Support/TreeCopy.h"

namespace hostile_store_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

namespace fs = std::filesystem;

void prepareInto(const std::string& fixture, const std::string& home) {
    copyHomeWithStores(std::string(TOVARIN_FIXTURES) + "/" + fixture + "/home", home);
}

// The fixture home prepared once for all the cases of this process.
const std::string& preparedFixture(const std::string& fixture) {
    static TempDir folder;
    static std::map<std::string, std::string> made;
    if (auto it = made.find(fixture); it != made.end()) return it->second;
    const std::string home = folder.path() + "/" + fixture;
    prepareInto(fixture, home);
    return made.emplace(fixture, home).first->second;
}

// A copy of a prepared fixture home and an index of its own.
struct FixtureHome {
    // `shared`: copied from this process's prepared copy. A case run in a child process that ends
    // without its teardown prepares its own in its own folder, which goes with it, where the shared
    // copy would be left behind.
    explicit FixtureHome(const std::string& fixture, bool shared = true) {
        if (shared) copyTree(preparedFixture(fixture), home);
        else prepareInto(fixture, home);
        // Times long past, so that any write shows.
        for (const auto& e : fs::recursive_directory_iterator(home)) {
            struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
            ::utimensat(AT_FDCWD, e.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
    TempDir temp;
    const std::string home = temp.path() + "/home";
    SessionIndex index{temp.path() + "/index"};
};

// What a session shows on its card and in the lists.
std::string figures(const SessionSummary& s) {
    std::ostringstream out;
    out << s.title << " | from " << s.createdAt.value_or(-1) << " to " << s.updatedAt.value_or(-1) << " | "
        << s.promptCount << " prompts, " << s.toolCallCount << " tools | tokens " << s.tokens.input << "/" << s.tokens.output
        << "/" << s.tokens.cacheRead << "/" << s.tokens.cacheWrite << " | " << (s.cwd ? std::string(*s.cwd) : "-");
    return out.str();
}

struct Scan {
    std::map<std::string, std::string> sessions;  // id: figures
    int listed = 0;
    std::vector<std::string> errors;
};

Scan scan(FixtureHome& h, AgentID agent) {
    const SessionIndex::ScanResult r = h.index.scan(*ProviderRegistry::provider(agent), homeContext(h.home));
    Scan out;
    for (const SessionSummary& s : r.summaries) {
        out.sessions[s.id()] = figures(s);
        ++out.listed;
    }
    out.errors = r.stats.errors;
    return out;
}

// Everything under the agent's folder but the file the test made hostile (a folder, in one form).
FolderState untouchedPart(const std::string& root, const std::string& hostile) {
    return folderState(root, {.skip = [&](const std::string& path) { return path == hostile; }});
}

// The hostile forms a file takes. `unprivileged` ones need permission bits to bind.
struct Form {
    const char* name;
    std::function<void(const std::string& path)> apply;
    bool unprivileged = false;
    // Whether the scan must name the path even where the change stamp it keeps did not change.
    bool alwaysSaid = false;
};

const std::vector<Form>& forms() {
    static const std::vector<Form> all = {
        {"a FIFO", [](const std::string& p) { fs::remove_all(p); ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"/dev/zero", [](const std::string& p) { fs::remove_all(p); fs::create_symlink("/dev/zero", p); }},
        {"a symlink loop", [](const std::string& p) { fs::remove_all(p); fs::create_symlink(fs::path(p).filename(), p); }},
        {"a folder", [](const std::string& p) { fs::remove_all(p); fs::create_directories(p + "/inner"); }},
        {"mode 000", [](const std::string& p) { ::chmod(p.c_str(), 0); }, true},
        {"truncated", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
        {"random bytes", [](const std::string& p) {
             std::mt19937 random(7);
             std::string bytes(std::max<uintmax_t>(fs::file_size(p), 4096), '\0');
             for (char& c : bytes) c = static_cast<char>(random());
             std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
         }},
        {"2 GB of zeros", [](const std::string& p) {
             fs::resize_file(p, 0);
             fs::resize_file(p, uintmax_t{2} << 30);  // sparse: the disk holds none of it
         }},
    };
    return all;
}

struct Case {
    const char* name;
    AgentID agent;
    const char* fixture;
    const char* file;  // under the home
    // Forms in which the file still reads as what it now is: a log cut short is the shorter log
    // (what lay past the cut is gone).
    std::vector<std::string> readsAsItIs = {};
    // Forms that keep the sessions as they were with nothing to say: an encrypted file's bytes
    // cannot be told from damaged ones.
    std::vector<std::string> unsaid = {};
};

const std::vector<std::string> kOpaque = {"truncated", "random bytes", "2 GB of zeros"};
const std::vector<std::string> kLineLog = {"truncated"};

// Scans the home, makes the file hostile, scans again and checks that nothing was lost, doubled,
// changed or (when `mustSay`) left unsaid.
Problems check(FixtureHome& h, const Case& c, const Form& form, bool mustSay) {
    Problems problems;
    const std::string path = h.home + "/" + c.file;
    const Scan before = scan(h, c.agent);
    if (before.sessions.empty()) return {"the home gave no session to begin with"};
    if (!fs::exists(fs::symlink_status(path))) return {"no " + path};
    const std::string agentFolder = h.home;
    const FolderState untouched = [&] {
        form.apply(path);
        return untouchedPart(agentFolder, path);
    }();
    const Scan after = scan(h, c.agent);
    if (after.listed != static_cast<int>(after.sessions.size()))
        problems.push_back("a session is listed " + std::to_string(after.listed) + " times for " +
                           std::to_string(after.sessions.size()) + " sessions");
    for (const auto& [id, shown] : before.sessions) {
        const auto it = after.sessions.find(id);
        if (it == after.sessions.end()) problems.push_back(id + " is gone");
        else if (it->second != shown) problems.push_back(id + " changed:\n  was " + shown + "\n  now " + it->second);
    }
    for (const auto& [id, shown] : after.sessions)
        if (!before.sessions.count(id)) problems.push_back("a new session " + id + ": " + shown);
    int naming = 0;
    for (const std::string& e : after.errors) naming += e.find(FS::displayPath(path)) != std::string::npos;
    // A store whose change stamp is its size and time is not opened again when only its mode
    // changed: the sessions stand as they were read, and there is nothing to say yet.
    const bool unopened = (form.unprivileged || !mustSay) && !form.alwaysSaid && naming == 0;
    if (naming != 1 && !unopened) problems.push_back(std::to_string(naming) + " sentences name the file:" + indentedLines(after.errors));
    if (untouchedPart(agentFolder, path) != untouched) problems.push_back("the scan changed the agent's folders");
    return problems;
}

// Mode 000 binds root only without its capabilities: as root those cases run in a child that
// gives them up (Unprivileged.h).
void run(const Case& c, const Form& form, bool mustSay) {
    if (!form.unprivileged) {
        FixtureHome h(c.fixture);
        for (const std::string& p : check(h, c, form, mustSay)) ADD_FAILURE() << p;
        return;
    }
    unprivileged([&]() -> Prepared {
        auto h = std::make_shared<FixtureHome>(c.fixture, false);
        return [&c, &form, h, mustSay]() -> Problems { return check(*h, c, form, mustSay); };
    });
}

// One case in one hostile form: a test of its own, so that each stays short where the scans are
// slow (the checked build of the core).
struct Trial {
    Case c;
    const Form* form;
    bool mustSay;
};

void PrintTo(const Trial& t, std::ostream* out) { *out << t.c.name << " as " << t.form->name; }

// "a Windsurf conversation store" as "a FIFO": "AWindsurfConversationStore_AsAFIFO".
std::string testName(std::string_view caseName, std::string_view formName) {
    std::string out;
    auto add = [&out](std::string_view words) {
        bool upper = true;
        for (const char ch : words) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                upper = true;
                continue;
            }
            out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
            upper = false;
        }
    };
    add(caseName);
    if (!formName.empty()) {
        out += "_As";
        add(formName);
    }
    return out;
}
std::string trialName(const ::testing::TestParamInfo<Trial>& info) { return testName(info.param.c.name, info.param.form->name); }

// Each case in every hostile form but those it reads as it is, saying a sentence for each.
std::vector<Trial> eachForm(const std::vector<Case>& cases) {
    std::vector<Trial> out;
    for (const Case& c : cases)
        for (const Form& form : forms()) {
            if (std::find(c.readsAsItIs.begin(), c.readsAsItIs.end(), form.name) != c.readsAsItIs.end()) continue;
            out.push_back({c, &form, std::find(c.unsaid.begin(), c.unsaid.end(), form.name) == c.unsaid.end()});
        }
    return out;
}

// The sessions' files that are one JSON document each, read whole.
const std::vector<Case>& documents() {
    static const std::vector<Case> all = {
        {"a Gemini chat", AgentID::gemini, "gemini-amp-augment",
         ".gemini/tmp/3a0d42e3219ce3edb08fce04045f6aece72357d603b8f8c4f5d7912009565bf8/chats/session-2025-09-18T09-00-cccc3333.json"},
        {"a Gemini saved chat", AgentID::gemini, "gemini-amp-augment", ".gemini/tmp/shop/checkpoint-before%20refactor.json"},
        {"an Amp thread", AgentID::amp, "gemini-amp-augment", ".local/share/amp/threads/T-5f2c9a10-1111-4222-8333-944445555666.json"},
        {"an Augment session", AgentID::augment, "gemini-amp-augment", ".augment/sessions/d1e2f3a4-0000-4000-8000-000000000009.json"},
        {"a Continue session", AgentID::continueDev, "json-folders", ".continue/sessions/5b1e0c2a-cli.json"},
        {"a Junie task chain", AgentID::junie, "droid-goose-junie",
         ".cache/JetBrains/IntelliJIdea2025.1/projects/shop.1a2b3c4d/matterhorn/.matterhorn/issues/chain-7c1d.json"},
    };
    return all;
}

class HostileForm : public ::testing::TestWithParam<Trial> {};

// A session file that is one JSON document and does not parse when first met (its agent midway
// through writing it) is not listed, and is said once: the next scans find it unchanged.
class UnparsedDocument : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(HostileForm, KeepsTheSessionsAsTheyWere) {
    const Trial& t = GetParam();
    run(t.c, *t.form, t.mustSay);
}

// Each reader's store or side file, in each hostile form.
INSTANTIATE_TEST_SUITE_P(
    UnreadableStore, HostileForm,
    ::testing::ValuesIn(eachForm({
        {"a Windsurf conversation store", AgentID::windsurf, "antigravity-windsurf", ".codeium/windsurf/cascade/w1.db"},
        {"a Windsurf conversation file", AgentID::windsurf, "antigravity-windsurf", ".codeium/windsurf/cascade/w3.pb", {}, kOpaque},
        {"an Antigravity conversation file", AgentID::antigravity, "antigravity-windsurf", ".gemini/antigravity/conversations/e1.pb",
         {}, kOpaque},
        {"an Antigravity conversation store", AgentID::antigravity, "antigravity-windsurf", ".gemini/antigravity/conversations/a1.db"},
        {"Antigravity's conversation metadata", AgentID::antigravity, "antigravity-windsurf",
         ".gemini/antigravity/cache/conversation_metadata.json"},
        {"an agy conversation store", AgentID::antigravity, "antigravity-windsurf", ".gemini/antigravity-cli/conversations/c1.db"},
        {"an OpenHands conversation's state", AgentID::openhands, "json-folders",
         ".openhands/conversations/5f3a1c2b9d8e4f7a8b6c5d4e3f2a1b0c/base_state.json"},
        {"an OpenHands conversation's events", AgentID::openhands, "json-folders",
         ".openhands/conversations/5f3a1c2b9d8e4f7a8b6c5d4e3f2a1b0c/events",
         // A file in the events folder's place is a conversation without events.
         {"a FIFO", "/dev/zero", "a folder", "truncated", "random bytes", "2 GB of zeros"}},
        {"a Cline CLI session's messages", AgentID::cline, "cline-family",
         ".cline/data/sessions/1764511000000/1764511000000.messages.json"},
        {"Copilot's session store", AgentID::copilot, "copilot", ".copilot/session-store.db"},
        {"a Cursor Agent transcript", AgentID::cursor, "cursor",
         ".cursor/projects/home-ann-my-app/agent-transcripts/7b1c2d3e-log-and-store/7b1c2d3e-log-and-store.jsonl", kLineLog},
        {"a Cursor Agent store", AgentID::cursor, "cursor", ".cursor/chats/5e2a9c7d1b3f4e6a8c0d2f4b6a8c0e1f/c2a9e4b1-store-only/store.db"},
        {"Warp's database", AgentID::warp, "kiro-warp-zed", ".local/state/warp-terminal/warp.sqlite"},
        {"Zed's database", AgentID::zed, "kiro-warp-zed", ".local/share/zed/threads/threads.db"},
        {"a Cline task's messages", AgentID::cline, "cline-family", ".cline/data/tasks/cli-task-77/ui_messages.json"},
        {"a Kilo task's messages", AgentID::kilo, "cline-family",
         ".config/Code/User/globalStorage/kilocode.kilo-code/tasks/kilo-task-aaaa/ui_messages.json"},
    })),
    trialName);

// A session fed by several files, one of which cannot be read: listed once, as it was, its tokens
// counted once. A file whose session another file shows needs no word.
INSTANTIATE_TEST_SUITE_P(
    OneOfSeveralFiles, HostileForm,
    ::testing::ValuesIn([] {
        const std::vector<Case> cases = {
            {"a Copilot CLI log", AgentID::copilot, "copilot", ".copilot/session-state/cli-1/events.jsonl"},
            {"a Copilot chat in VS Code", AgentID::copilot, "copilot",
             ".config/Code/User/workspaceStorage/5f1e/chatSessions/cli-1.json"},
            {"a Gemini chat", AgentID::gemini, "gemini-amp-augment",
             ".gemini/tmp/shop/chats/session-2025-09-20T10-00-aaaa1111.jsonl"},
            {"a Cursor Agent chat's store", AgentID::cursor, "cursor",
             ".cursor/chats/0d3f6a2c9b8e4f1a7c5d2e9b0a4c6f81/7b1c2d3e-log-and-store/store.db"},
            {"a Goose session log", AgentID::goose, "droid-goose-junie", ".local/share/goose/sessions/20250520_083000.jsonl"},
            {"Goose's database", AgentID::goose, "droid-goose-junie", ".local/share/goose/sessions/sessions.db"},
            {"a Kiro CLI session log", AgentID::kiro, "kiro-warp-zed", ".kiro/sessions/cli/a1.jsonl"},
            {"Kiro CLI's database", AgentID::kiro, "kiro-warp-zed", ".local/share/kiro-cli/data.sqlite3"},
            {"a Cline CLI manifest", AgentID::cline, "cline-family", ".cline/data/sessions/1764511000000/1764511000000.json"},
        };
        std::vector<Trial> out;
        for (const Case& c : cases)
            for (const Form& form : forms()) {
                const std::string name = form.name;
                if (name == "a FIFO" || name == "a symlink loop" || name == "mode 000" || name == "random bytes")
                    out.push_back({c, &form, false});
            }
        return out;
    }()),
    trialName);

// A session that spans a folder, the folder unlistable after a first scan: the session stays, once,
// with its figures, and one sentence names the folder.
const Form kUnlistableFolder = {"an unlistable folder", [](const std::string& p) { ::chmod(p.c_str(), 0); }, true, true};

INSTANTIATE_TEST_SUITE_P(
    UnlistableSessionFolder, HostileForm,
    ::testing::ValuesIn([] {
        const std::vector<Case> cases = {
            {"a Copilot CLI session", AgentID::copilot, "copilot", ".copilot/session-state/cli-1"},
            {"a Copilot JetBrains conversation", AgentID::copilot, "copilot", ".copilot/jb/jb-conv-1"},
            {"a Kimi session", AgentID::kimi, "kimi", ".kimi/sessions/4fafce67053eea06f159a78f7ef15755/s-ctx"},
            {"an OpenHands conversation", AgentID::openhands, "json-folders",
             ".openhands/conversations/5f3a1c2b9d8e4f7a8b6c5d4e3f2a1b0c"},
            {"a Junie session", AgentID::junie, "droid-goose-junie", ".junie/sessions/session-250601-0915-a1b2"},
            {"a Cline task", AgentID::cline, "cline-family", ".cline/data/tasks/cli-task-77"},
            {"a Cline CLI session", AgentID::cline, "cline-family", ".cline/data/sessions/1764511000000"},
            {"a Kiro IDE session", AgentID::kiro, "kiro-warp-zed", ".kiro/sessions/ws-3f2a/s1"},
            {"a Cursor Agent chat", AgentID::cursor, "cursor", ".cursor/chats/5e2a9c7d1b3f4e6a8c0d2f4b6a8c0e1f/c2a9e4b1-store-only"},
            {"a Cursor Agent transcript folder", AgentID::cursor, "cursor",
             ".cursor/projects/home-ann-my-app/agent-transcripts/7b1c2d3e-log-and-store"},
        };
        std::vector<Trial> out;
        for (const Case& c : cases) out.push_back({c, &kUnlistableFolder, true});
        return out;
    }()),
    trialName);

// The logs and session files of the readers that keep no store, in each hostile form: a folder, a
// FIFO, a loop or a file without permission where the log was keeps the session as it was, and so
// do bytes that are no longer text. A log cut short reads as the shorter log it now is; a JSON
// document cut short no longer reads, and keeps its session as it was.
INSTANTIATE_TEST_SUITE_P(
    UnreadableLog, HostileForm,
    ::testing::ValuesIn([] {
        std::vector<Case> cases = {
            {"a Junie session's events", AgentID::junie, "droid-goose-junie",
             ".junie/sessions/session-250601-0915-a1b2/events.jsonl", kLineLog},
            {"an Aider chat history", AgentID::aider, "aider", "code/cli-tool/.aider.chat.history.md", kLineLog},
            {"a Kimi session's wire log", AgentID::kimi, "kimi",
             ".kimi/sessions/4fafce67053eea06f159a78f7ef15755/s-legacy/wire.jsonl", kLineLog},
            {"a Kimi session's context", AgentID::kimi, "kimi", ".kimi/sessions/4fafce67053eea06f159a78f7ef15755/s-ctx/context.jsonl",
             kLineLog},
            // Empty beside its context, which is read while nothing stands in its place but an
            // empty file: once it holds bytes, it is the session's log, read as it is.
            {"a Kimi session's empty wire log beside its context", AgentID::kimi, "kimi",
             ".kimi/sessions/4fafce67053eea06f159a78f7ef15755/s-ctx/wire.jsonl", {"truncated", "random bytes", "2 GB of zeros"}},
            {"a Claude Code log", AgentID::claude, "claude",
             ".claude/projects/-home-dev-proj/2d7e3c1a-8b3f-4e5a-9c73-4bae5e6a7c03.jsonl", kLineLog},
            {"a Codex rollout", AgentID::codex, "codex",
             ".codex/sessions/2025/09/15/rollout-2025-09-15T11-00-00-0199a1b2-d000-7000-8000-00000000f0e1.jsonl", kLineLog},
            // Its archived copy is told apart by the two files' names: still so while this one cannot be read.
            {"a Codex rollout with an archived copy", AgentID::codex, "codex",
             ".codex/sessions/2025/09/15/rollout-2025-09-15T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b.jsonl", kLineLog},
            {"a Droid log", AgentID::droid, "droid-goose-junie",
             ".factory/sessions/-home-dev-rd-droid-text-ws-droid-text-demo/f166c6bf-fb01-4b60-977b-d0d33d8319ab.jsonl", kLineLog},
            {"a Pi log", AgentID::pi, "pi-qwen",
             ".pi/agent/sessions/--work-site--/2025-07-10T14-20-00-000Z_9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d.jsonl", kLineLog},
            {"a Qwen log", AgentID::qwen, "pi-qwen", ".qwen/projects/-work-api/chats/8d3e5f10-2a4b-4c6d-8e9f-0a1b2c3d4e5f.jsonl",
             kLineLog},
            {"a Copilot CLI log", AgentID::copilot, "copilot", ".copilot/session-state/flat-1.jsonl", kLineLog},
            {"a Copilot JetBrains conversation's partition", AgentID::copilot, "copilot",
             ".copilot/jb/jb-conv-1/partition-1.jsonl", kLineLog},
            {"a Kiro IDE session", AgentID::kiro, "kiro-warp-zed", ".kiro/sessions/ws-3f2a/s1/messages.jsonl", kLineLog},
        };
        cases.insert(cases.end(), documents().begin(), documents().end());
        return eachForm(cases);
    }()),
    trialName);

TEST_P(UnparsedDocument, IsSaidOnceAndNotListed) {
    const Case& c = GetParam();
    const auto fromFile = [&c](FixtureHome& h) {
        const std::string path = h.home + "/" + c.file;
        int listed = 0;
        const SessionIndex::ScanResult r = h.index.scan(*ProviderRegistry::provider(c.agent), homeContext(h.home));
        for (const SessionSummary& s : r.summaries) listed += s.storage.path == path;
        int naming = 0;
        for (const std::string& e : r.stats.errors) naming += e.find(FS::displayPath(path)) != std::string::npos;
        return std::make_pair(listed, naming);
    };
    FixtureHome whole(c.fixture);
    ASSERT_EQ(fromFile(whole), std::make_pair(1, 0)) << "the whole file gives its session";
    FixtureHome cut(c.fixture);
    const std::string path = cut.home + "/" + c.file;
    fs::resize_file(path, fs::file_size(path) / 2);
    EXPECT_EQ(fromFile(cut), std::make_pair(0, 1)) << "the first scan";
    EXPECT_EQ(fromFile(cut), std::make_pair(0, 0)) << "the next scan";
}

INSTANTIATE_TEST_SUITE_P(HostileStore, UnparsedDocument, ::testing::ValuesIn(documents()),
                         [](const ::testing::TestParamInfo<Case>& info) { return testName(info.param.name, ""); });

// An agent whose only store is a link loop, or lies in a folder that cannot be listed, is still
// found: its store is there, only unreadable, and its sessions stay with it.
TEST(HostileStore, AnAgentWhoseOnlyStoreCannotBeReadIsStillFound) {
    const Case cases[] = {
        {"Warp's database", AgentID::warp, "kiro-warp-zed", ".local/state/warp-terminal/warp.sqlite"},
        {"Zed's database", AgentID::zed, "kiro-warp-zed", ".local/share/zed/threads/threads.db"},
    };
    for (const Case& c : cases) {
        for (const char* how : {"a symlink loop", "a folder without permission"}) {
            SCOPED_TRACE(std::string(c.name) + " as " + how);
            unprivileged([&]() -> Prepared {
                auto h = std::make_shared<FixtureHome>(c.fixture, false);
                return [&c, how, h]() -> Problems {
                    const Scan before = scan(*h, c.agent);
                    if (before.sessions.empty()) return {"the home gave no session to begin with"};
                    const std::string path = h->home + "/" + c.file;
                    const std::string folder = fs::path(path).parent_path().string();
                    if (std::string(how) == "a symlink loop") {
                        fs::remove(path);
                        fs::create_symlink(fs::path(path).filename(), path);
                    } else {
                        ::chmod(folder.c_str(), 0);
                    }
                    const AgentInstallation found = ProviderRegistry::provider(c.agent)->detect(homeContext(h->home));
                    const Scan after = scan(*h, c.agent);
                    ::chmod(folder.c_str(), 0755);
                    Problems problems;
                    if (!found.isInstalled) problems.push_back("the agent is no longer found");
                    if (after.sessions != before.sessions) problems.push_back("the sessions changed");
                    return problems;
                };
            });
        }
    }
}

}  // namespace hostile_store_tests

// What a home can do to the readers: files and folders that cannot be read. Every case runs over a
// copy of an agent's real home (TOVARIN_REALFILES) through the session index, as the app scans.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/FS.h"
#include "RealFilesFolder.h"
#include "Ludrel/Index/Unprivileged.h"
#include "Support/FolderState.h"
#include "Support/TreeCopy.h"

namespace hostile_home_tests {

using namespace ludrel;
using ludrel::testing::copyTree;
using ludrel::testing::FolderState;
using ludrel::testing::folderState;
using ludrel::testing::homeContext;
using ludrel::testing::indentedLines;
using ludrel::testing::TempDir;
using ludrel::testing::Prepared;
using ludrel::testing::Problems;
using ludrel::testing::unprivileged;

namespace {

// A copy of a real run's home and an index of its own.
struct Home {
    explicit Home(const std::string& agentRun) {
        copyTree(std::string(TOVARIN_REALFILES) + "/" + agentRun + "/home", home);
    }
    TempDir temp;
    const std::string home = temp.path() + "/home";
    SessionIndex index{temp.path() + "/index"};
};

struct Scan {
    std::set<std::string> ids;
    std::vector<std::string> errors;
};

Scan scan(Home& h, AgentID agent) {
    const SessionIndex::ScanResult r = h.index.scan(*ProviderRegistry::provider(agent), homeContext(h.home));
    Scan out;
    for (const SessionSummary& s : r.summaries) out.ids.insert(s.id());
    out.errors = r.stats.errors;
    return out;
}

std::string firstEntry(const std::string& folder, const std::string& suffix) {
    for (const std::string& name : FS::children(folder))
        if (name.ends_with(suffix) && name != "sessions.json") return folder + "/" + name;
    return folder + "/(none)";
}

}  // namespace

// A session file or folder that cannot be read keeps its sessions as the last scan read them, and
// the scan says why; once readable again it is read as before.
TEST(HostileHome, UnreadableSessionsAreKeptWithASentence) {
    TOVARIN_NEEDS_REALFILES();
    struct Case {
        const char* name;
        AgentID agent;
        const char* run;
        std::function<std::string(const std::string& home)> target;
    };
    const Case cases[] = {
        {"Copilot's session-state folder", AgentID::copilot, "copilot/text",
         [](const std::string& home) { return home + "/.copilot/session-state"; }},
        {"one Copilot session's folder", AgentID::copilot, "copilot/text",
         [](const std::string& home) { return firstEntry(home + "/.copilot/session-state", ""); }},
        {"a Gemini chat file", AgentID::gemini, "gemini/text",
         [](const std::string& home) { return firstEntry(home + "/.gemini/tmp/gemini-text-demo/chats", ".jsonl"); }},
        {"a Continue session file", AgentID::continueDev, "continue/text",
         [](const std::string& home) { return firstEntry(home + "/.continue/sessions", ".json"); }},
        {"an Augment session file", AgentID::augment, "auggie/text",
         [](const std::string& home) { return firstEntry(home + "/.augment/sessions", ".json"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unprivileged([&]() -> Prepared {
            auto h = std::make_shared<Home>(c.run);
            return [&c, h]() -> Problems {
            Problems problems;
            const Scan before = scan(*h, c.agent);
            if (before.ids.empty()) return {"the home gave no session to begin with"};
            const std::string target = c.target(h->home);
            struct stat st {};
            if (::stat(target.c_str(), &st) != 0) return {"no " + target};
            ::chmod(target.c_str(), 0);
            const Scan locked = scan(*h, c.agent);
            ::chmod(target.c_str(), st.st_mode & 07777);
            if (locked.ids != before.ids) problems.push_back("the sessions changed while unreadable");
            bool said = false;
            for (const auto& e : locked.errors) said = said || e.find("kept as they were") != std::string::npos;
            if (!said) problems.push_back("no sentence says the sessions were kept:" + indentedLines(locked.errors));
            const Scan after = scan(*h, c.agent);
            if (after.ids != before.ids) problems.push_back("the sessions changed once readable again");
            return problems;
            };
        });
    }
}

namespace {

// The first file (in path order) under `folder` whose name ends with `suffix`.
std::string firstFileUnder(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename().string().ends_with(suffix) && e.path().filename() != "sessions.json")
            found.push_back(e.path().string());
    std::sort(found.begin(), found.end());
    return found.empty() ? folder + "/(none)" : found.front();
}

bool says(const std::vector<std::string>& errors, std::string_view words) {
    for (const auto& e : errors)
        if (e.find(words) != std::string::npos) return true;
    return false;
}

}  // namespace

// A FIFO where a session file was: the scan neither blocks on it nor drops the session in silence,
// and a first scan that meets it says it skipped it.
TEST(HostileHome, FIFOInPlaceOfASessionFileIsSaid) {
    TOVARIN_NEEDS_REALFILES();
    struct Case {
        AgentID agent;
        const char* run;
        const char* folder;  // under the home
        const char* suffix;
    };
    const Case cases[] = {
        {AgentID::claude, "claude/text", ".claude/projects", ".jsonl"},
        {AgentID::codex, "codex/text", ".codex/sessions", ".jsonl"},
        {AgentID::gemini, "gemini/text", ".gemini/tmp", ".jsonl"},
        {AgentID::qwen, "qwen/text", ".qwen/projects", ".jsonl"},
        {AgentID::copilot, "copilot/text", ".copilot/session-state", "events.jsonl"},
        {AgentID::droid, "droid/text", ".factory/sessions", ".jsonl"},
        {AgentID::pi, "pi/text", ".pi/agent/sessions", ".jsonl"},
        {AgentID::continueDev, "continue/text", ".continue/sessions", ".json"},
        {AgentID::augment, "auggie/text", ".augment/sessions", ".json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        Home h(c.run);
        const Scan before = scan(h, c.agent);
        ASSERT_FALSE(before.ids.empty());
        const std::string file = firstFileUnder(h.home + "/" + c.folder, c.suffix);
        ASSERT_EQ(::unlink(file.c_str()), 0) << file;
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);

        const Scan kept = scan(h, c.agent);
        EXPECT_EQ(kept.ids, before.ids);
        EXPECT_TRUE(says(kept.errors, "not a regular file")) << indentedLines(kept.errors);

        SessionIndex fresh(h.temp.path() + "/fresh");
        const SessionIndex::ScanResult first = fresh.scan(*ProviderRegistry::provider(c.agent), homeContext(h.home));
        EXPECT_TRUE(says(first.stats.errors, "not a regular file")) << indentedLines(first.stats.errors);
    }
}

// A symbolic link to a folder the reader walks anyway (to itself, or a second name of a sibling)
// adds no session.
TEST(HostileHome, LinkedFoldersAreReadOnce) {
    TOVARIN_NEEDS_REALFILES();
    struct Case {
        AgentID agent;
        const char* run;
        const char* folder;  // under the home: the link is made in it
        const char* target;  // what the link names, from the folder
    };
    const Case cases[] = {
        {AgentID::gemini, "gemini/text", ".gemini/tmp/gemini-text-demo/chats", "."},
        {AgentID::gemini, "gemini/text", ".gemini/tmp", "gemini-text-demo"},
        {AgentID::qwen, "qwen/text", ".qwen/projects", "-home-dev-rd-qwen-text-ws-qwen-text-demo"},
        {AgentID::copilot, "copilot/text", ".copilot/session-state", "f20dba21-6af9-4153-83a8-af9707e9ffce"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " -> " + c.target);
        Home h(c.run);
        const size_t before = h.index.scan(*ProviderRegistry::provider(c.agent), homeContext(h.home)).summaries.size();
        ASSERT_GT(before, 0u);
        const std::string link = h.home + "/" + c.folder + "/zz-linked";
        ASSERT_EQ(::symlink(c.target, link.c_str()), 0);
        SessionIndex fresh(h.temp.path() + "/fresh");
        EXPECT_EQ(fresh.scan(*ProviderRegistry::provider(c.agent), homeContext(h.home)).summaries.size(), before);
    }
}

// A whole data folder that cannot be read: the agent stays, its row says why, and its sessions are
// kept as the last scan read them, with the same sentence.
TEST(HostileHome, UnreadableDataFolderKeepsTheAgentAndItsSessions) {
    TOVARIN_NEEDS_REALFILES();
    struct Case {
        AgentID agent;
        const char* run;
        const char* folder;  // under the home
    };
    const Case cases[] = {
        {AgentID::opencode, "opencode/text", ".local/share/opencode"},
        {AgentID::kilo, "kilo/text", ".local/share/kilo"},
        {AgentID::cline, "cline/text", ".cline/data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        unprivileged([&]() -> Prepared {
            auto h = std::make_shared<Home>(c.run);
            return [&c, h]() -> Problems {
                Problems problems;
                const AgentProvider& reader = *ProviderRegistry::provider(c.agent);
                const Scan before = scan(*h, c.agent);
                if (before.ids.empty()) return {"the home gave no session to begin with"};
                const std::string folder = h->home + "/" + c.folder;
                ::chmod(folder.c_str(), 0);
                const AgentInstallation found = reader.detect(homeContext(h->home));
                const Scan locked = scan(*h, c.agent);
                ::chmod(folder.c_str(), 0755);
                if (!found.isInstalled) problems.push_back("the agent is no longer installed");
                if (!found.unreadable || found.unreadable->find("kept as they were") == std::string::npos)
                    problems.push_back("the agent's row says nothing: " + found.unreadable.value_or("(none)"));
                if (locked.ids != before.ids) problems.push_back("the sessions changed while unreadable");
                if (!says(locked.errors, "kept as they were"))
                    problems.push_back("no sentence says the sessions were kept:" + indentedLines(locked.errors));
                return problems;
            };
        });
    }
}

namespace {

bool isSQLiteStore(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    char head[16] = {};
    return in.read(head, sizeof head) && std::string_view(head, 15) == "SQLite format 3";
}

}  // namespace

// Every real home, made hostile: each SQLite store emptied beside its log, or its log left without
// its shared memory, and a FIFO in place of a session file. Every reader scans it, and the home is
// left exactly as it was (names, sizes and modification times).
TEST(HostileHome, ScanningAHostileHomeChangesNothingInIt) {
    TOVARIN_NEEDS_REALFILES();
    namespace fs = std::filesystem;
    std::vector<std::string> runs;
    for (const auto& agent : fs::directory_iterator(TOVARIN_REALFILES))
        if (agent.is_directory())
            for (const auto& run : fs::directory_iterator(agent.path()))
                if (fs::is_directory(run.path() / "home"))
                    runs.push_back(agent.path().filename().string() + "/" + run.path().filename().string());
    std::sort(runs.begin(), runs.end());
    ASSERT_FALSE(runs.empty());
    for (const std::string& run : runs) {
        for (const bool emptyStores : {true, false}) {
            SCOPED_TRACE(run + (emptyStores ? ": stores emptied beside their logs" : ": logs without shared memory"));
            Home h(run);
            std::vector<fs::path> stores, sessionFiles;
            for (const auto& e : fs::recursive_directory_iterator(h.home)) {
                if (!e.is_regular_file()) continue;
                const std::string name = e.path().filename().string();
                if (isSQLiteStore(e.path())) stores.push_back(e.path());
                else if (name.ends_with(".jsonl") || name.ends_with(".json")) sessionFiles.push_back(e.path());
            }
            for (const fs::path& store : stores) {
                const std::string path = store.string();
                if (emptyStores) {
                    if (!fs::exists(path + "-wal")) std::ofstream(path + "-wal") << std::string(32, 'w');
                    fs::resize_file(store, 0);
                } else {
                    fs::remove(path + "-shm");
                }
            }
            std::sort(sessionFiles.begin(), sessionFiles.end());
            if (!sessionFiles.empty()) {
                fs::remove(sessionFiles.front());
                ASSERT_EQ(::mkfifo(sessionFiles.front().c_str(), 0644), 0);
            }
            // Times long past, so that any write shows.
            for (const auto& e : fs::recursive_directory_iterator(h.home)) {
                struct timespec times[2] = {{1600000000, 123456789}, {1600000000, 123456789}};
                ::utimensat(AT_FDCWD, e.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
            const FolderState before = folderState(h.home);
            for (const auto& reader : ProviderRegistry::all()) h.index.scan(*reader, homeContext(h.home));
            const FolderState after = folderState(h.home);
            EXPECT_EQ(after, before);
            if (after != before)
                for (const auto& [path, stamp] : after)
                    if (auto it = before.find(path); it == before.end() || it->second != stamp) ADD_FAILURE() << "changed: " << path;
        }
    }
}

}  // namespace hostile_home_tests

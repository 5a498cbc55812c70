// The digest over sessions the agents' own programs wrote: every prompt and written file is found,
// every shell command is seen, and the listing the agents ran is no test run.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/Providers/RealFiles.h"
#include "Ludrel/Summary/DigestReport.h"

using namespace ludrel;

TEST(DigestRealFiles, PromptsFilesAndCommandsOfEachAgent) {
    TOVARIN_NEEDS_REALFILES();
    for (const char* agentName : {"claude", "codex", "gemini", "qwen", "opencode", "pi", "kilo", "cline", "continue",
                                  "copilot", "droid", "augment"}) {
        SCOPED_TRACE(agentName);
        const auto agent = agentIDFromRaw(agentName);
        ASSERT_TRUE(agent);
        const AgentProvider* reader = ProviderRegistry::provider(*agent);
        ASSERT_TRUE(reader);
        ludrel::testing::RealRun run(std::string_view(agentName) == "augment" ? "auggie" : agentName, "long");
        const auto scan = reader->scan(run.context(), {});
        std::vector<SessionSummary> sessions = scan.summaries();
        // Sessions the agent made on the side (titles, sub-agents) hold none of the person's prompts.
        std::erase_if(sessions, [](const SessionSummary& s) { return s.promptCount == 0; });
        std::sort(sessions.begin(), sessions.end(),
                  [](const SessionSummary& a, const SessionSummary& b) { return a.createdAt < b.createdAt; });
        std::vector<std::string> prompts, files, commands;
        for (const auto& s : sessions) {
            const auto line = nlohmann::json::parse(
                digestLine(s, reader->transcript(s, run.context()), reader->artifacts(s, run.context())));
            EXPECT_EQ(line.at("id"), s.id());
            for (const auto& p : line.at("prompts")) prompts.push_back(p);
            for (const auto& f : line.at("files")) files.push_back(f);
            for (const auto& c : line.at("commands")) commands.push_back(c);
            EXPECT_TRUE(line.at("digest").at("tests").is_null());
            EXPECT_NE(line.at("request").get<std::string>().find("Reply with only JSON"), std::string::npos);
        }
        std::vector<std::string> expectedPrompts;
        for (const auto& p : run.expected().at("user_prompts")) expectedPrompts.push_back(p);
        EXPECT_EQ(prompts, expectedPrompts);
        for (const auto& [name, content] : run.expected().at("files_written_by_agent").items())
            EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&name = name](const std::string& f) { return f.ends_with("/" + name); }))
                << name;
        // Every shell command the agent ran, in order; a list of them in one call reads as one line.
        std::vector<std::string> expectedCommands;
        for (const auto& c : run.expected().at("shell_commands")) {
            const auto& command = c.at("command");
            if (command.is_string()) {
                expectedCommands.push_back(command);
                continue;
            }
            std::string joined;
            for (const auto& part : command) joined += (joined.empty() ? "" : "; ") + part.get<std::string>();
            expectedCommands.push_back(joined);
        }
        EXPECT_EQ(commands, expectedCommands);
    }
}

// The links the app hands to the desktop: the agent's own scheme and the editors' folder links pass;
// web, file, script and other editor actions do not.
#include <gtest/gtest.h>

#include "Corvane/Store/AgentLink.h"
#include "Ludrel/Providers/Kit/EditorHosts.h"

namespace agent_link_tests {

using corvane::agentLinkAllowed;
using ludrel::AgentID;

TEST(AgentLink, EveryEditorFolderLinkTheReadersGiveOpens) {
    for (const ludrel::EditorHosts::Host& host : ludrel::EditorHosts::all()) {
        const std::optional<std::string> link = ludrel::EditorHosts::folderLink(host, "/home/me/my proj/ü");
        ASSERT_TRUE(link) << host.label;
        EXPECT_TRUE(agentLinkAllowed(*link, AgentID::roo)) << *link;
        EXPECT_TRUE(agentLinkAllowed(*link, AgentID::cline)) << *link;
    }
}

TEST(AgentLink, OwnSchemePassesAndEverythingElseIsRefused) {
    struct Case {
        const char* link;
        AgentID agent;
        bool allowed;
    };
    const Case cases[] = {
        {"kiro://kiro.kiroAgent/open?id=1", AgentID::kiro, true},
        {"vscode://file/home/me/p", AgentID::kilo, true},
        {"VSCode://file/home/me/p", AgentID::kilo, true},
        {"cursor://file/home/me/p", AgentID::roo, true},
        // An editor link that is not a folder: an extension's action or a relative path.
        {"vscode://vscode.git/clone?url=https://example.com/x", AgentID::roo, false},
        {"vscode://file", AgentID::roo, false},
        {"cursor://anysphere.cursor-retrieval/run", AgentID::cline, false},
        // Another program's scheme, or one the desktop would open as a page or a file.
        {"zed://file/home/me/p", AgentID::roo, false},
        {"https://example.com/", AgentID::roo, false},
        {"file:///etc/passwd", AgentID::cline, false},
        {"javascript:alert(1)", AgentID::kilo, false},
        {"data:text/html,hi", AgentID::roo, false},
        {"not a link", AgentID::roo, false},
        {"", AgentID::roo, false},
    };
    for (const Case& c : cases) EXPECT_EQ(agentLinkAllowed(c.link, c.agent), c.allowed) << c.link;
}

}  // namespace agent_link_tests

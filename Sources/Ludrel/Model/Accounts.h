#pragma once
// The logins of agents that can run with several configuration folders (Claude Code, Codex): one
// folder with what is known of who is signed in to it, the eight-digit tag derived from the folder's
// path, and the labelling of scanned sessions with the account whose folder holds them.
//
// The account identifier is the agent's raw value for the primary folder ("claude"), and the raw
// value, "~" and the tag for every other folder ("claude~1a2b3c4d"); `AccountTag::id` (declared with
// the limit windows, which key their state by it) builds it.
//
// Everything here is computation on values: no file is read and nothing is cached.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/Limits.h"
#include "Ludrel/Util/Coding.h"

namespace ludrel {

struct CachedSource;

struct AgentAccount {
    // What a vendor's answer or an agent's files tell about who is signed in to a folder.
    struct Login {
        std::optional<std::string> email;
        std::optional<std::string> organization;
        std::optional<std::string> plan;
        std::optional<std::string> accountUUID;

        bool operator==(const Login&) const = default;
        void fields(Archive& ar);
    };

    AgentID agent = AgentID::claude;
    // The folder, normalised by AccountRoots::standard.
    std::string root;
    // The folder the agent's reader uses with the current settings and environment.
    bool isPrimary = false;
    std::optional<std::string> email;
    std::optional<std::string> organization;
    // "Pro", "Max 20x", "Team", "Enterprise", "API key", ...
    std::optional<std::string> plan;
    std::optional<std::string> accountUUID;
    bool signedIn = false;

    // AccountTag::id(agent, tag()).
    std::string id() const;
    // None for the primary folder, else AccountTag::of(root).
    std::optional<std::string> tag() const;
    // The root with the home folder written as "~".
    std::string folder() const;
    // A copy that takes all four login fields (absent ones included); unchanged without a login.
    AgentAccount applying(const std::optional<Login>& login) const;

    bool operator==(const AgentAccount&) const = default;
    // "agent", "root", "isPrimary", "signedIn" required; the four login fields optional.
    void fields(Archive& ar);
};

namespace AccountTag {
// Eight lowercase hexadecimal digits: FNV-1a 64 over the UTF-8 bytes of the root normalised with
// the user's home folder, high half XOR low half. "abc" gives e25ef552.
std::string of(std::string_view root);
// The same with the home folder given (tests, and callers that carry a context's home).
std::string of(std::string_view root, std::string_view home);
// The agent and the tag of an identifier: "claude" -> (claude, none), "codex~ab12cd34" -> (codex,
// "ab12cd34"), "claude~a~b" -> (claude, "a~b"). None when the first piece names no agent.
std::optional<std::pair<AgentID, std::optional<std::string>>> split(std::string_view id);
}  // namespace AccountTag

namespace AccountRoots {
// "~" and "~/..." with the home folder put in, then final "/" removed while more than one character
// is left. Nothing else: links, ".." and inner "//" stay.
std::string standard(std::string_view path, std::string_view home);
// The longest root that equals the path or holds it (path begins with root + "/"); the first of
// equally long ones. None when no root holds it. Nothing is normalised here.
std::optional<std::string> root(std::string_view path, const std::vector<std::string>& roots);
// Sets the account of every summary of every source to the tag of the root that holds the source's
// key (none under the primary root or no root). With the primary root alone, clears every account.
// Returns the number of sources changed; sources without summaries are never changed.
int64_t tag(std::vector<CachedSource>& sources, const std::vector<std::string>& roots, std::string_view primary);
}  // namespace AccountRoots

}  // namespace ludrel

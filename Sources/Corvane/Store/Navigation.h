#pragma once
// What the main window's sidebar selects, the tabs of the settings screen, and the sentence that
// tells why an agent's sessions cannot be deleted from the application.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Corvane/Store/CoreModel.h"

namespace corvane {

struct SidebarItem {
    enum class Kind { overview, usage, settings, agent };
    Kind kind = Kind::overview;
    // Meaningful for `agent` only.
    ludrel::AgentID agentID = ludrel::AgentID::claude;

    static SidebarItem overview() { return {Kind::overview}; }
    static SidebarItem usage() { return {Kind::usage}; }
    static SidebarItem settings() { return {Kind::settings}; }
    static SidebarItem agent(ludrel::AgentID a) { return {Kind::agent, a}; }

    bool isAgent() const { return kind == Kind::agent; }
    std::optional<ludrel::AgentID> agentValue() const {
        return kind == Kind::agent ? std::optional(agentID) : std::nullopt;
    }

    bool operator==(const SidebarItem& o) const { return kind == o.kind && (kind != Kind::agent || agentID == o.agentID); }
};

enum class SettingsTab { general = 0, agents = 1, limits = 2, pricing = 3, about = 4 };
std::optional<SettingsTab> settingsTabFromRaw(int raw);

namespace DeleteSupport {
// Why the agent's sessions cannot be deleted here, worded by how it stores them (none: no session
// at hand).
std::string reason(ludrel::AgentID agent, std::optional<ludrel::StorageRef::Kind> storage);
}  // namespace DeleteSupport

}  // namespace corvane

template <>
struct std::hash<corvane::SidebarItem> {
    std::size_t operator()(const corvane::SidebarItem& item) const noexcept {
        std::size_t h = std::hash<int>{}(int(item.kind));
        if (item.isAgent()) h = h * 31 + std::hash<std::string_view>{}(ludrel::rawValue(item.agentID));
        return h;
    }
};

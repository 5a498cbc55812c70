#include "Ludrel/Model/AgentID.h"

#include <ostream>

namespace ludrel {

namespace {

constexpr std::array<std::string_view, agentCount> kTexts = {
    "claude", "codex", "gemini", "qwen", "copilot", "cursor", "opencode", "crush", "aider",
    "goose", "amp", "droid", "kimi", "cline", "roo", "kilo", "continue", "pi",
    "kiro", "zed", "warp", "junie", "augment", "openhands", "windsurf", "antigravity",
};

constexpr std::array<AgentID, agentCount> makeAll() {
    std::array<AgentID, agentCount> all{};
    for (std::size_t i = 0; i < agentCount; ++i) all[i] = static_cast<AgentID>(i);
    return all;
}
constexpr std::array<AgentID, agentCount> kAll = makeAll();

bool asciiEqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string_view rawValue(AgentID id) {
    auto i = static_cast<std::size_t>(id);
    return i < agentCount ? kTexts[i] : std::string_view{};
}

std::optional<AgentID> agentIDFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < agentCount; ++i)
        if (kTexts[i] == raw) return static_cast<AgentID>(i);
    return std::nullopt;
}

const std::array<AgentID, agentCount>& allAgentIDs() { return kAll; }

std::ostream& operator<<(std::ostream& os, AgentID id) { return os << rawValue(id); }

bool isWebURL(std::string_view text) {
    auto sep = text.find("://");
    if (sep == std::string_view::npos) return false;
    auto scheme = text.substr(0, sep);
    if (!asciiEqualsIgnoringCase(scheme, "http") && !asciiEqualsIgnoringCase(scheme, "https")) return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return false;  // no spaces or control characters anywhere
    auto rest = text.substr(sep + 3);
    auto hostEnd = rest.find_first_of("/?#");
    auto authority = rest.substr(0, hostEnd);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    auto host = authority;
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        return true;
    }
    if (auto colon = host.find(':'); colon != std::string_view::npos) {
        auto port = host.substr(colon + 1);
        for (char c : port)
            if (c < '0' || c > '9') return false;
        host = host.substr(0, colon);
    }
    return !host.empty();
}

AgentDescriptor::AgentDescriptor(AgentID id_, std::string name_, std::optional<std::string> shortName_,
                                 std::string vendor_, std::string tagline_, std::optional<std::string> homepage_,
                                 AgentCapabilities capabilities_)
    : id(id_),
      name(std::move(name_)),
      shortName(shortName_ ? std::move(*shortName_) : name),
      vendor(std::move(vendor_)),
      tagline(std::move(tagline_)),
      homepage(homepage_ && isWebURL(*homepage_) ? std::move(homepage_) : std::nullopt),
      capabilities(capabilities_) {}

}  // namespace ludrel

std::size_t std::hash<ludrel::AgentDescriptor>::operator()(const ludrel::AgentDescriptor& d) const noexcept {
    std::size_t h = std::hash<int>{}(static_cast<int>(d.id));
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    std::hash<std::string> hs;
    mix(hs(d.name));
    mix(hs(d.shortName));
    mix(hs(d.vendor));
    mix(hs(d.tagline));
    mix(d.homepage ? hs(*d.homepage) : 0x51ed270b27cb1d3fULL);
    mix(std::hash<std::int64_t>{}(d.capabilities.rawValue));
    return h;
}

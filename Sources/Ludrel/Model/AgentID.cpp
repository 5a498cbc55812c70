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

const std::vector<AgentDescriptor>& defaultDescriptors() {
    using C = AgentCapabilities;
    using A = AgentID;
    // Raw values spelled out: they are what the screens and the registry rely on.
    static const std::vector<AgentDescriptor> rows = {
        {A::claude, "Claude Code", "Claude", "Anthropic", "Anthropic's agentic coding CLI",
         "https://github.com/anthropics/claude-code", C(127)},
        {A::codex, "Codex", "Codex", "OpenAI", "OpenAI's coding agent", "https://github.com/openai/codex", C(127)},
        {A::gemini, "Gemini CLI", "Gemini", "Google", "Google's open-source terminal agent",
         "https://github.com/google-gemini/gemini-cli", C(125)},
        {A::qwen, "Qwen Code", "Qwen", "Alibaba Qwen", "Qwen's terminal coding agent",
         "https://github.com/QwenLM/qwen-code", C(127)},
        {A::copilot, "GitHub Copilot", "Copilot", "GitHub", "Copilot CLI, VS Code & JetBrains",
         "https://github.com/features/copilot", C(255)},
        {A::cursor, "Cursor", "Cursor", "Anysphere", "The AI code editor & Cursor Agent CLI", "https://cursor.com",
         C(121)},
        {A::opencode, "OpenCode", "OpenCode", "Anomaly", "The open-source coding agent", "https://opencode.ai",
         C(249)},
        {A::crush, "Crush", "Crush", "Charm", "Glamorous agentic coding for the terminal",
         "https://github.com/charmbracelet/crush", C(217)},
        {A::aider, "Aider", "Aider", "Aider AI", "AI pair programming in your terminal", "https://aider.chat",
         C(249)},
        {A::goose, "Goose", "Goose", "Block", "An open-source, extensible AI agent", "https://github.com/block/goose",
         C(249)},
        {A::amp, "Amp", "Amp", "Amp", "Frontier coding agent", "https://ampcode.com", C(121)},
        {A::droid, "Droid", "Droid", "Factory", "Factory's software development agent", "https://factory.ai",
         C(121)},
        {A::kimi, "Kimi Code", "Kimi", "Moonshot AI", "Moonshot's terminal coding agent",
         "https://github.com/MoonshotAI/kimi-cli", C(121)},
        {A::cline, "Cline", "Cline", "Cline", "Autonomous coding agent in your IDE", "https://cline.bot", C(249)},
        {A::roo, "Roo Code", "Roo", "Roo Code", "A whole dev team of AI agents in your editor", "https://roocode.com",
         C(249)},
        {A::kilo, "Kilo Code", "Kilo", "Kilo", "Open-source AI coding agent", "https://kilocode.ai", C(249)},
        {A::continueDev, "Continue", "Continue", "Continue", "Open-source AI code agent", "https://continue.dev",
         C(249)},
        {A::pi, "Pi", "Pi", "Pi", "Minimal terminal coding agent", "https://github.com/badlogic/pi-mono", C(249)},
        {A::kiro, "Kiro", "Kiro", "AWS", "Spec-driven agentic IDE & CLI", "https://kiro.dev", C(89)},
        {A::zed, "Zed Agent", "Zed", "Zed Industries", "Agentic editing in Zed", "https://zed.dev", C(376)},
        {A::warp, "Warp", "Warp", "Warp", "The agentic development environment", "https://www.warp.dev", C(232)},
        {A::junie, "Junie", "Junie", "JetBrains", "JetBrains' coding agent", "https://www.jetbrains.com/junie/",
         C(233)},
        {A::augment, "Auggie", "Auggie", "Augment Code", "Augment's agent CLI", "https://www.augmentcode.com",
         C(121)},
        {A::openhands, "OpenHands", "OpenHands", "All Hands AI", "Open platform for coding agents",
         "https://github.com/All-Hands-AI/OpenHands", C(249)},
        {A::windsurf, "Windsurf", "Windsurf", "Cognition", "Cascade agent in the Windsurf editor",
         "https://windsurf.com", C(328)},
        {A::antigravity, "Antigravity", "Antigravity", "Google", "Google's agent-first IDE & CLI",
         "https://antigravity.google", C(121)},
    };
    return rows;
}

const AgentDescriptor& defaultDescriptor(AgentID id) {
    const auto& rows = defaultDescriptors();
    auto i = static_cast<std::size_t>(id);
    return rows[i < rows.size() ? i : 0];
}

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

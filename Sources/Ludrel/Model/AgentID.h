#pragma once
// Which agent a piece of data belongs to, and the identity card each agent reader carries.
//
// An agent is written everywhere outside memory (index file names, session identifiers,
// settings, links, stored records) as its text, never as its position or case name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Util/Coding.h"

namespace ludrel {

// Declaration order is the order of the registry and of the app's agent lists.
enum class AgentID : std::uint8_t {
    claude,
    codex,
    gemini,
    qwen,
    copilot,
    cursor,
    opencode,
    crush,
    aider,
    goose,
    amp,
    droid,
    kimi,
    cline,
    roo,
    kilo,
    continueDev,  // text "continue" (a keyword in the original naming)
    pi,
    kiro,
    zed,
    warp,
    junie,
    augment,
    openhands,
    windsurf,
    antigravity,
};

inline constexpr std::size_t agentCount = 26;

// The agent's text, e.g. "claude"; `continueDev` gives "continue". It is also the agent's id
// (the identity by which lists of agents tell their items apart).
std::string_view rawValue(AgentID id);
// The agent whose text is exactly `raw` (case-sensitive, no trimming), or none.
std::optional<AgentID> agentIDFromRaw(std::string_view raw);
// All 26 agents in declaration order.
const std::array<AgentID, agentCount>& allAgentIDs();

// Prints the text (test output, logs).
std::ostream& operator<<(std::ostream& os, AgentID id);

// What a reader offers, as bits over a signed 64-bit raw value. Any raw value is kept unchanged.
struct AgentCapabilities {
    std::int64_t rawValue = 0;

    constexpr AgentCapabilities() = default;
    constexpr explicit AgentCapabilities(std::int64_t raw) : rawValue(raw) {}
    // The union of the listed members.
    constexpr AgentCapabilities(std::initializer_list<AgentCapabilities> members) {
        for (auto m : members) rawValue |= m.rawValue;
    }

    static const AgentCapabilities resume;        // 1: a command that resumes a session
    static const AgentCapabilities rename;        // 2
    static const AgentCapabilities delete_;       // 4 ("delete" is a C++ keyword)
    static const AgentCapabilities transcript;    // 8
    static const AgentCapabilities artifacts;     // 16: files written by a session
    static const AgentCapabilities tokens;        // 32
    static const AgentCapabilities liveStatus;    // 64
    static const AgentCapabilities recordedCost;  // 128: cost the agent itself recorded
    static const AgentCapabilities metadataOnly;  // 256: only metadata of sessions is readable
    static const AgentCapabilities standard;      // 121: resume, transcript, artifacts, tokens, liveStatus

    constexpr bool isEmpty() const { return rawValue == 0; }
    // Every bit of `other` is set here.
    constexpr bool contains(AgentCapabilities other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isSubset(AgentCapabilities of) const { return (rawValue & of.rawValue) == rawValue; }
    constexpr bool isSuperset(AgentCapabilities of) const { return of.isSubset(*this); }
    constexpr bool isDisjoint(AgentCapabilities with) const { return (rawValue & with.rawValue) == 0; }

    constexpr AgentCapabilities unionWith(AgentCapabilities o) const { return AgentCapabilities(rawValue | o.rawValue); }
    constexpr AgentCapabilities intersection(AgentCapabilities o) const { return AgentCapabilities(rawValue & o.rawValue); }
    constexpr AgentCapabilities symmetricDifference(AgentCapabilities o) const {
        return AgentCapabilities(rawValue ^ o.rawValue);
    }
    constexpr AgentCapabilities subtracting(AgentCapabilities o) const { return AgentCapabilities(rawValue & ~o.rawValue); }

    constexpr void insert(AgentCapabilities o) { rawValue |= o.rawValue; }
    constexpr void remove(AgentCapabilities o) { rawValue &= ~o.rawValue; }

    friend constexpr AgentCapabilities operator|(AgentCapabilities a, AgentCapabilities b) { return a.unionWith(b); }
    friend constexpr AgentCapabilities operator&(AgentCapabilities a, AgentCapabilities b) { return a.intersection(b); }
    friend constexpr AgentCapabilities operator^(AgentCapabilities a, AgentCapabilities b) {
        return a.symmetricDifference(b);
    }
    friend constexpr AgentCapabilities operator-(AgentCapabilities a, AgentCapabilities b) { return a.subtracting(b); }
    constexpr AgentCapabilities& operator|=(AgentCapabilities o) { insert(o); return *this; }
    constexpr AgentCapabilities& operator-=(AgentCapabilities o) { remove(o); return *this; }

    constexpr bool operator==(const AgentCapabilities&) const = default;
};

inline constexpr AgentCapabilities AgentCapabilities::resume{std::int64_t{1}};
inline constexpr AgentCapabilities AgentCapabilities::rename{std::int64_t{2}};
inline constexpr AgentCapabilities AgentCapabilities::delete_{std::int64_t{4}};
inline constexpr AgentCapabilities AgentCapabilities::transcript{std::int64_t{8}};
inline constexpr AgentCapabilities AgentCapabilities::artifacts{std::int64_t{16}};
inline constexpr AgentCapabilities AgentCapabilities::tokens{std::int64_t{32}};
inline constexpr AgentCapabilities AgentCapabilities::liveStatus{std::int64_t{64}};
inline constexpr AgentCapabilities AgentCapabilities::recordedCost{std::int64_t{128}};
inline constexpr AgentCapabilities AgentCapabilities::metadataOnly{std::int64_t{256}};
inline constexpr AgentCapabilities AgentCapabilities::standard{std::int64_t{121}};

// The identity card of an agent reader. A plain value: equal when all seven fields are equal.
struct AgentDescriptor {
    AgentID id = AgentID::claude;
    std::string name;
    std::string shortName;
    std::string vendor;
    std::string tagline;
    // Absent when the given text was absent or is not an http(s) URL with a host.
    std::optional<std::string> homepage;
    AgentCapabilities capabilities;

    AgentDescriptor() = default;
    // A missing short name means `name`.
    AgentDescriptor(AgentID id, std::string name, std::optional<std::string> shortName, std::string vendor,
                    std::string tagline, std::optional<std::string> homepage, AgentCapabilities capabilities);

    bool operator==(const AgentDescriptor&) const = default;
};

// The default descriptor of each agent, as its reader carries it.
const AgentDescriptor& defaultDescriptor(AgentID id);
// All 26 default descriptors in the order of AgentID.
const std::vector<AgentDescriptor>& defaultDescriptors();

// Whether `text` is an http or https URL with a host; the test a descriptor's home page must pass.
bool isWebURL(std::string_view text);

}  // namespace ludrel

LUDREL_CODED_ENUM(ludrel::AgentID, ::ludrel::rawValue, ::ludrel::agentIDFromRaw)

template <>
struct std::hash<ludrel::AgentCapabilities> {
    std::size_t operator()(const ludrel::AgentCapabilities& c) const noexcept {
        return std::hash<std::int64_t>{}(c.rawValue);
    }
};

template <>
struct std::hash<ludrel::AgentDescriptor> {
    std::size_t operator()(const ludrel::AgentDescriptor& d) const noexcept;
};

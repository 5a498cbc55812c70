/*
 * Holds the agent identifiers, their descriptors and the capability bits against a table of
 * expected values written out by hand. A row's position is also the numeric value of its
 * identifier, so one index ties together the list of identifiers, the descriptors and the table.
 * The remaining tests cover the text form used for storage, set arithmetic on capabilities, and
 * what constructing a descriptor fills in or drops.
 */
#include "Ludrel/Model/AgentID.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace agent_id_tests {

using namespace ludrel;

namespace {

// One expected agent, filled by position. Since nothing here is derived from the library, adding,
// moving or changing an agent there needs the same edit in the table below.
struct Row {
    const char* text;
    const char* name;
    const char* shortName;
    const char* vendor;
    std::int64_t caps;
};

// The identifiers in declaration order with the parts of their descriptors the screens rely on.
const Row kRows[] = {
    {"claude", "Claude Code", "Claude", "Anthropic", 127},
    {"codex", "Codex", "Codex", "OpenAI", 127},
    {"gemini", "Gemini CLI", "Gemini", "Google", 125},
    {"qwen", "Qwen Code", "Qwen", "Alibaba Qwen", 127},
    {"copilot", "GitHub Copilot", "Copilot", "GitHub", 255},
    {"cursor", "Cursor", "Cursor", "Anysphere", 121},
    {"opencode", "OpenCode", "OpenCode", "Anomaly", 249},
    {"crush", "Crush", "Crush", "Charm", 217},
    {"aider", "Aider", "Aider", "Aider AI", 249},
    {"goose", "Goose", "Goose", "Block", 249},
    {"amp", "Amp", "Amp", "Amp", 121},
    {"droid", "Droid", "Droid", "Factory", 121},
    {"kimi", "Kimi Code", "Kimi", "Moonshot AI", 121},
    {"cline", "Cline", "Cline", "Cline", 249},
    {"roo", "Roo Code", "Roo", "Roo Code", 249},
    {"kilo", "Kilo Code", "Kilo", "Kilo", 249},
    {"continue", "Continue", "Continue", "Continue", 249},
    {"pi", "Pi", "Pi", "Pi", 249},
    {"kiro", "Kiro", "Kiro", "AWS", 89},
    {"zed", "Zed Agent", "Zed", "Zed Industries", 120},
    {"warp", "Warp", "Warp", "Warp", 232},
    {"junie", "Junie", "Junie", "JetBrains", 233},
    {"augment", "Auggie", "Auggie", "Augment Code", 121},
    {"openhands", "OpenHands", "OpenHands", "All Hands AI", 249},
    {"windsurf", "Windsurf", "Windsurf", "Cognition", 344},
    {"antigravity", "Antigravity", "Antigravity", "Google", 121},
};

}  // namespace

TEST(AgentIDTests, TextsDescriptorsAndOrderMatchTheTable) {
    const auto& all = allAgentIDs();
    // The sizes are asserted before the loop because it indexes the table and the descriptors with
    // the same i; a mismatch would read past an end.
    ASSERT_EQ(all.size(), std::size(kRows));
    ASSERT_EQ(defaultDescriptors().size(), std::size(kRows));
    EXPECT_EQ(all.front(), AgentID::claude);
    EXPECT_EQ(all.back(), AgentID::antigravity);
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(kRows[i].text);
        AgentID agent = all[i];
        // The numeric value equals the position, so inserting an agent in the middle shifts all
        // the later ones. Storage uses the text and is not affected.
        EXPECT_EQ(static_cast<std::size_t>(agent), i);
        EXPECT_EQ(rawValue(agent), kRows[i].text);
        EXPECT_EQ(agentIDFromRaw(kRows[i].text), agent);

        const AgentDescriptor& d = defaultDescriptor(agent);
        // Compares addresses: the lookup hands out the element of the shared list itself, not a
        // copy.
        EXPECT_EQ(&d, &defaultDescriptors()[i]);
        EXPECT_EQ(d.id, agent);
        EXPECT_EQ(d.name, kRows[i].name);
        EXPECT_EQ(d.shortName, kRows[i].shortName);
        EXPECT_EQ(d.vendor, kRows[i].vendor);
        EXPECT_FALSE(d.tagline.empty());
        EXPECT_EQ(d.capabilities.rawValue, kRows[i].caps);
        ASSERT_TRUE(d.homepage.has_value()) << "every agent has a home page";
        EXPECT_TRUE(isWebURL(*d.homepage));
    }
    // The enumerator cannot be called continue, a C++ keyword, so its name and its text differ.
    EXPECT_EQ(rawValue(AgentID::continueDev), "continue");
}

TEST(AgentIDTests, OnlyExactTextsAreAgents) {
    // Matching is exact to the byte: case, surrounding space and a trailing newline all matter.
    // Neither an enumerator's name nor its position is accepted; 16 is the position of "continue".
    for (const char* text : {"Claude", "CLAUDE", " claude", "claude ", "continueDev", "", "claude\n", "16"})
        EXPECT_EQ(agentIDFromRaw(text), std::nullopt) << '"' << text << '"';
}

TEST(AgentIDTests, StoredAsItsTextAndStrictOnReading) {
    EXPECT_EQ(encodeRecord(AgentID::continueDev), Coded(std::string("continue")));
    EXPECT_EQ(decodeRecord<AgentID>(Coded(std::string("continue"))), AgentID::continueDev);
    EXPECT_THROW(decodeRecord<AgentID>(Coded(std::string("Claude"))), CodingError);
    EXPECT_THROW(decodeRecord<AgentID>(Coded(std::string("continueDev"))), CodingError);
    EXPECT_THROW(decodeRecord<AgentID>(Coded(std::int64_t{0})), CodingError);  // never its position

    // Inside a record, through both file forms.
    struct Holder {
        AgentID agent = AgentID::claude;
        std::optional<AgentID> other;
        std::vector<AgentID> list;
        // One function lists the fields for both encoding and decoding, so the two directions
        // cannot drift apart.
        void fields(Archive& ar) {
            ar("agent", agent);
            ar("other", other);
            ar("list", list);
        }
    };
    Holder h{AgentID::antigravity, AgentID::continueDev, {AgentID::zed, AgentID::pi}};
    std::string json = CodedJSON::toJSON(encodeRecord(h));
    // The keys come out in alphabetical order, not in the order of fields(): "list" precedes
    // "other".
    EXPECT_EQ(json, R"({"agent":"antigravity","list":["zed","pi"],"other":"continue"})");
    Holder back = decodeRecord<Holder>(Plist::fromBinary(Plist::toBinary(encodeRecord(h))));
    EXPECT_EQ(back.agent, h.agent);
    EXPECT_EQ(back.other, h.other);
    EXPECT_EQ(back.list, h.list);
}

TEST(AgentIDTests, CapabilitiesAreABitSet) {
    using C = AgentCapabilities;
    // 121 is 1 + 8 + 16 + 32 + 64; the bits for 2, 4 and 128 are left out.
    EXPECT_EQ(C::standard.rawValue, 121);
    EXPECT_EQ(C::standard, (C{C::resume, C::transcript, C::artifacts, C::tokens, C::liveStatus}));
    for (C not_in : {C::rename, C::delete_, C::recordedCost, C::metadataOnly})
        EXPECT_FALSE(C::standard.contains(not_in)) << not_in.rawValue;

    C caps{C::resume, C::delete_};
    EXPECT_EQ(caps.rawValue, 5);
    // Resume is 1 and delete_ is 4, so removing the latter from 5 leaves 1.
    caps.remove(C::delete_);
    EXPECT_EQ(caps.rawValue, 1);

    EXPECT_EQ((C::standard | C::recordedCost).rawValue, 249);
    EXPECT_EQ((C(255) & C::standard).rawValue, 121);
    EXPECT_EQ((C(255) ^ C::standard).rawValue, 134);
    // Difference and symmetric difference agree here only because 121 lies wholly inside 255; 255
    // - 121 is 134 either way.
    EXPECT_EQ((C(255) - C::standard).rawValue, 134);
    EXPECT_TRUE(C::standard.isSubset(C(127)));
    // 127 has the bits 2 and 4 on top of 121, so the subset relation holds in one direction only.
    EXPECT_FALSE(C(127).isSubset(C::standard));
    EXPECT_TRUE(C(376).contains(C::metadataOnly));
    EXPECT_TRUE(C().isEmpty());
    // Unknown bits (a newer writer, a negative raw value) are kept as they are.
    EXPECT_EQ(C(-1).rawValue, -1);
    EXPECT_EQ((C(std::int64_t{1} << 40) | C::resume).rawValue, (std::int64_t{1} << 40) + 1);
}

TEST(AgentIDTests, DescriptorConstructionAndEquality) {
    using C = AgentCapabilities;
    // Without a short name the full name takes its place, so a reader need not handle an absent
    // one.
    AgentDescriptor noShort(AgentID::amp, "Amp Agent", std::nullopt, "Amp", "t", "https://ampcode.com", C(121));
    EXPECT_EQ(noShort.shortName, "Amp Agent");

    // Home pages that are not web URLs are dropped; the descriptor is still made.
    for (const char* bad : {"", "not a url", "ampcode.com", "ftp://ampcode.com", "https://", "https:///path",
                            "https://amp code.com", "https://host:port/"})
        EXPECT_EQ(AgentDescriptor(AgentID::amp, "A", "A", "V", "T", bad, C(1)).homepage, std::nullopt) << bad;
    // The scheme is matched without regard to case and the text is kept as written. A port, user
    // part, query, fragment or bracketed IPv6 host is accepted.
    for (const char* good : {"https://ampcode.com", "http://localhost:8080/x?y#z", "HTTPS://Example.org",
                             "https://user@example.org/", "https://[::1]/"})
        EXPECT_EQ(AgentDescriptor(AgentID::amp, "A", "A", "V", "T", good, C(1)).homepage, good) << good;

    AgentDescriptor a = defaultDescriptor(AgentID::kiro);
    AgentDescriptor b = a;
    EXPECT_EQ(a, b);
    // Equal descriptors must hash alike, or the unordered set below could hold duplicates.
    EXPECT_EQ(std::hash<AgentDescriptor>{}(a), std::hash<AgentDescriptor>{}(b));
    // Kiro starts at 89, which lacks the 32 that 121 has, so this insertion really changes the
    // set. With an agent that already had tokens, the copy would stay equal.
    b.capabilities.insert(AgentCapabilities::tokens);
    EXPECT_NE(a, b);
    b = a;
    b.homepage.reset();
    EXPECT_NE(a, b);

    std::unordered_set<AgentDescriptor> set(defaultDescriptors().begin(), defaultDescriptors().end());
    // The set drops equal elements, so a full count means that no two descriptors are the same.
    EXPECT_EQ(set.size(), agentCount);
}

}  // namespace agent_id_tests

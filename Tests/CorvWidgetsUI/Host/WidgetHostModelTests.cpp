// The widget host's model: the kinds table, timelines, the agents each kind offers and the names of
// stored ids, and widgets.json (round trip, a file that is not JSON, unknown kinds and sizes).
#include "CorvaneWidgets/AgentChoices.h"
#include "CorvaneWidgets/WidgetConfig.h"
#include "CorvaneWidgets/WidgetKinds.h"
#include "CorvaneWidgets/WidgetTimeline.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace widget_host_model_tests {

using namespace corvwidgets;
using namespace corvwidgets::host;
using Shown = WidgetSnapshot::CardsShown;

// The kinds are compared as a list, so a change of order fails as much as a missing kind.
TEST(WidgetHostKinds, NineKindsInOrderWithTheirSizes) {
    std::vector<std::string_view> kinds;
    for (const auto& k : widgetKinds()) kinds.push_back(k.kind);
    EXPECT_EQ(kinds, (std::vector<std::string_view>{"limits", "working", "agents", "sessions", "today", "projects", "year",
                                                    "hours", "published"}));
    // widgetKind returns null for a name it does not know, as checked further down, so the names
    // dereferenced here must stay in the list above.
    EXPECT_FALSE(widgetKind("working")->supports(WidgetFamily::small));
    EXPECT_FALSE(widgetKind("working")->supports(WidgetFamily::extraLarge));
    EXPECT_FALSE(widgetKind("today")->supports(WidgetFamily::large));
    EXPECT_FALSE(widgetKind("published")->supports(WidgetFamily::extraLarge));
    EXPECT_TRUE(widgetKind("limits")->supports(WidgetFamily::extraLarge));
    EXPECT_EQ(widgetKind("limits")->name, "Usage limits");
    for (const char* ticking : {"agents", "sessions", "published"}) EXPECT_TRUE(widgetKind(ticking)->ticking) << ticking;
    EXPECT_FALSE(widgetKind("limits")->ticking);
    EXPECT_EQ(widgetKind("nope"), nullptr);
    for (const auto& k : widgetKinds()) EXPECT_EQ(k.description.find("Mac"), std::string_view::npos) << k.kind;
}

TEST(WidgetHostTimeline, TickingFifteenMinutesElseOneEntry) {
    // Whole seconds of this size are exact in a double, so the dates below can be compared with ==
    // and need no tolerance.
    const double now = 1'700'000'000;
    WidgetSnapshot s;
    s.generatedAt = 42;
    // Fifteen entries a minute apart run from now to now + 840; the reload comes 60 seconds later,
    // at now + 900.
    const Timeline ticking = entries(s, Shown::favorites, true, now);
    ASSERT_EQ(ticking.entries.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(ticking.entries[i].date, now + 60.0 * double(i));
        EXPECT_EQ(ticking.entries[i].snapshot->generatedAt, 42);
        EXPECT_EQ(ticking.entries[i].shown, Shown::favorites);
    }
    EXPECT_EQ(ticking.reloadAt, now + 900);  // a minute after the last entry
    // Without a snapshot there is still one entry, dated now, and the reload is just as far off as
    // for a ticking kind.
    const Timeline still = entries(std::nullopt, Shown::recent, false, now);
    ASSERT_EQ(still.entries.size(), 1u);
    EXPECT_EQ(still.entries[0].date, now);
    EXPECT_FALSE(still.entries[0].snapshot.has_value());
    EXPECT_EQ(still.reloadAt, now + 900);
}

TEST(WidgetHostChoices, EachQueryOffersItsChoicesAndIdsKeepANameWithoutOne) {
    WidgetSnapshot s;
    // Each choice differs in what a query looks at: the second is an account of the same agent as
    // the first, the third has no limits.
    s.choices = std::vector<WidgetSnapshot::Choice>{
        {.id = "agent:claude", .name = "Claude Code", .agent = "claude", .limits = true},
        {.id = "account:claude~work", .name = "Work", .agent = "claude", .limits = true},
        {.id = "agent:codex", .name = "Codex", .agent = "codex", .limits = false},
    };
    auto ids = [](const std::vector<AgentEntity>& v) {
        std::vector<std::string> out;
        for (const auto& e : v) out.push_back(e.id);
        return out;
    };
    // Limits drops Codex, whose `limits` is false; sessions keeps all three; tiles drops the
    // account and keeps the agents.
    EXPECT_EQ(ids(AgentChoices::suggested(AgentQuery::limits, s)), (std::vector<std::string>{"agent:claude", "account:claude~work"}));
    EXPECT_EQ(ids(AgentChoices::suggested(AgentQuery::sessions, s)),
              (std::vector<std::string>{"agent:claude", "account:claude~work", "agent:codex"}));
    EXPECT_EQ(ids(AgentChoices::suggested(AgentQuery::tiles, s)), (std::vector<std::string>{"agent:claude", "agent:codex"}));
    EXPECT_TRUE(AgentChoices::suggested(AgentQuery::sessions, std::nullopt).empty());

    // Only the last id is among the choices and gets its name, "Work". The others fall back on
    // their own text: what follows the colon, cut at the tilde ("claude~home" gives "claude"), or
    // the whole id when it has no colon. The order asked for is kept.
    const auto named = AgentChoices::entities({"agent:gemini", "account:claude~home", "odd", "account:claude~work"}, s);
    EXPECT_EQ(named, (std::vector<AgentEntity>{{"agent:gemini", "gemini"}, {"account:claude~home", "claude"}, {"odd", "odd"},
                                                {"account:claude~work", "Work"}}));
}

namespace {
// The whole file with its line breaks, or an empty string when it cannot be opened.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(WidgetHostConfig, RoundTripIsPrivateAndAtomic) {
    QTemporaryDir dir;
    // The folder Tovarin does not exist yet, so save() has to create it.
    const std::string path = dir.path().toStdString() + "/Tovarin/widgets.json";
    WidgetConfig c;
    std::vector<std::string> many;
    // Enough ids to show that a long selection comes back uncut and in order.
    for (int i = 0; i < 500; ++i) many.push_back("agent:a" + std::to_string(i));
    c.widgets = {{"w1", "limits", WidgetFamily::extraLarge, "HDMI-1", 40, -20, {"account:claude~work", "agent:codex"}, Shown::recent},
                 {"w2", "sessions", WidgetFamily::small, "", 0, 0, many, Shown::favorites}};
    // save() returns a value that is true on failure, so false means it was written.
    ASSERT_FALSE(c.save(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask leaves the permission bits alone: read and write for the owner, nothing for anyone
    // else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto loaded = WidgetConfig::load(path);
    EXPECT_FALSE(loaded.aside.has_value());
    EXPECT_EQ(loaded.config.widgets, c.widgets);
    // w1 and w2 are taken, so the next free id is w3.
    EXPECT_EQ(c.newId(), "w3");
}

TEST(WidgetHostConfig, NotJsonIsMovedAsideAndUnknownEntriesSurvive) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/widgets.json";
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and closed before load() reads it.
    std::ofstream(path) << "{\"widgets\": [ {\"id\": \"w1\", \"kind\": \"limi";  // cut off mid-write
    const auto broken = WidgetConfig::load(path);
    ASSERT_TRUE(broken.aside.has_value());
    EXPECT_TRUE(broken.config.widgets.empty());
    EXPECT_EQ(slurp(*broken.aside), "{\"widgets\": [ {\"id\": \"w1\", \"kind\": \"limi");  // kept whole
    // The broken file was moved, not copied, which leaves the path free for the next file.
    EXPECT_FALSE(std::filesystem::exists(path));

    std::ofstream(path) << R"({"widgets": [
        {"id": "w1", "kind": "limits", "size": "small", "x": 10, "y": 20, "selection": ["agent:claude", 7]},
        {"id": "w2", "kind": "weather", "size": "small"},
        {"id": "w3", "kind": "working", "size": "small"},
        {"id": "w4", "kind": "limits", "size": "huge"},
        {"id": "w1", "kind": "today", "size": "small"}
    ]})";
    // Of five entries one is loaded, w1 as limits, with the 7 dropped from its selection because
    // it is not a string. w2, w3 and w4 are kept as foreign; the second w1 repeats an id and ends
    // up in neither list.
    const auto mixed = WidgetConfig::load(path);
    ASSERT_EQ(mixed.config.widgets.size(), 1u);
    EXPECT_EQ(mixed.config.widgets[0].selection, std::vector<std::string>{"agent:claude"});
    EXPECT_EQ(mixed.config.foreign.size(), 3u);  // a kind, a size it cannot have, a size this build does not know
    ASSERT_FALSE(mixed.config.save(path));
    const auto again = WidgetConfig::load(path);
    // Comparing after a save and a second load shows that entries which cannot be used here are
    // still not lost from the file.
    EXPECT_EQ(again.config.foreign, mixed.config.foreign);  // written back as they were
}

}  // namespace widget_host_model_tests

// The palette's ranking table and its keyboard handling in an offscreen window.
#include "Corvane/Views/Components/CommandPalette.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace palette_tests {

using namespace corvane;
using ludrel::AgentID;
using ludrel::SessionSummary;

namespace {

// An in-memory model. Tests fill the public fields, and the calls that would act on the
// application are only recorded or counted. The palette works on the model by reference, so each
// test declares the model first and it outlives the palette.
class FakeModel final : public PaletteModel {
public:
    std::vector<AgentID> agents;
    std::map<AgentID, ludrel::SessionList> stores;
    std::map<std::string, ludrel::LiveState> liveMap;
    QString seed;
    std::vector<std::string> opened;
    int newWindows = 0, closes = 0;

    std::vector<AgentID> installedAgents() const override { return agents; }
    // The result is a reference, so an agent without a store gets one shared empty list. Looking
    // up with find also keeps the const map from needing a new entry.
    const ludrel::SessionList& sessions(AgentID a) const override {
        static const ludrel::SessionList none;
        auto it = stores.find(a);
        return it == stores.end() ? none : it->second;
    }
    // Keyed by the session's full id, such as "claude:s3", not the native part alone; ids not in
    // the map are idle.
    ludrel::LiveState live(AgentID, const std::string& id) const override {
        auto it = liveMap.find(id);
        return it == liveMap.end() ? ludrel::LiveState::idle : it->second;
    }
    std::int64_t interactiveCount(AgentID a) const override { return std::int64_t(sessions(a).size()); }
    // A fixed time, so nothing depends on the clock of the machine.
    double now() const override { return 1'700'000'000; }
    // Hands the seed over once: the field is emptied in the same step, and a second call gets an
    // empty string.
    QString takeSeed() override { return std::exchange(seed, QString()); }
    void openSession(const std::string& id) override { opened.push_back(id); }
    void openNewMainWindow() override { ++newWindows; }
    void closePalette() override { ++closes; }

    // Adds a session whose reader's search text is `extra`; the test may change it before searching.
    SessionSummary& add(AgentID agent, const std::string& native, const std::string& title,
                        std::optional<double> updated, const std::string& extra = "") {
        auto s = std::make_shared<SessionSummary>(agent, native, ludrel::StorageRef{});
        s->title = title;
        s->titleSource = ludrel::TitleSource::prompt;
        s->promptCount = 1;
        s->messageCount = 2;
        s->updatedAt = updated;
        s->searchText = extra;
        // An agent is listed once, at its first session. The order of this list matters, as it
        // breaks ties in the search.
        if (std::find(agents.begin(), agents.end(), agent) == agents.end()) agents.push_back(agent);
        // The list shares the object with the returned reference, so changes made through it reach
        // the search, and later additions do not invalidate it.
        stores[agent].push_back(s);
        return *s;
    }
};

std::vector<std::string> titles(const ludrel::SessionList& v) {
    std::vector<std::string> out;
    for (const auto& s : v) out.push_back(s.title);
    return out;
}

}  // namespace

TEST(SessionSearch, ScoresAndOrders) {
    // The totals fit 10 for a term found in the title and 1 for one that is not, so "login page"
    // gets 10 + 1. Titles that begin with the first term and hold every term get 5 more: 10 + 10 +
    // 5. A repeated term counts each time.
    EXPECT_EQ(SessionSearch::score({"fix", "login"}, "fix login redirect"), 25);
    EXPECT_EQ(SessionSearch::score({"fix", "login"}, "login page"), 11);
    EXPECT_EQ(SessionSearch::score({"fix", "login"}, "unrelated"), 2);
    EXPECT_EQ(SessionSearch::score({"foo", "foo"}, "foo bar"), 25);

    FakeModel m;
    m.add(AgentID::codex, "c1", "Login page", 100);
    m.add(AgentID::claude, "a1", "Fix login redirect", 50);
    m.add(AgentID::claude, "a2", "Unrelated", 300, "branch fix-login");
    m.add(AgentID::claude, "a3", "Fix login later", 90);
    // Order of installation is the first tie-break; claude comes first in this model.
    m.agents = {AgentID::claude, AgentID::codex};
    auto r = SessionSearch::search("FIX login", m);
    // Score goes before time: "Unrelated" is the newest but matches only through its search text,
    // so it comes last. The other two tie on score, and 90 beats 50.
    EXPECT_EQ(titles(r), (std::vector<std::string>{"Fix login later", "Fix login redirect", "Unrelated"}));
    // "Login page" has no "fix" in its title or text, so it does not match at all.
}

TEST(SessionSearch, TiesByTimeThenAgentThenStoreOrder) {
    FakeModel m;
    m.add(AgentID::claude, "a1", "alpha one", std::nullopt);
    m.add(AgentID::claude, "a2", "alpha two", 10);
    m.add(AgentID::codex, "c1", "alpha three", 10);
    m.add(AgentID::claude, "a3", "alpha four", 10);
    auto r = SessionSearch::search("alpha", m);
    // All four titles score the same. The three with time 10 come before the one without a time,
    // although it was added first; claude goes before codex, and within claude the order of adding
    // decides.
    EXPECT_EQ(titles(r), (std::vector<std::string>{"alpha two", "alpha four", "alpha three", "alpha one"}));
}

TEST(SessionSearch, EligibilityLimitsAndRecentList) {
    FakeModel m;
    // Times fall from 1000 to 956, and 45 matches are more than the limit of 30.
    for (int i = 0; i < 45; ++i) m.add(AgentID::claude, "s" + std::to_string(i), "match " + std::to_string(i), 1000 - i);
    EXPECT_EQ(SessionSearch::search("match", m).size(), 30u);
    auto& prog = m.add(AgentID::codex, "p", "match programmatic", 5000);
    // Changed after being added. Its time of 5000 would put it ahead of the other matches, so its
    // absence is due to the flag and not to the limit.
    prog.isProgrammatic = true;
    auto& empty = m.add(AgentID::codex, "e", "match empty", 5000);
    empty.promptCount = empty.messageCount = 0;
    auto& custom = m.add(AgentID::codex, "k", "match custom", 4000);
    custom.promptCount = custom.messageCount = 0;
    // Like the one before, it has no prompts or messages, but a custom title keeps it in the
    // results.
    custom.titleSource = ludrel::TitleSource::custom;
    m.add(AgentID::codex, "nometa", "recent without meta", 6000);
    auto ranked = SessionSearch::search("match", m);
    EXPECT_EQ(ranked.front().title, "match custom");
    for (const auto& s : ranked) {
        EXPECT_NE(s.title, "match programmatic");
        EXPECT_NE(s.title, "match empty");
        EXPECT_NE(s.title, "recent without meta");
    }
    // Blanks alone count as no query and give the recent list, at most 12, newest first. The two
    // left out above have time 5000 and would stand between 6000 and 4000, so this list filters
    // them too.
    auto recent = SessionSearch::search("  ", m);
    ASSERT_EQ(recent.size(), 12u);
    EXPECT_EQ(recent[0].title, "recent without meta");
    EXPECT_EQ(recent[1].title, "match custom");
    FakeModel none;
    EXPECT_TRUE(SessionSearch::search("", none).empty());
    EXPECT_TRUE(SessionSearch::search("x", none).empty());
}

namespace {
void type(QWidget* w, int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w, Qt::Key(key), mods); }
}  // namespace

TEST(CommandPalette, KeyboardHandling) {
    FakeModel m;
    // Falling times make row i show session i, which the selection checks rely on.
    for (int i = 0; i < 5; ++i) m.add(AgentID::claude, "s" + std::to_string(i), "Session " + std::to_string(i), 100 - i);
    m.liveMap[m.stores[AgentID::claude][0].id()] = ludrel::LiveState::running;
    CommandPalette palette(m);
    palette.show();
    QApplication::setActiveWindow(&palette);
    (void)QTest::qWaitFor([&] { return palette.field()->hasFocus(); }, 1000);
    ASSERT_EQ(palette.results().size(), 5u);  // the recent list at once
    EXPECT_EQ(palette.selection(), 0);
    QLineEdit* field = palette.field();
    // Keys are sent to the text field although they move the selection in the list, so the palette
    // has to pick them up there.
    type(field, Qt::Key_Up);
    EXPECT_EQ(palette.selection(), 0);
    // Seven presses from row 0 go past the five rows on purpose.
    for (int i = 0; i < 7; ++i) type(field, Qt::Key_Down);
    EXPECT_EQ(palette.selection(), 4);  // clamped at the last row
    type(field, Qt::Key_Up);
    EXPECT_EQ(palette.selection(), 3);
    type(field, Qt::Key_Return);
    ASSERT_EQ(m.opened.size(), 1u);
    EXPECT_EQ(m.opened[0], "claude:s3");
    EXPECT_EQ(m.closes, 1);
    EXPECT_EQ(m.newWindows, 0);
    // Control with Return also closes, making two closes so far; Escape then makes the third. The
    // model only counts them, so the palette stays and keeps taking keys.
    type(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(m.newWindows, 1);
    type(field, Qt::Key_Escape);
    EXPECT_EQ(m.closes, 3);
    EXPECT_EQ(palette.totalsText(), QString::fromUtf8("5 sessions \u00B7 1 agent"));
}

TEST(CommandPalette, TypingWaitsForAPauseWhileRowsAreShown) {
    FakeModel m;
    m.add(AgentID::claude, "a", "Alpha", 10);
    m.add(AgentID::claude, "b", "Beta", 9);
    CommandPalette palette(m);
    palette.show();
    ASSERT_EQ(palette.results().size(), 2u);
    QTest::keyClicks(palette.field(), "beta");
    // Read straight after the last key, with no events processed for the pause, so the old rows
    // must still be listed.
    EXPECT_EQ(palette.results().size(), 2u);  // not yet: 90 ms of quiet first
    (void)QTest::qWaitFor([&] { return palette.results().size() == 1; }, 1000);
    ASSERT_EQ(palette.results().size(), 1u);
    EXPECT_EQ(palette.results()[0].title, "Beta");
    // Nothing listed: the next change searches at once.
    palette.field()->setText("zzz");
    (void)QTest::qWaitFor([&] { return palette.results().empty(); }, 1000);
    palette.field()->setText("ZZZq");
    // No wait here: the empty text must already name the new query, in the case it was typed.
    EXPECT_TRUE(palette.results().empty());
    EXPECT_EQ(palette.emptyText(), QString::fromUtf8("No sessions match \u201CZZZq\u201D"));
    // Return with nothing listed keeps the palette open.
    QTest::keyClick(palette.field(), Qt::Key_Return);
    EXPECT_TRUE(m.opened.empty());
    EXPECT_EQ(m.closes, 0);
}

TEST(CommandPalette, SeedAndClicks) {
    FakeModel m;
    m.add(AgentID::claude, "a", "Alpha", 10);
    m.add(AgentID::codex, "b", "Alphabet", 9);
    m.seed = "alpha";
    CommandPalette palette(m);
    palette.show();
    EXPECT_EQ(palette.query(), "alpha");
    // The seed was taken from the model and not just read, so it cannot fill a second palette.
    EXPECT_TRUE(m.seed.isEmpty());
    ASSERT_EQ(palette.results().size(), 2u);
    QRect row = palette.rowRect(1);
    // The click goes to whichever child lies under the middle of the row, as a real one would, so
    // its position is converted from the palette's coordinates to that child's.
    QWidget* target = palette.childAt(row.center());
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&palette, row.center()));
    ASSERT_EQ(m.opened.size(), 1u);
    EXPECT_EQ(m.opened[0], "codex:b");
    FakeModel none;
    CommandPalette empty(none);
    // Zero takes the plural for both words.
    EXPECT_EQ(empty.totalsText(), QString::fromUtf8("0 sessions \u00B7 0 agents"));
}

}  // namespace palette_tests

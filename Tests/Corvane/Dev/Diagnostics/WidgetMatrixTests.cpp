// The widget matrix: the sample states it draws and the pages it writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <numeric>

#include "Corvane/Dev/Diagnostics/WidgetMatrix.h"
#include "Ludrel/Util/Dates.h"

namespace widget_matrix_tests {

using namespace corvane;
using namespace corvane::WidgetMatrix;
using corvwidgets::WidgetFamily;

namespace {
// A fixed time, so that the sample states and the pages drawn from them do not depend on the
// clock.
constexpr double now = 1'750'000'000;
}

TEST(WidgetMatrix, ChoicesAndPalettes) {
    std::vector<std::string> ids;
    for (const auto& c : choices()) {
        ids.push_back(c.id);
        // opencode is the one choice without limits.
        EXPECT_EQ(c.limits, c.agent != "opencode") << c.id;
        EXPECT_EQ(c.palette, pal(c.agent)) << c.id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"agent:claude", "agent:codex", "agent:copilot", "agent:gemini", "agent:opencode"}));
    EXPECT_EQ(pal("cursor"), pal("opencode"));
    EXPECT_NE(pal("claude"), pal("opencode"));
    EXPECT_FALSE(pal("claude").accent);
}

TEST(WidgetMatrix, SampleStatesHoldTheirSituations) {
    const auto busyState = busy(now);
    std::vector<size_t> windows;
    for (const auto& a : busyState.agents) windows.push_back(a.windows.size());
    // Four agents with windows come first, then two without. The stale state further down relies
    // on this split.
    EXPECT_EQ(windows, (std::vector<size_t>{4, 2, 2, 2, 0, 0}));
    EXPECT_EQ(busyState.agents[4].agent, "claude");
    EXPECT_EQ(busyState.agents[4].palette, pal("claude"));
    EXPECT_EQ(busyState.agents[5].agent, "copilot");
    EXPECT_FALSE(busyState.agents[1].windows[1].resetsAt);  // "chat"
    ASSERT_EQ(busyState.working.size(), 9u);
    // Each working session started four minutes before the one ahead of it: the first 240 seconds
    // ago, the ninth 2160.
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(busyState.working[i].since, now - 240.0 * double(i + 1));
    EXPECT_EQ(busyState.working[4].palette, pal("opencode"));
    EXPECT_TRUE(busyState.tiles && busyState.recent && busyState.corv);  // the sample insights

    const auto notes = notesOnly(now);
    EXPECT_EQ(notes.agents.size(), 3u);
    for (const auto& a : notes.agents) EXPECT_TRUE(a.note && a.windows.empty());
    // Today's totals are present and zero here, while the fresh state has none at all. The two
    // must stay apart.
    EXPECT_EQ(notes.today, (corvwidgets::WidgetSnapshot::Totals{0, 0.0, 0, 0}));
    EXPECT_FALSE(notes.tiles || notes.projects || notes.year || notes.hours || notes.recent || notes.published || notes.corv);

    const auto longState = longTexts(now);
    // This reset time is already six minutes past.
    EXPECT_EQ(longState.agents[0].windows[0].resetsAt, now - 360);
    // A share that rounds to 100 without being full.
    EXPECT_EQ(longState.agents[0].windows[1].percent, 99.6);
    ASSERT_TRUE(longState.tiles && !longState.tiles->empty() && longState.projects && !longState.projects->empty());
    for (const auto& t : *longState.tiles) EXPECT_TRUE(t.name.ends_with(" Enterprise Edition")) << t.name;
    for (const auto& p : *longState.projects) EXPECT_TRUE(p.name.starts_with("a-very-long-project-folder-name-indeed-")) << p.name;

    const auto freshState = fresh(now);
    EXPECT_TRUE(freshState.agents.empty() && freshState.working.empty() && !freshState.today);
    EXPECT_EQ(freshState.tiles->size(), 1u);
    EXPECT_EQ(freshState.projects->size(), 2u);
    ASSERT_EQ(freshState.recent->size(), 1u);
    EXPECT_FALSE(freshState.recent->front().favorite);
    // The list is present and empty, unlike in the notes state, where it is absent.
    EXPECT_TRUE(freshState.published->empty());
    ASSERT_TRUE(freshState.year);
    EXPECT_EQ(std::count_if(freshState.year->values.begin(), freshState.year->values.end(), [](int64_t v) { return v > 0; }), 2);
    // The stored count must agree with the two days counted from the values above.
    EXPECT_EQ(freshState.year->activeDays, 2);
    int nonZero = 0;
    int64_t sum = 0;
    for (const auto& row : *freshState.hours)
        for (int64_t v : row) {
            // The comparison adds 1 for a cell above zero, so this counts cells while the next
            // line adds up their values.
            nonZero += v > 0;
            sum += v;
        }
    EXPECT_EQ(nonZero, 4);
    EXPECT_EQ(sum, 29);

    const auto calendar = ludrel::Calendar::utc();
    auto staleState = stale(now, calendar);
    for (size_t i = 0; i < staleState.agents.size(); ++i) {
        // 33,240 seconds are 9 hours 14 minutes after the start of the day. The four agents with
        // windows carry this time and the others none.
        if (i < 4) EXPECT_EQ(staleState.agents[i].asOf, calendar.startOfDay(now) + 33'240) << i;
        else EXPECT_FALSE(staleState.agents[i].asOf) << i;
        // Taken away so that the comparison after the loop proves that the stale state differs
        // from the busy one in these times alone.
        staleState.agents[i].asOf.reset();
    }
    EXPECT_EQ(staleState, busyState);
}

TEST(WidgetMatrix, PagesLayTheirCellsInTwoRows) {
    const State state{"busy", busy(now)};
    const QImage dark = matrixPage(state, standardSizes(), true, false, now);
    // Second row: limits large and extra large, working large, 18 apart, 20 of padding each side.
    EXPECT_EQ(dark.width(), 2 * (364 + 764 + 364 + 2 * 18 + 40));
    // The corner pixel lies in the padding of 20, so it shows the page's ground and not a widget.
    EXPECT_EQ(dark.pixelColor(1, 1), QColor(15, 15, 15));
    // A state without a snapshot still gets a page of full size.
    const QImage light = matrixPage({"none", std::nullopt}, tightSizes(), false, true, now);
    // 336 + 708 + 336 + 36 + 40 is 1456 points, drawn at two pixels a point: 2912.
    EXPECT_EQ(light.width(), 2 * (336 + 708 + 336 + 2 * 18 + 40));
    EXPECT_EQ(light.pixelColor(1, 1), QColor(209, 209, 209));

    // A kind offered in three sizes: small and medium in the first row, large alone in the second.
    const auto page = kindPage(state, {"limits", {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large}},
                               standardSizes(), true, false, now);
    ASSERT_TRUE(page);
    // The first row decides the width: 170 + 18 + 364 is 552, wider than the 364 of the large one
    // below it. With the padding that is 592 points or 1184 pixels.
    EXPECT_EQ(page->width(), 2 * (170 + 18 + 364 + 40));
    EXPECT_FALSE(kindPage(state, {"no-such-kind", {WidgetFamily::small}}, standardSizes(), true, false, now));

    // The two flags are tight, then dark. run takes them the other way round, dark and then tight.
    EXPECT_EQ(matrixFileName("busy", true, true), "matrix-busy-tight-dark.png");
    EXPECT_EQ(kindFileName("agents", "busy", false, false), "w-agents-busy-light.png");
}

TEST(WidgetMatrix, RunWritesAMatrixPageForEveryState) {
    QTemporaryDir dir;
    // Not dark and tight, so the names of all files must end in "-tight-light.png".
    run(dir.path(), false, true);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    for (const char* state : {"busy", "notes", "empty", "none", "focus-codex", "focus-none", "long", "fresh", "stale"})
        EXPECT_TRUE(files.contains(matrixFileName(state, true, false))) << state;
    for (const QString& f : files) EXPECT_TRUE(f.endsWith("-tight-light.png")) << f.toStdString();
}

// Every state gets its matrix page and a page of each of the eight kinds: 81 pictures. The favourites
// page is the sessions widget showing the favourite cards, not a blank.
TEST(WidgetMatrix, RunWritesEveryPageOfEveryKindTheFavouritesAmongThem) {
    QTemporaryDir dir;
    run(dir.path(), true, false);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // Nine states with one matrix page and eight kind pages each: 9 * 9 = 81.
    EXPECT_EQ(files.size(), 81) << files.join(" ").toStdString();
    const std::vector<std::string> states{"busy", "notes", "empty", "none", "focus-codex", "focus-none", "long", "fresh", "stale"};
    for (const std::string& state : states)
        for (const Kind& kind : kinds())
            EXPECT_TRUE(files.contains(kindFileName(kind.id, QString::fromStdString(state), false, true))) << kind.id << " " << state;

    ASSERT_FALSE(QImage(dir.filePath(kindFileName("favorites", "busy", false, true))).isNull());

    // Under one caption, the favourite cards draw another page than the newest ones.
    const auto favourites = std::find_if(kinds().begin(), kinds().end(), [](const Kind& k) { return k.id == "favorites"; });
    ASSERT_NE(favourites, kinds().end());
    // A copy that differs in the cards shown and nothing else, so a difference between the pages
    // comes from the cards.
    Kind newest = *favourites;
    newest.shown = corvwidgets::WidgetSnapshot::CardsShown::recent;
    const State busyState{"busy", busy(now)};
    const auto shown = kindPage(busyState, *favourites, standardSizes(), true, false, now);
    const auto other = kindPage(busyState, newest, standardSizes(), true, false, now);
    ASSERT_TRUE(shown && other);
    // Images of different sizes are unequal anyway, so equal sizes are needed for the last check
    // to speak of the drawing.
    EXPECT_EQ(shown->size(), other->size());
    EXPECT_NE(*shown, *other);
}

}  // namespace widget_matrix_tests

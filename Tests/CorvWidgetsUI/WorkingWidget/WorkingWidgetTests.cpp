// The working widget: rows that fit and the left-out line, sentences without sessions, the today chip,
// the widget's link, and the link of each painted row.
#include "CorvWidgetsUI/Kit/WidgetColors.h"
#include "CorvWidgetsUI/WorkingWidget/WorkingList.h"
#include "CorvWidgetsUI/WorkingWidget/WorkingWidgetView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>

namespace working_widget_tests {

using namespace corvwidgets;
using Session = WidgetSnapshot::Session;
using State = Session::State;

namespace {
// Sessions s0 to s4, alike except for the project, which is empty for s1 and s3. The row height
// check depends on that mix.
Sessions five() {
    Sessions out;
    for (int i = 0; i < 5; ++i)
        out.push_back(Session{.id = "s" + std::to_string(i), .agent = "claude", .title = "Fix the parser",
                              .project = i % 2 ? "" : "tovarin", .state = State::running, .since = 1'700'000'000});
    return out;
}
// Makes US English the default locale for a scope. The member before is built ahead of the
// constructor body, so it holds the old default, which the destructor puts back.
struct EnglishLocale {
    QLocale before;
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(before); }
};
}  // namespace

TEST(WorkingLists, RowsThatFitAndTheLeftOutLine) {
    const Sessions sessions = five();
    WidgetSnapshot s;
    s.working = sessions;
    const auto large = WorkingWidgetView::options(s, WidgetFamily::large);
    const auto medium = WorkingWidgetView::options(s, WidgetFamily::medium);
    const double width = 336;
    // Height of a list showing the given number of rows, at the same width that the fitting code
    // gets below. With another width the two could disagree.
    auto listHeight = [&](int rows, const WorkingListOptions& o) { return WidgetWorkingList::height(sessions, rows, o, width); };

    struct Case {
        const char* name;
        WorkingListOptions options;
        double height;
        int rows;
        QString line;
    };
    // The medium case has the same ample height as the first, so its three rows come from the
    // options and not from the space; 5 - 3 leaves 2 more. The last two cases sit on either side
    // of one boundary: exactly one row's height fits one row, and one unit less fits none. With no
    // rows the line gives the total instead of a remainder.
    const Case cases[] = {
        {"large, room for all", large, 1000, 5, ""},
        {"medium", medium, 1000, 3, "+2 more"},
        {"room for one", large, listHeight(1, large), 1, "+4 more"},
        {"room for none", large, listHeight(1, large) - 1, 0, "5 sessions"},
    };
    for (const auto& c : cases) {
        const int rows = WidgetFittingWorkingList::rows(sessions, c.options, {width, c.height});
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(WidgetWorkingList::leftOutText(int(sessions.size()), rows), c.line) << c.name;
    }
    // An empty project keeps the row's two lines: every row is one height.
    EXPECT_EQ(listHeight(2, large) - listHeight(1, large), listHeight(3, large) - listHeight(2, large));
}

TEST(WorkingLists, NothingRunningSentences) {
    EnglishLocale english;
    WidgetSnapshot narrowed;
    // The names in the focus become the scope of the options, and the sentence joins them with
    // "and". Without a scope the sentence drops that part.
    narrowed.focus = WidgetSnapshot::Focus{.names = {"Work", "Personal"}, .palette = std::nullopt, .agent = std::nullopt};
    EXPECT_EQ(WidgetWorkingList::emptyText(WorkingWidgetView::options(narrowed, WidgetFamily::large).scope),
              "Nothing running in Work and Personal right now.");
    EXPECT_EQ(WidgetWorkingList::emptyText(std::nullopt), "Nothing running right now.");
}

// The labels do not follow the state names: open reads "waiting for you", while waiting reads
// "tool running".
TEST(WorkingRows, StateLabelsTonesAndSince) {
    Session s{.id = "x", .agent = "codex", .title = "t", .state = State::open, .since = 100};
    EXPECT_EQ(WidgetSessionRow::stateLabel(State::open), "waiting for you");
    EXPECT_EQ(WidgetSessionRow::tone(State::open), Tone::open());
    EXPECT_FALSE(WidgetSessionRow::sinceText(s, 1000).has_value());  // an open session shows no time
    s.state = State::running;
    EXPECT_EQ(WidgetSessionRow::stateLabel(State::running), "working");
    // The start stays at 100 from above, so 820 - 100 = 720 seconds, shown as 12 minutes.
    EXPECT_EQ(WidgetSessionRow::sinceText(s, 100 + 12 * 60), "12m");
    s.state = State::waiting;
    EXPECT_EQ(WidgetSessionRow::stateLabel(State::waiting), "tool running");
    EXPECT_EQ(WidgetSessionRow::tone(State::waiting), Tone::waiting());
}

TEST(WorkingToday, ChipOnlyWithFiguresAndOutsideMedium) {
    using Totals = WidgetSnapshot::Totals;
    EXPECT_FALSE(WidgetTodayChip::shows(std::nullopt));
    // Cost and active time alone do not bring up the chip. Tokens and prompts are both zero here;
    // the next line shows that one prompt is enough.
    EXPECT_FALSE(WidgetTodayChip::shows(Totals{.tokens = 0, .cost = 3.0, .prompts = 0, .activeSeconds = 60}));
    EXPECT_TRUE(WidgetTodayChip::shows(Totals{.tokens = 0, .cost = std::nullopt, .prompts = 1, .activeSeconds = 0}));
    // 1,234,567 tokens shorten to 1.23M, while 999 below stays as it is. An absent cost drops its
    // part from the list, leaving two entries.
    EXPECT_EQ(WidgetTodayChip::parts(Totals{.tokens = 1'234'567, .cost = 3.47, .prompts = 2, .activeSeconds = 0}),
              (QStringList{"Today", "1.23M", "$3.47"}));
    EXPECT_EQ(WidgetTodayChip::parts(Totals{.tokens = 999, .cost = std::nullopt, .prompts = 2, .activeSeconds = 0}),
              (QStringList{"Today", "999"}));
    WidgetSnapshot s;
    s.today = Totals{.tokens = 10, .cost = std::nullopt, .prompts = 1, .activeSeconds = 0};
    // The same totals reach the options for the large size and are dropped for the medium one.
    EXPECT_TRUE(WorkingWidgetView::options(s, WidgetFamily::large).today.has_value());
    EXPECT_FALSE(WorkingWidgetView::options(s, WidgetFamily::medium).today.has_value());
}

TEST(WorkingWidgetLinks, WidgetUrlPerStateAndEncodedRowLinks) {
    // With no snapshot at all, or one without a focus, the link leads to the overview.
    EXPECT_EQ(WorkingWidgetView::widgetUrl(nullptr), "tovarin://overview");
    WidgetSnapshot s;
    EXPECT_EQ(WorkingWidgetView::widgetUrl(&s), "tovarin://overview");
    s.focus = WidgetSnapshot::Focus{.names = {"Codex"}, .palette = std::nullopt, .agent = "codex"};
    EXPECT_EQ(WorkingWidgetView::widgetUrl(&s), "tovarin://agent/codex");
    // The names stay in the focus; without a single agent to open, the link falls back to the
    // overview.
    s.focus->agent.reset();  // two agents
    EXPECT_EQ(WorkingWidgetView::widgetUrl(&s), "tovarin://overview");

    s.working = five();
    // A space and a # in the id: left raw, the # would start the URL's fragment and cut the id
    // short. The row's link must carry them as %20 and %23.
    s.working[0].id = "rollout 1#a";
    QImage canvas(familySize(WidgetFamily::large).toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    WidgetLink links;
    // Painting also fills links with one area per painted row. The time given is 600 seconds after
    // the sessions' start.
    WorkingWidgetView::paint(painter, canvas.rect(), &s, WidgetFamily::large, {true, 1'700'000'600}, links);
    painter.end();
    // Stops the test here if rows are missing, before the first area is indexed. All five sessions
    // fit the large size.
    ASSERT_EQ(links.areas().size(), 5u);
    const QRectF first = links.areas()[0].rect;
    EXPECT_EQ(links.at(first.center()), "tovarin://session/rollout%201%23a");
    EXPECT_EQ(links.at(QPointF(5, 5)), "tovarin://overview");  // the margin opens the widget's own link
}

}  // namespace working_widget_tests

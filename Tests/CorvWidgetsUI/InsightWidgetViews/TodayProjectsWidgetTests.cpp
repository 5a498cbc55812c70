// The today and projects widgets: who counts as working, the seven-day shares bar, the day's text in
// two locales, the project rows that fit, their bars and the large size's summary.
#include "CorvWidgetsUI/InsightWidgetViews/ProjectsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/TodayWidgetView.h"
#include "CorvWidgetsUI/Kit/WidgetFormat.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

namespace corvwidgets::today_projects_widget_tests {
namespace {

using WS = WidgetSnapshot;
using State = WS::Session::State;
constexpr double kNow = 1'766'050'000;  // Thursday 18 December 2025, 09:33 UTC

// The id doubles as the name, since these tests look at the tokens and the order.
WS::Tile tile(const char* id, int64_t tokens) { return {.id = id, .name = id, .tokens7d = tokens}; }

TEST(TodayWidget, WorkingCountsRunningAndWaitingOnly) {
    WS s;
    // Two running and one waiting make three; the open session is left out.
    for (State state : {State::running, State::open, State::running, State::waiting})
        s.working.push_back({.id = "x", .agent = "codex", .state = state});
    EXPECT_EQ(TodayWidgetView::workingCount(&s), 3);
    s.working = {{.id = "x", .agent = "codex", .state = State::open}};
    EXPECT_EQ(TodayWidgetView::workingCount(&s), 0);
    EXPECT_EQ(TodayWidgetView::workingCount(nullptr), 0);
}

TEST(TodayWidget, SharesMostFirstWithAMinimumWidth) {
    using Share = TodayWidgetView::Share;
    // 2000 tokens over 200 − 2 × 2 points: 98 per 1000; the 0 tile has no segment, ties keep their order.
    EXPECT_EQ(TodayWidgetView::shares({tile("a", 500), tile("z", 0), tile("b", 500), tile("c", 1000)}, 200),
              (std::vector<Share>{{"c", 0, 98}, {"a", 100, 49}, {"b", 151, 49}}));
    // A single segment has no gaps to pay for, so it takes the whole 300 points.
    EXPECT_EQ(TodayWidgetView::shares({tile("a", 7)}, 300), (std::vector<Share>{{"a", 0, 300}}));
    // After one gap of 2 points, 98 remain. The second tile's share of them is about 0.0001
    // points, which is raised to the minimum of 2.
    const auto tiny = TodayWidgetView::shares({tile("a", 1'000'000), tile("b", 1)}, 100);
    ASSERT_EQ(tiny.size(), 2u);
    EXPECT_EQ(tiny[1].width, 2) << "a tiny share still shows";
    // With no tokens at all there is no total to share out, and the bar has no segments.
    EXPECT_TRUE(TodayWidgetView::shares({tile("a", 0)}, 100).empty());
}

TEST(TodayWidget, DayFollowsTheLocale) {
    const auto utc = ludrel::Calendar::utc();
    EXPECT_EQ(TodayWidgetView::dayText(kNow, utc, QLocale(QLocale::English, QLocale::UnitedStates)), "Thu, Dec 18");
    EXPECT_EQ(TodayWidgetView::dayText(kNow, utc, QLocale(QLocale::English, QLocale::UnitedKingdom)), "Thu 18 Dec");
    // Ten hours behind UTC it is still late evening on the 17th, so the weekday and the date both
    // move back.
    EXPECT_EQ(TodayWidgetView::dayText(kNow, ludrel::Calendar::fixed(-10 * 3600), QLocale(QLocale::English, QLocale::UnitedKingdom)),
              "Wed 17 Dec")
        << "the calendar's zone decides the day";
}

TEST(ProjectsWidget, BarsRowsAndSummary) {
    struct Bar {
        // Fractions above 1 stop at the full 200 points, and zero or less gets the minimum of 4.
        // NaN needs its own care: each ordering comparison with it is false, so a plain clamp
        // would pass it on as a width.
        double fraction, width;
    } bars[] = {{1.5, 200}, {1, 200}, {0.5, 100}, {0, 4}, {-1, 4}, {std::nan(""), 4}};
    for (const auto& b : bars) EXPECT_EQ(ProjectsWidgetView::shareWidth(b.fraction, 200, 4), b.width) << b.fraction;

    // Five rows of 20 and the four gaps of 9 between them fill the 136 points exactly.
    EXPECT_EQ(ProjectsWidgetView::rowsShown(12, 5 * 20 + 4 * 9, 20, 9), 5);
    EXPECT_EQ(ProjectsWidgetView::rowsShown(12, 1000, 20, 9), 8) << "never more than eight";
    // Five points cannot hold a row of 20, yet one row is kept rather than none.
    EXPECT_EQ(ProjectsWidgetView::rowsShown(3, 5, 20, 9), 1);

    using P = WS::Project;
    // The sums are 2 + 0 + 1 sessions, 1510 tokens and 1.5 + 2.0 in cost. The project without a
    // cost is skipped in that sum and does not make the total unknown.
    EXPECT_EQ(ProjectsWidgetView::summary({P{"a", 2, 1000, 1.5}, P{"b", 0, 500, std::nullopt}, P{"c", 1, 10, 2.0}}),
              (ProjectsWidgetView::Summary{QString::fromUtf8("3 projects · 3 sessions"), WidgetFormat::tokens(1510),
                                           WidgetFormat::money(3.5)}));
    // When no project has a cost the total stays unset, so the summary does not claim an amount of
    // zero. One project with one session also takes both singular forms.
    EXPECT_EQ(ProjectsWidgetView::summary({P{"a", 1, 10, std::nullopt}}),
              (ProjectsWidgetView::Summary{QString::fromUtf8("1 project · 1 session"), WidgetFormat::tokens(10), std::nullopt}));
}

// Every state of both links to the usage screen, empty or not, in every size.
TEST(TodayAndProjects, AlwaysLinkToUsage) {
    WS full;
    full.today = WS::Totals{.tokens = 1200, .prompts = 1};
    full.projects = std::vector<WS::Project>{{"tovarin", 3, 1000, 2.0}};
    WS empty;
    // The element type is written out because the list mixes addresses with nullptr. `empty` has
    // neither totals nor projects, which is a different state from no snapshot.
    for (const WS* s : std::initializer_list<const WS*>{&full, &empty, nullptr})
        for (WidgetFamily family : allFamilies) {
            QImage image(familySize(family).toSize(), QImage::Format_ARGB32_Premultiplied);
            QPainter p(&image);
            WidgetLink today, projects;
            TodayWidgetView::paint(p, QRectF(QPointF(), familySize(family)), s, family, {false, kNow}, today);
            // Projects are drawn dark and today light, so the loop runs drawing code for both
            // appearances without doubling its rounds.
            ProjectsWidgetView::paint(p, QRectF(QPointF(), familySize(family)), s, family, {true, kNow}, projects);
            EXPECT_EQ(today.widgetUrl(), "tovarin://usage");
            EXPECT_EQ(projects.widgetUrl(), "tovarin://usage");
            // Neither widget adds inner areas, so a click anywhere in it opens the usage screen.
            EXPECT_TRUE(today.areas().empty() && projects.areas().empty());
        }
}

}  // namespace
}  // namespace corvwidgets::today_projects_widget_tests

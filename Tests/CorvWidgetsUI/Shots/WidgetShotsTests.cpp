// The widgets drawn as the widget host draws them, light and dark, one sheet per widget kind and
// appearance: limits in every size against 1, 2, 5 and 7 records (note records, a stale "As of",
// account records among them), the working list in its two sizes, every insight kind in each of its
// sizes from the preview samples, every empty state, and the host's own window in each size.
#include "CorvaneWidgets/WidgetWindow.h"
#include "CorvWidgetsUI/InsightWidgetViews/AgentsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/HoursWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/ProjectsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/PublishedWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/SessionsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/TodayWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/YearWidgetView.h"
#include "CorvWidgetsUI/LimitsWidget/LimitsWidgetView.h"
#include "CorvWidgetsUI/WidgetSamples/WidgetSamples.h"
#include "CorvWidgetsUI/WorkingWidget/WorkingWidgetView.h"
#include "Support/ShotBaseline.h"
#include "WidgetSheet.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace widget_shots_tests {

using namespace corvwidgets;
using corvwidgets::shots::Sheet;
using Agent = WidgetSnapshot::Agent;
using Session = WidgetSnapshot::Session;

namespace {

// Every time in this file is derived from this one fixed value and passed on as now, so ages,
// countdowns and the images compared with the baselines do not depend on when the tests run.
constexpr double kNow = 1'718'454'600;  // 2024-06-15 12:43 UTC

// Both appearances get the same pair of colours, so a difference between a light and a dark sheet
// comes from the view and its ground, not from the record's palette. The accent is left unset.
WidgetSnapshot::Palette palette(const char* a, const char* b, const char* brand) {
    return {.light = {a, b}, .dark = {a, b}, .brand = brand, .accent = std::nullopt};
}

// The first `count` records of a fixed list, where `count` must lie between 0 and 7 because
// nothing here checks it. The order decides what a count covers: 2 gives two plain records with
// two windows each, 5 adds a record with only a note, a second Claude account with old figures and
// a single-window record, and 7 adds a window at 150 percent, past the full mark.
std::vector<Agent> records(int count) {
    // Reordering this list changes the limits sheets, and `WorkingAndEmptyStates` picks the note
    // record by its index 2. The "claude~work" record is two days old, has one window whose reset
    // passed a minute before `kNow` and another with no reset time at all.
    const std::vector<Agent> all = {
        {.id = "claude", .name = "Claude Code", .windows = {{"five_hour", "Session", 42, kNow + 8100}, {"seven_day", "Weekly", 67, kNow + 3 * 86400}},
         .palette = palette("#D97757", "#F0A97F", "#D97757"), .working = 2},
        {.id = "codex", .name = "Codex", .windows = {{"primary", "5h", 91, kNow + 1800}, {"secondary", "Week", 12, kNow + 5 * 86400}},
         .palette = palette("#10A37F", "#5CD6B0", "#10A37F")},
        {.id = "gemini", .name = "Gemini CLI", .palette = palette("#4285F4", "#9B72CB", "#4285F4"),
         .note = "Gemini reports no limits for API keys."},
        {.id = "claude~work", .name = "Claude Code", .agent = "claude", .account = "Work", .accountColor = "#0A84FF",
         .windows = {{"five_hour", "Session", 78, kNow - 60}, {"seven_day", "Weekly", 30, std::nullopt}},
         .palette = palette("#D97757", "#F0A97F", "#D97757"), .asOf = kNow - 2 * 86400},
        {.id = "copilot", .name = "Copilot", .windows = {{"premium", "Premium requests", 55, kNow + 12 * 86400}},
         .palette = palette("#8957E5", "#C297FF", "#8957E5"), .working = 1},
        {.id = "kimi", .name = "Kimi", .windows = {{"daily", "Daily", 5, kNow + 3600}}, .palette = palette("#222222", "#666666", "#333333")},
        {.id = "qwen", .name = "Qwen Code", .windows = {{"daily", "Requests", 150, kNow + 600}}, .palette = palette("#615CED", "#9F9BFF", "#615CED")},
    };
    // A count of 0 gives an empty list, which the notes-only case starts from.
    return {all.begin(), all.begin() + count};
}

// All sessions share one start, 754 seconds before `kNow`, so the elapsed time shown is 12 minutes
// 34 seconds. The single brand colour fills every slot of the palette.
Session session(std::string id, std::string agent, std::string title, std::string project, Session::State state, const char* brand) {
    return {.id = std::move(id), .agent = std::move(agent), .title = std::move(title), .project = std::move(project), .state = state,
            .since = kNow - 754, .palette = palette(brand, brand, brand)};
}

// `count` narrows the limit records and nothing else: the same five sessions and totals come with
// every count. With a count of 2 the list therefore still holds a Gemini session whose agent has
// no record in `agents`.
WidgetSnapshot snapshot(int count) {
    WidgetSnapshot s;
    s.generatedAt = kNow;
    s.agents = records(count);
    // The five sessions cover the running, waiting and open states, and the second has an empty
    // project, so the list is also drawn with a row that has no project to name.
    s.working = {session("a1", "claude", "Fix the parser's tail", "tovarin", Session::State::running, "#D97757"),
                 session("b2", "codex", "Write the release notes", "", Session::State::waiting, "#10A37F"),
                 session("c3", "claude", "Review the widget host", "tovarin", Session::State::open, "#D97757"),
                 session("d4", "gemini", "Port the tests", "ledger", Session::State::running, "#4285F4"),
                 session("e5", "codex", "Profile the scan", "ludrel", Session::State::running, "#10A37F")};
    s.today = WidgetSnapshot::Totals{.tokens = 1'234'567, .cost = 18.4, .prompts = 31, .activeSeconds = 7200};
    return s;
}

// The cell is drawn later, when the sheet is painted, and once per appearance, so the closure
// holds its own copy of the snapshot. An empty optional reaches the view as a null pointer, the
// case of a host that has no snapshot to show.
Sheet::Cell limits(WidgetFamily family, std::optional<WidgetSnapshot> s) {
    return {family, [family, s](QPainter& p, const QRectF& r, const WidgetContext& c, WidgetLink& l) {
                LimitsWidgetView::paint(p, r, s ? &*s : nullptr, family, c, l);
            }};
}
Sheet::Cell working(WidgetFamily family, std::optional<WidgetSnapshot> s) {
    return {family, [family, s](QPainter& p, const QRectF& r, const WidgetContext& c, WidgetLink& l) {
                WorkingWidgetView::paint(p, r, s ? &*s : nullptr, family, c, l);
            }};
}

using InsightPaint = void (*)(QPainter&, const QRectF&, const WidgetSnapshot*, WidgetFamily, const WidgetContext&, WidgetLink&);

// Takes the view's paint function as a plain pointer, so one helper serves every insight kind.
// Views that need a further argument go through the small adapters below, which bring them to the
// `InsightPaint` signature.
Sheet::Cell insight(InsightPaint paint, WidgetFamily family, std::optional<WidgetSnapshot> s) {
    return {family, [paint, family, s](QPainter& p, const QRectF& r, const WidgetContext& c, WidgetLink& l) {
                paint(p, r, s ? &*s : nullptr, family, c, l);
            }};
}

// The sample data the previews show, over a snapshot of this moment.
WidgetSnapshot samples() {
    // The time is set before filling, because `filled` builds on the snapshot it is given. The
    // calendar is UTC so that day boundaries do not move with the machine's time zone.
    WidgetSnapshot s;
    s.generatedAt = kNow;
    return WidgetSamples::filled(s, kNow, ludrel::Calendar::utc());
}

// One sheet per insight kind and appearance: the samples in every size, then the empty states
// (no file, and a snapshot whose data for the kind is missing or unusable) in the small size.
void expectInsightSheet(InsightPaint paint, const char* kind, const std::vector<WidgetSnapshot>& emptyCases) {
    // The second field of the sheet stays empty here and its rows are set below; the first is the
    // time handed to every view as now.
    Sheet sheet{kNow};
    std::vector<Sheet::Cell> sizes;
    for (WidgetFamily f : allFamilies) sizes.push_back(insight(paint, f, samples()));
    // The first two sizes share a row and the next two have one each, so `allFamilies` must hold
    // at least four entries and its order decides the layout.
    sheet.rows = {{sizes[0], sizes[1]}, {sizes[2]}, {sizes[3]}};
    // The null snapshot comes first in the last row, followed by the given cases in the order the
    // caller lists them. Reordering a caller's list changes the baseline image.
    std::vector<Sheet::Cell> empties{insight(paint, WidgetFamily::small, std::nullopt)};
    for (const auto& e : emptyCases) empties.push_back(insight(paint, WidgetFamily::small, e));
    sheet.rows.push_back(empties);
    // The same sheet is painted twice, and the baseline's name is the kind with the appearance
    // added, so "year" is compared with "year-light" and then "year-dark".
    for (bool dark : {false, true})
        EXPECT_TRUE(corvane::testing::matchesBaseline(sheet.paint(dark), "widgets",
                                                      QString::fromLatin1(kind) + (dark ? "-dark" : "-light")));
}

// Fixes the calendar to UTC, so the same instant falls on the same day on every machine.
void paintYear(QPainter& p, const QRectF& r, const WidgetSnapshot* s, WidgetFamily f, const WidgetContext& c, WidgetLink& l) {
    YearWidgetView::paint(p, r, s, f, c, l, ludrel::Calendar::utc());
}

void paintToday(QPainter& p, const QRectF& r, const WidgetSnapshot* s, WidgetFamily f, const WidgetContext& c, WidgetLink& l) {
    TodayWidgetView::paint(p, r, s, f, c, l, ludrel::Calendar::utc());
}

// The sessions and the favourites are one view; this adapter and the next differ only in which
// cards they ask it to show.
void paintSessions(QPainter& p, const QRectF& r, const WidgetSnapshot* s, WidgetFamily f, const WidgetContext& c, WidgetLink& l) {
    SessionsWidgetView::paint(p, r, s, f, c, l, WidgetSnapshot::CardsShown::recent);
}
void paintFavorites(QPainter& p, const QRectF& r, const WidgetSnapshot* s, WidgetFamily f, const WidgetContext& c, WidgetLink& l) {
    SessionsWidgetView::paint(p, r, s, f, c, l, WidgetSnapshot::CardsShown::favorites);
}

}  // namespace

TEST(WidgetShots, SessionsAndPublishedInEverySizeAndEmpty) {
    // Two kinds of nothing are kept apart: `noLists` has its optional lists absent, while
    // `noCards` and `noPages` have them present but empty. Clearing through the arrow needs the
    // samples to have filled the list first.
    WidgetSnapshot noLists, noCards = samples(), noFavorites = samples(), noPages = samples();
    noLists.generatedAt = kNow;
    noCards.recent->clear();
    // The cards stay and just lose their mark, so the favourites view is drawn over a list that
    // has sessions but no favourite among them.
    for (auto& card : *noFavorites.recent) card.favorite = false;
    noPages.published->clear();
    expectInsightSheet(&paintSessions, "sessions", {noLists, noCards});
    // Laid out by hand instead of through `expectInsightSheet`, since this sheet leaves out the
    // extra large size and has a single empty state, drawn small beside the medium one.
    Sheet favorites{kNow};
    favorites.rows = {{insight(&paintFavorites, WidgetFamily::medium, samples()), insight(&paintFavorites, WidgetFamily::small, noFavorites)},
                      {insight(&paintFavorites, WidgetFamily::large, samples())}};
    for (bool dark : {false, true})
        EXPECT_TRUE(corvane::testing::matchesBaseline(favorites.paint(dark), "widgets", dark ? "favorites-dark" : "favorites-light"));
    expectInsightSheet(&PublishedWidgetView::paint, "published", {noLists, noPages});
}

TEST(WidgetShots, AgentsTodayAndProjectsInEverySizeAndEmpty) {
    // `noTiles` and `focused` both have an empty tile list, but `focused` also names two agents as
    // its selection, so the view's empty state is drawn with and without a focus. `oneTile` is the
    // shortest list that is not empty.
    WidgetSnapshot noLists, noTiles = samples(), oneTile = samples(), focused = samples();
    noLists.generatedAt = kNow;
    noTiles.tiles->clear();
    oneTile.tiles->resize(1);
    focused.tiles->clear();
    focused.focus = WidgetSnapshot::Focus{.names = {"Codex", "Gemini CLI"}};
    expectInsightSheet(&AgentsWidgetView::paint, "agents", {noLists, noTiles, focused, oneTile});

    WidgetSnapshot today = samples();
    today.today = WidgetSnapshot::Totals{.tokens = 2'345'678, .cost = 31.2, .prompts = 1, .activeSeconds = 9000};
    // Only the sessions are taken, so the argument 2 has no effect on the result: all five come
    // along.
    today.working = snapshot(2).working;
    // Copied after the totals and sessions are set, so the second row differs from the first by
    // the absent cost and tiles alone.
    WidgetSnapshot noCost = today;
    noCost.today->cost.reset();
    noCost.tiles.reset();
    Sheet sheet{kNow};
    sheet.rows = {{insight(&paintToday, WidgetFamily::small, today), insight(&paintToday, WidgetFamily::medium, today)},
                  {insight(&paintToday, WidgetFamily::small, noCost), insight(&paintToday, WidgetFamily::medium, noCost)},
                  {insight(&paintToday, WidgetFamily::small, std::nullopt), insight(&paintToday, WidgetFamily::small, noLists)}};
    for (bool dark : {false, true})
        EXPECT_TRUE(corvane::testing::matchesBaseline(sheet.paint(dark), "widgets", dark ? "today-dark" : "today-light"));

    WidgetSnapshot noProjects = samples();
    noProjects.projects->clear();
    expectInsightSheet(&ProjectsWidgetView::paint, "projects", {noLists, noProjects});
}

TEST(WidgetShots, YearAndHoursInEverySizeAndEmpty) {
    // `noYear` has no year at all, while `emptyYear` keeps its start and totals but has no daily
    // values. `sixRows` keeps its hours with the last row taken off, so the view meets a table
    // that is present but incomplete.
    WidgetSnapshot noYear = samples(), emptyYear = samples(), noHours = samples(), sixRows = samples();
    noYear.year.reset();
    emptyYear.year->values.clear();
    noHours.hours.reset();
    sixRows.hours->pop_back();
    expectInsightSheet(&paintYear, "year", {noYear, emptyYear});
    expectInsightSheet(&HoursWidgetView::paint, "hours", {noHours, sixRows});
}

TEST(WidgetShots, LimitsInEverySizeAndRecordCount) {
    Sheet sheet{kNow};
    // One row per record count and one column per size, so a column shows how a size copes as
    // records are added.
    for (int count : {1, 2, 5, 7}) {
        std::vector<Sheet::Cell> row;
        for (WidgetFamily f : allFamilies) row.push_back(limits(f, snapshot(count)));
        sheet.rows.push_back(row);
    }
    for (bool dark : {false, true})
        EXPECT_TRUE(corvane::testing::matchesBaseline(sheet.paint(dark), "widgets", dark ? "limits-dark" : "limits-light"));
}

TEST(WidgetShots, WorkingAndEmptyStates) {
    WidgetSnapshot empty;
    // Both have no agents and no sessions; `narrowed` also carries a focus, which lets the views
    // tell an empty selection from an empty snapshot.
    WidgetSnapshot narrowed = empty;
    narrowed.focus = WidgetSnapshot::Focus{.names = {"Work", "Personal"}, .palette = palette("#0A84FF", "#64D2FF", "#0A84FF"),
                                           .agent = std::nullopt};
    WidgetSnapshot notesOnly = snapshot(0);
    // A single record with a note and no windows, so there is text to show but no limit to draw.
    notesOnly.agents = {records(3)[2]};
    Sheet sheet{kNow};
    sheet.rows.push_back({working(WidgetFamily::medium, snapshot(2)), working(WidgetFamily::large, snapshot(2))});
    sheet.rows.push_back({working(WidgetFamily::medium, std::nullopt), working(WidgetFamily::medium, narrowed),
                          working(WidgetFamily::medium, empty)});
    sheet.rows.push_back({limits(WidgetFamily::small, std::nullopt), limits(WidgetFamily::small, empty),
                          limits(WidgetFamily::small, narrowed), limits(WidgetFamily::small, notesOnly)});
    for (bool dark : {false, true})
        EXPECT_TRUE(corvane::testing::matchesBaseline(sheet.paint(dark), "widgets", dark ? "working-dark" : "working-light"));
}

// The host's placed windows as they are on screen, one per size: the rounded shape over what lies
// below (here the sheet), nothing drawn outside it.
TEST(WidgetShots, HostWindowInEachSize) {
    for (bool dark : {false, true}) {
        std::vector<QImage> grabs;
        for (WidgetFamily f : allFamilies) {
            // The large window shows the working list and the others show limits, so both kinds
            // pass through the host. The window goes away at the end of each turn, which is why
            // its image is kept instead.
            host::WidgetWindow window({.id = "w", .kind = f == WidgetFamily::large ? "working" : "limits", .size = f});
            window.show(snapshot(5), kNow, dark);
            grabs.push_back(corvane::testing::stillShot(&window));
            // The image's size is counted in pixels, so this holds when the window is grabbed at
            // one pixel per unit.
            EXPECT_EQ(QSizeF(grabs.back().size()), familySize(f));
        }
        constexpr int gap = 12;
        int width = gap, height = 0;
        for (const QImage& g : grabs) width += g.width() + gap, height = std::max(height, g.height());
        // The width already includes a gap on both sides, while the height so far is the tallest
        // image alone and needs its two gaps added here.
        QImage sheet(width, height + 2 * gap, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(dark ? QColor(40, 40, 44) : QColor(200, 200, 206));
        QPainter painter(&sheet);
        int x = gap;
        // Images are laid over the filled ground with their transparency kept, so the ground shows
        // wherever a window left its corners clear.
        for (const QImage& g : grabs) painter.drawImage(x, gap, g), x += g.width() + gap;
        // The painter would otherwise still be active on the image while it is being compared.
        painter.end();
        EXPECT_TRUE(corvane::testing::matchesBaseline(sheet, "widgets", dark ? "host-windows-dark" : "host-windows-light"));
    }
}

}  // namespace widget_shots_tests

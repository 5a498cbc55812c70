// The session cards, the sessions widget and the published widget: chip priorities and texts, the
// grid's plans, the empty states, what each part opens, and page links that survive the
// application's reading of them.
#include "CorvWidgetsUI/InsightWidgetViews/PublishedWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/SessionCard.h"
#include "CorvWidgetsUI/InsightWidgetViews/SessionsWidgetView.h"
#include "CorvWidgetsUI/Kit/WidgetColors.h"
#include "CorvWidgetsUI/Kit/WidgetFormat.h"
#include "Corvane/Store/AppModel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QUrl>

namespace corvwidgets::sessions_published_widget_tests {
namespace {

using WS = WidgetSnapshot;
using Card = WS::Card;
using Shown = WS::CardsShown;
constexpr double kNow = 1'766'050'000;  // Thursday 18 December 2025, 09:33 UTC

// One brand colour serves as both gradients, and the unset accent leaves accentColor to fall back
// on the gradient.
WS::Palette palette(const char* brand) { return {.light = {brand}, .dark = {brand}, .brand = brand, .accent = std::nullopt}; }

// Each optional part is filled in, so an unlimited budget yields the whole chip table; tests that
// need a gap start from this card and remove one thing. It was created exactly three days before
// kNow, and its single prompt exercises the singular text.
Card fullCard() {
    return {.id = "s1", .agent = "claude", .accountName = "Work", .title = "Fix the parser", .path = "~/src/tovarin",
            .branch = "main", .state = WS::Session::State::running, .updated = kNow - 300, .created = kNow - 3 * 86400,
            .spanSeconds = 7200, .activeSeconds = 3600, .model = "opus", .tokens = 120'000, .cost = 2.5, .prompts = 1,
            .artifacts = 4, .favorite = true, .palette = palette("#D97757")};
}

// Reduces chips to their ids, so a test can compare which were chosen and in what order without
// depending on their texts.
QStringList ids(const std::vector<InsightPieces::Chip>& chips) {
    QStringList out;
    for (const auto& c : chips) out << c.id;
    return out;
}

TEST(SessionCard, ChipsByPriorityInTableOrder) {
    // A UTC calendar keeps the day and age chips independent of the machine's time zone.
    const auto utc = ludrel::Calendar::utc();
    struct Case {
        int budget;
        QStringList ids;
    } cases[] = {
        {0, {}},
        {1, {"last"}},
        {3, {"acct", "last", "model"}},
        {4, {"acct", "last", "model", "tokens"}},
        {SessionCard::kEveryChip, {"acct", "last", "day", "age", "span", "active", "model", "tokens", "cost", "prompts", "arts"}},
    };
    // The budget picks chips by priority, but the result keeps the table's order. A budget of 1
    // keeps "last"; at 3 "acct" joins it and stands in front of it, although "last" was the first
    // to be kept.
    for (const auto& c : cases) EXPECT_EQ(ids(SessionCard::chips(fullCard(), kNow, c.budget, false, utc)), c.ids) << c.budget;

    // The explicit English locale fixes the date text. The indices below follow the full id list
    // above: 2 is "day", 3 "age", 6 "model", 7 "tokens" and 9 "prompts".
    const auto all = SessionCard::chips(fullCard(), kNow, SessionCard::kEveryChip, true, utc, QLocale(QLocale::English));
    EXPECT_EQ(all[2].text, "15 Dec 2025");
    EXPECT_EQ(all[3].text, "3 days old");
    EXPECT_EQ(all[9].text, "1 prompt");
    EXPECT_EQ(all[6].tint, accentColor(fullCard().palette, true)) << "only the model is tinted";
    EXPECT_FALSE(all[7].tint);

    Card sparse = fullCard();
    sparse.cost = 0.004;
    // Zero prompts still make a chip, unlike a cost below a cent, so the count reads "0 prompts"
    // instead of vanishing.
    sparse.prompts = 0;
    sparse.created = kNow + 86400;  // a clock ahead of ours
    // Without an account the list starts at "last", which moves the other chips one place forward:
    // index 2 is now "age", not "day".
    sparse.accountName.reset();
    const auto few = SessionCard::chips(sparse, kNow, SessionCard::kEveryChip, false, utc);
    EXPECT_FALSE(ids(few).contains("cost")) << "below a cent adds no chip";
    EXPECT_EQ(few[2].text, "0 days old");
    EXPECT_EQ(few.back().id, "arts");
    // "prompts" stands just before "arts", so counting from the end finds it however many chips
    // were dropped earlier.
    EXPECT_EQ(few[few.size() - 2].text, "0 prompts");
}

TEST(SessionCard, AgeCountsCalendarDaysOfTheZone) {
    const double lateEvening = 1'765'990'800;  // 17 Dec 2025 17:00 UTC
    // Only about sixteen and a half hours lie between the two times, yet midnight UTC falls
    // between them, so the age is one day. Dividing the seconds by 86400 would give 0.
    EXPECT_EQ(SessionCard::ageDays(lateEvening, kNow, ludrel::Calendar::utc()), 1);
    // Eight hours further east 17:00 UTC is already 01:00 on the 18th, the same day as kNow there.
    EXPECT_EQ(SessionCard::ageDays(lateEvening, kNow, ludrel::Calendar::fixed(8 * 3600)), 0) << "both on the 18th in UTC+8";
    // A creation time in the future gives 0, never a negative age.
    EXPECT_EQ(SessionCard::ageDays(kNow + 5 * 86400, kNow, ludrel::Calendar::utc()), 0);
}

TEST(SessionCard, BranchOnlyWhenBothFit) {
    Card c = fullCard();
    EXPECT_TRUE(SessionCard::placeWithBranch(c, 400));
    // The same path and branch that fit in 400 points do not fit in 60, so the answer depends on
    // the width and not just on there being a branch.
    EXPECT_FALSE(SessionCard::placeWithBranch(c, 60));
    c.branch = "";
    EXPECT_TRUE(SessionCard::placeWithBranch(c, 60)) << "an empty branch shows no label to make room for";
}

// Builds a snapshot with the newest card first, of which the first `favorites` cards are starred.
// With no favourites asked for, the favourites list is empty although there are recent cards.
WS withCards(int count, int favorites = 0) {
    WS s;
    s.generatedAt = kNow;
    // The list is set even for a count of 0. An unset list means that nothing was delivered yet
    // and gets a different empty sentence from a list without cards.
    s.recent = std::vector<Card>{};
    for (int i = 0; i < count; ++i) {
        Card c = fullCard();
        // The space in the id is deliberate test data: links must carry it as %20.
        c.id = "session " + std::to_string(i);
        c.agent = "agent" + std::to_string(i);  // one card per agent, so none is cut from the newest
        // Each card is a minute older than the one before, so the vector's order is also the order
        // by time.
        c.updated = kNow - 60.0 * i;
        c.favorite = i < favorites;
        s.recent->push_back(c);
    }
    return s;
}

TEST(SessionsWidget, PlansEmptyStatesAndBackdrop) {
    // Plans run from most to least content: rows from four down to one, and for each row count the
    // chip budgets from all chips down to 6 and then 4. That makes 4 × 3 = 12 plans for seven
    // cards in one column.
    const auto seven = SessionsWidgetView::plans(7, 1);
    ASSERT_EQ(seven.size(), 12u);
    EXPECT_EQ(seven.front(), (SessionCard::Plan{4, SessionCard::kEveryChip}));
    EXPECT_EQ(seven[1], (SessionCard::Plan{4, 6}));
    EXPECT_EQ(seven.back(), (SessionCard::Plan{1, 4}));
    // Three cards at two to a row need two rows, the half-filled one included.
    EXPECT_EQ(SessionsWidgetView::plans(3, 2).front().rows, 2);
    // No cards still give one row with its three chip budgets, so a caller that takes the first or
    // last plan finds one.
    EXPECT_EQ(SessionsWidgetView::plans(0, 1).size(), 3u);

    using E = SessionsWidgetView::Empty;
    // `noRecent` has no list at all, `none` has an empty one, and `two` has cards but no
    // favourites; each leads to its own empty state below.
    WS noRecent, none = withCards(0), two = withCards(2);
    EXPECT_EQ(SessionsWidgetView::empty(nullptr, Shown::recent), (E{"rectangle.stack", "Open Tovarin to show your sessions."}));
    EXPECT_EQ(SessionsWidgetView::empty(&noRecent, Shown::favorites), (E{"rectangle.stack", "Open Tovarin to show your sessions."}));
    EXPECT_EQ(SessionsWidgetView::empty(&none, Shown::recent), (E{"rectangle.stack", "No sessions yet."}));
    EXPECT_EQ(SessionsWidgetView::empty(&two, Shown::favorites), (E{"star", "Star a session in Tovarin to keep it here."}));
    EXPECT_FALSE(SessionsWidgetView::empty(&two, Shown::recent));

    // The backdrop goes from no palette without a snapshot, to the fallback for an empty list, to
    // the cards' own palette, and a focus palette replaces that.
    EXPECT_FALSE(SessionsWidgetView::backdropPalette(nullptr, Shown::recent));
    EXPECT_EQ(SessionsWidgetView::backdropPalette(&none, Shown::recent), InsightPieces::corvFallback());
    EXPECT_EQ(SessionsWidgetView::backdropPalette(&two, Shown::recent), fullCard().palette);
    two.focus = WS::Focus{.names = {"Work"}, .palette = palette("#0A84FF")};
    EXPECT_EQ(SessionsWidgetView::backdropPalette(&two, Shown::recent)->brand, "#0A84FF");
}

// The widget's own link is that of the first card shown, whatever the size. Only the extra large
// case here has a link area per card, and a favourites list with nothing in it leads to the
// overview.
TEST(SessionsWidget, EachCardOpensItsSession) {
    struct Case {
        WidgetFamily family;
        int cards;
        Shown shown;
        int links;
        QString widget;
    } cases[] = {
        {WidgetFamily::small, 3, Shown::recent, 1, "tovarin://session/session%200"},
        {WidgetFamily::medium, 3, Shown::recent, 1, "tovarin://session/session%200"},
        {WidgetFamily::extraLarge, 3, Shown::recent, 3, "tovarin://session/session%200"},
        {WidgetFamily::large, 3, Shown::favorites, 0, "tovarin://overview"},
    };
    for (const auto& c : cases) {
        const WS s = withCards(c.cards);
        QImage image(familySize(c.family).toSize(), QImage::Format_ARGB32_Premultiplied);
        // Declared after the image, so the painter is destroyed first and never outlives the
        // device it draws on.
        QPainter p(&image);
        WidgetLink links;
        // Painting also records the links, so the checks below read what was really laid out for
        // this size.
        SessionsWidgetView::paint(p, QRectF(QPointF(), familySize(c.family)), &s, c.family, {false, kNow}, links, c.shown);
        EXPECT_EQ(links.widgetUrl(), c.widget);
        // ASSERT stops the test on a wrong count, as the loop below indexes the areas without
        // checking.
        ASSERT_EQ(int(links.areas().size()), c.links) << int(c.family);
        for (int i = 0; i < c.links; ++i) EXPECT_EQ(links.areas()[std::size_t(i)].url, DeepLink::session("session " + std::to_string(i)));
    }
}

// The page address travels as a query value, so it must be encoded once on the way out and decoded
// once on the way in. The pages hold "&" and "+", which have a meaning of their own in a query,
// and "%C3%A9", which must not come back as a decoded letter.
TEST(PublishedWidget, PageLinksComeBackUnchanged) {
    for (const char* page : {"https://claude.ai/public/artifacts/a+b&c=d", "https://claude.ai/public/artifacts/%C3%A9t%C3%A9=1+1"}) {
        const QString link = PublishedWidgetView::pageLink(page);
        EXPECT_TRUE(link.startsWith("tovarin://published?url=https%3A%2F%2Fclaude.ai")) << link.toStdString();
        const auto opened = corvane::AppModel::publishedPage(QUrl(link));
        ASSERT_TRUE(opened) << link.toStdString();
        // Compared in fully encoded form, because other forms of a QUrl may show the escapes as
        // letters and hide a difference.
        EXPECT_EQ(opened->toString(QUrl::FullyEncoded).toStdString(), page);
    }
    // Cuts off the fixed front to check the value alone. An unescaped "&" would end the value and
    // "#" would start a fragment; "+" becomes %2B so that no reader takes it for a space.
    const QString value = PublishedWidgetView::pageLink("https://x.test/a b?q=1&r=+#f").mid(QString("tovarin://published?url=").size());
    EXPECT_EQ(value, "https%3A%2F%2Fx.test%2Fa%20b%3Fq%3D1%26r%3D%2B%23f");
}

TEST(PublishedWidget, DetailRowsAndLinks) {
    WS::Page page{.url = "https://claude.ai/public/artifacts/1", .title = "Chart", .account = "Work", .at = kNow - 120, .symbol = "globe"};
    // Account and age are joined by a dot. When either is missing the dot goes too, as the next
    // checks show, and with both missing the text is empty.
    EXPECT_EQ(PublishedWidgetView::detail(page, kNow), QString::fromUtf8("Work · ") + WidgetFormat::relative(kNow - 120, kNow));
    page.at.reset();
    EXPECT_EQ(PublishedWidgetView::detail(page, kNow), "Work");
    page.account.reset();
    EXPECT_EQ(PublishedWidgetView::detail(page, kNow), "");
    // There is room for 30 rows and there are 12 pages, but the list stops at 10.
    EXPECT_EQ(PublishedWidgetView::rowsShown(12, 1000, 24, 9), 10);
    // Exactly three rows of 24 with two gaps of 9, or 90 points: no gap is counted after the last
    // row.
    EXPECT_EQ(PublishedWidgetView::rowsShown(12, 3 * 24 + 2 * 9, 24, 9), 3);

    WS s;
    s.published = std::vector<WS::Page>(3, page);
    // The cast gives both list entries the type WS*; a bare nullptr would leave the loop's list
    // without a common type. The null snapshot must keep the widget's link but offer no rows.
    for (WS* snapshot : {&s, static_cast<WS*>(nullptr)}) {
        QImage image(364, 382, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        WidgetLink links;
        PublishedWidgetView::paint(p, image.rect(), snapshot, WidgetFamily::large, {false, kNow}, links);
        EXPECT_EQ(links.widgetUrl(), "tovarin://published");
        EXPECT_EQ(links.areas().size(), snapshot ? 3u : 0u);
    }
}

}  // namespace
}  // namespace corvwidgets::sessions_published_widget_tests

// The dashboard screen over a stand-in model: the grid's columns, the list, the empty states, what a
// clock tick rebuilds, the filter bar's titles, menus and geometry, and the screen pushed on top.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Contrast.h"
#include "Corvane/Views/Agent/AgentDashboardView.h"
#include "Corvane/Views/Agent/DashboardFilterBar.h"
#include "Corvane/Views/Agent/DashboardHero.h"
#include "Corvane/Views/Agent/PublishedButton.h"
#include "Corvane/Views/Agent/SessionCard.h"
#include "Corvane/Views/Components/ActionStrip.h"
#include "Corvane/Views/Components/ChipButton.h"
#include "Corvane/Views/Overlay/FavoriteStar.h"
#include "Corvane/Views/List/LazyList.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "FakeDashboardModel.h"
#include "Support/AppFakes.h"
#include "Support/ScopedSwitches.h"

namespace dashboard_view_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::SessionSummary;

namespace {

void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

std::vector<SessionSummary> sessions(int n, double now) {
    std::vector<SessionSummary> out;
    for (int i = 0; i < n; ++i) {
        SessionSummary s = makeSession(AgentID::codex, "v" + std::to_string(i), now - 3600.0 * (i + 1), i + 1);
        s.cwd = "/work/project-" + std::to_string(i % 3);
        s.tokens.input = 1000 * (i + 1);
        out.push_back(s);
    }
    return out;
}

QStringList menuTitles(const std::vector<PopupItem>& items) {
    QStringList out;
    for (const auto& i : items)
        out << (i.kind == PopupItem::Kind::separator ? QString("—") : (i.checked ? "✓" : "") + i.title);
    return out;
}

class DashboardViewTest : public ::testing::Test {
protected:
    DashboardViewTest() : prefs(QString(), true), model(prefs) {
        model.snap.agent = AgentID::codex;
        model.snap.name = "Codex";
        model.snap.data.now = 2'000'000'000;
        model.setSessions(sessions(30, model.snap.data.now));
        model.snap.data.total = 30;
    }
    Preferences prefs;
    FakeDashboardModel model;
};

}  // namespace

TEST_F(DashboardViewTest, GridColumnsAreAtLeast318WideWith16Between) {
    AgentDashboardView view(model);
    view.show();
    // Width of the list's items: the view less 26 on each side.
    for (auto [inner, columns] : std::vector<std::pair<int, int>>{{300, 1}, {317, 1}, {652, 2}, {651, 1}, {986, 3}, {1400, 4}}) {
        view.resize(inner + 52, 700);
        settle();
        const double width = view.list()->viewport()->width() - 52;
        const int expected = std::max(1, int((width + 16) / (318 + 16)));
        EXPECT_EQ(view.list()->columns(), expected) << inner;
    }
}

TEST_F(DashboardViewTest, AClockTickRebuildsOnlyCardsWhoseTextChanged) {
    AgentDashboardView view(model);
    view.resize(1100, 900);
    view.show();
    settle();
    const auto shown = view.list()->visibleIndexes();
    ASSERT_FALSE(shown.empty());
    std::map<int, int> before;
    for (int i : shown) before[i] = view.cardFor(i)->rebuilds();
    // Ten seconds on: every relative time ("1h ago" and older) reads the same.
    model.snap.data.now += 10;
    view.refresh();
    for (int i : shown) EXPECT_EQ(view.cardFor(i)->rebuilds(), before[i]) << i;
    // One session moves on: only its card is rebuilt.
    model.change(0, [](ludrel::SessionSummary& s) { s.promptCount += 1; });
    view.refresh();
    for (int i : shown) EXPECT_EQ(view.cardFor(i)->rebuilds(), before[i] + (i == 0 ? 1 : 0)) << i;
}

// Where the viewport paints a raster image, the grid draws its cards' pictures itself, in bands on the
// workers, and the cards leave theirs out: the frame has the pixels of the cards drawing their own (as
// with the bands switched off), whole, for a region across cards, scrolled so that the viewport's edge
// cuts cards, and at the display scales where a card's edge falls inside a pixel.
TEST_F(DashboardViewTest, CardsTheGridDrawsInBandsHaveThePixelsTheyDrawThemselves) {
    AgentDashboardView view(model);
    view.resize(1100, 900);
    view.show();
    settle();
    Switches ownPictures;
    ownPictures.noBands = true;
    const auto drawn = [&](const QRegion& region, double scale, bool bands) {
        std::optional<ScopedSwitches> off;
        if (!bands) off.emplace(ownPictures);
        QImage image((QSizeF(view.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), region);
        return image;
    };
    for (double scrolled : {0.0, 333.0}) {
        view.list()->setScrollOffset(scrolled);
        settle();
        for (double scale : {1.0, 1.5, 2.0})
            for (const QRegion& region : {QRegion(), QRegion(40, 210, 700, 333) + QRegion(500, 20, 90, 800)}) {
                SCOPED_TRACE(::testing::Message() << scrolled << " " << scale << " " << region.rectCount());
                EXPECT_TRUE(drawn(region, scale, true) == drawn(region, scale, false));
            }
    }
}

TEST_F(DashboardViewTest, EmptyStatesAndTheListLayout) {
    AgentDashboardView view(model);
    view.resize(900, 700);
    view.show();
    EXPECT_EQ(view.emptyTitle(), "");
    model.state.setLayout(DashboardLayout::list);
    view.refresh();
    EXPECT_EQ(view.list()->columns(), 1);
    EXPECT_FALSE(view.list()->delegate()->usesWidgets());

    struct Case {
        bool storeEmpty, indexing, favoritesOnly, hasFavorites;
        const char* title;
    };
    for (const Case& c : {Case{true, true, false, false, "Reading Codex history…"}, Case{true, false, false, false, "No sessions yet"},
                          Case{false, false, true, false, "No favorites yet"}, Case{false, false, true, true, "Nothing matches"},
                          Case{false, false, false, false, "Nothing to show"}}) {
        model.snap.data.visible.clear();
        model.snap.data.storeEmpty = c.storeEmpty;
        model.snap.data.indexing = c.indexing;
        model.snap.data.hasFavorites = c.hasFavorites;
        model.state.setFavoritesOnly(c.favoritesOnly);
        view.refresh();
        EXPECT_EQ(view.emptyTitle().toStdString(), c.title);
    }
}

// A list line's tip follows the pointer over its parts: the whole title over a cut title, none over the
// folder; it goes when the grid takes the list's place.
TEST_F(DashboardViewTest, ListLineTipsFollowThePointerAndGoWithTheList) {
    std::vector<SessionSummary> list = sessions(3, model.snap.data.now);
    list[0].title = std::string(40, 'w') + " rework the importer so that every broken row is skipped and reported";
    model.setSessions(list);
    model.state.setLayout(DashboardLayout::list);
    AgentDashboardView view(model);
    view.resize(700, 600);
    view.show();
    settle();
    QWidget* viewport = view.list()->viewport();
    const QRectF line = view.list()->itemRect(0).translated(0, -view.list()->scrollOffset());
    auto moveTo = [&](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    moveTo(QPointF(line.left() + 80, line.top() + DashboardRowStyle{}.titleTop + 9));
    EXPECT_EQ(viewport->accessibleDescription(), QString::fromStdString(list[0].title));
    moveTo(QPointF(line.left() + 80, line.bottom() - 10));
    EXPECT_EQ(viewport->accessibleDescription(), "");
    moveTo(QPointF(line.left() + 80, line.top() + DashboardRowStyle{}.titleTop + 9));
    model.state.setLayout(DashboardLayout::grid);
    view.refresh();
    EXPECT_EQ(viewport->accessibleDescription(), "");
}

// A store with sessions of which none is shown says what hides them, and its button shows them again.
TEST_F(DashboardViewTest, AnEmptyDashboardSaysWhatHidesTheSessionsAndShowsThemOnClick) {
    AgentDashboardView view(model);
    view.resize(900, 700);
    view.show();
    model.snap.data.visible.clear();
    model.snap.data.storeEmpty = false;
    model.snap.data.hasFavorites = true;
    // The empty state shown now (one replaced is deleted later, so it may still be found hidden).
    auto action = [&]() -> QAbstractButton* {
        for (auto* b : view.findChildren<QAbstractButton*>("emptyStateAction"))
            if (b->isVisibleTo(&view)) return b;
        return nullptr;
    };

    model.state.setSearch("zebra");
    model.state.setNamedOnly(true);
    view.refresh();
    DashboardEmptyReason why = DashboardEmptyReason::of(model);
    EXPECT_EQ(view.emptyTitle(), "Nothing matches");
    EXPECT_EQ(why.message, "Every session of Codex is hidden by the search “zebra” and “Named only”.");
    ASSERT_NE(action(), nullptr);
    EXPECT_EQ(action()->accessibleName(), "Show all sessions");
    QTest::mouseClick(action(), Qt::LeftButton, {}, action()->rect().center());
    EXPECT_EQ(model.state.search(), "");
    EXPECT_FALSE(model.state.namedOnly());

    // Nothing set: every session is a scripted run, hidden until the box is on.
    model.snap.data.stats.programmatic = 4;
    view.refresh();
    EXPECT_EQ(view.emptyTitle(), "Only scripted sessions");
    EXPECT_TRUE(DashboardEmptyReason::of(model).message.startsWith("All 4 sessions of Codex were started by a script"));
    ASSERT_NE(action(), nullptr);
    QTest::mouseClick(action(), Qt::LeftButton, {}, action()->rect().center());
    ASSERT_FALSE(model.calls.isEmpty());
    EXPECT_EQ(model.calls.back(), "programmatic:1");

    // Nothing set and nothing scripted: the sessions are empty ones; no button.
    model.snap.data.stats.programmatic = 0;
    view.refresh();
    EXPECT_EQ(view.emptyTitle(), "Nothing to show");
    EXPECT_EQ(action(), nullptr);
}

// A new search or filter shows its results from the top; a changed list under the same query keeps its place.
TEST_F(DashboardViewTest, NewResultsStartAtTheTop) {
    auto many = sessions(60, model.snap.data.now);
    model.setSessions(many);
    AgentDashboardView view(model);
    view.resize(900, 700);
    view.show();
    view.refresh();
    settle();
    view.list()->scrollToBottom();
    ASSERT_GT(view.list()->scrollOffset(), 0);

    many.pop_back();  // a scan changed the list: the place is kept
    model.setSessions(many);
    view.refresh();
    EXPECT_GT(view.list()->scrollOffset(), 0);

    model.state.setSearch("v1");
    many.resize(20);
    model.setSessions(many);
    view.refresh();
    EXPECT_EQ(view.list()->scrollOffset(), 0);
}

TEST_F(DashboardViewTest, APathShowsAScreenOverTheDashboardAndBackPopsIt) {
    AgentDashboardView view(model);
    view.resize(900, 700);
    view.show();
    EXPECT_EQ(view.layer(), nullptr);
    model.state.setPath({model.shown(2).id()});
    view.pathChanged();
    ASSERT_NE(view.layer(), nullptr);
    EXPECT_FALSE(view.list()->isVisible());
    auto* title = view.layer()->findChild<QLabel*>("pushedTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), model.shown(2).title);
    auto* back = view.layer()->findChild<QAbstractButton*>("backButton");
    ASSERT_NE(back, nullptr);
    back->click();
    ASSERT_FALSE(model.calls.isEmpty());
    EXPECT_EQ(model.calls.last(), "pop");
    model.state.setPath({});
    view.pathChanged();
    EXPECT_EQ(view.layer(), nullptr);
    EXPECT_TRUE(view.list()->isVisible());
}

// The keyboard reaches what a card offers and nothing hidden: Tab goes from the card through its
// buttons (the star once the card's focus shows it) and then out of the cards, Shift+Tab back to the
// star; arrow keys move between cards, sideways by one and up and down by a line; Enter opens. In the
// compact list the same keys move the current line, and Enter opens it.
TEST_F(DashboardViewTest, KeyboardWalksCardsTheirButtonsAndLines) {
    AgentDashboardView view(model);
    view.resize(1100, 800);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    auto focus = [] { return QApplication::focusWidget(); };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focus(), key, m);
        settle();
    };
    ASSERT_NE(view.cardFor(0), nullptr);
    view.cardFor(0)->setFocus(Qt::TabFocusReason);
    settle();
    QStringList reached;
    auto inCard = [&](QWidget* w) {
        for (; w; w = w->parentWidget())
            if (qobject_cast<SessionCard*>(w)) return true;
        return false;
    };
    for (int i = 0; i < 20 && focus() && (focus() == view.cardFor(0) || view.cardFor(0)->isAncestorOf(focus())); ++i) {
        QWidget* f = focus();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isVisible());
        if (auto* star = qobject_cast<FavoriteStar*>(f)) {
            EXPECT_GT(star->targetOpacity(), 0) << "a hidden star took the focus";
            reached << "star";
        } else if (auto* strip = dynamic_cast<ActionStrip*>(f)) {
            ASSERT_TRUE(strip->focusedAction());
            const ActionStrip::Action& a = strip->actions()[size_t(*strip->focusedAction())];
            reached << (a.title.isEmpty() ? QString::fromStdString(a.id) : a.title);
        } else {
            reached << (f == view.cardFor(0) ? "card" : f->metaObject()->className());
        }
        press(Qt::Key_Tab);
    }
    ASSERT_NE(focus(), nullptr);
    EXPECT_FALSE(inCard(focus())) << "Tab stayed among the cards: " << focus()->metaObject()->className();
    EXPECT_EQ(reached.join(", "), "card, 1 prompt, Conversation, Resume, resume-more, Rename, Open, More, Delete, star");
    press(Qt::Key_Backtab);  // back into a card, on its last control
    EXPECT_NE(qobject_cast<FavoriteStar*>(focus()), nullptr) << (focus() ? focus()->metaObject()->className() : "none");

    // Space on a button runs it; Enter on the card opens the session.
    view.cardFor(0)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_FALSE(model.calls.isEmpty());
    EXPECT_TRUE(model.calls.last().startsWith("open:v0:")) << model.calls.last().toStdString();

    const int columns = view.list()->columns();
    ASSERT_GE(columns, 2);
    press(Qt::Key_Right);
    EXPECT_EQ(focus(), view.cardFor(1));
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), view.cardFor(1 + columns));
    press(Qt::Key_Left);
    EXPECT_EQ(focus(), view.cardFor(columns));
    press(Qt::Key_Up);
    EXPECT_EQ(focus(), view.cardFor(0));
    press(Qt::Key_Up);  // nothing above the first line
    EXPECT_EQ(focus(), view.cardFor(0));
    press(Qt::Key_End);  // the last card, scrolled into view
    ASSERT_NE(view.cardFor(29), nullptr);
    EXPECT_EQ(focus(), view.cardFor(29));

    model.state.setLayout(DashboardLayout::list);
    view.refresh();
    settle();
    view.list()->setFocus(Qt::TabFocusReason);
    settle();
    const int first = view.list()->currentIndex();  // the first line in view
    ASSERT_GE(first, 0);
    ASSERT_LE(first, 26);
    EXPECT_TRUE(view.list()->visibleIndexes().front() == first);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(view.list()->currentIndex(), first + 2);
    press(Qt::Key_Up);
    press(Qt::Key_Enter);
    EXPECT_TRUE(model.calls.last().startsWith(QString("open:v%1:").arg(first + 1))) << model.calls.last().toStdString();
}

// A screen over the dashboard (a transcript) takes the keyboard, and Escape or Alt+Left go back.
TEST_F(DashboardViewTest, EscapeAndAltLeftGoBackFromTheScreenOnTop) {
    AgentDashboardView view(model);
    view.resize(900, 700);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    ASSERT_NE(view.cardFor(0), nullptr);
    view.cardFor(0)->setFocus(Qt::TabFocusReason);
    model.state.setPath({model.shown(0).id()});
    view.pathChanged();
    settle();
    ASSERT_NE(view.layer(), nullptr);
    for (QKeyCombination key : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::AltModifier, Qt::Key_Left)}) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f == view.layer() || view.layer()->isAncestorOf(f));
        model.calls.clear();
        QTest::keyClick(f, key.key(), key.keyboardModifiers());
        settle();
        EXPECT_EQ(model.calls, QStringList{"pop"});
    }
    model.state.setPath({});
    view.pathChanged();
    settle();
    // Back on the card it left from (the list may have bound it to a new widget meanwhile).
    auto* card = qobject_cast<SessionCard*>(QApplication::focusWidget());
    ASSERT_NE(card, nullptr) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(card->value().session->id(), model.shown(0).id());
}

TEST_F(DashboardViewTest, FilterBarTitlesMenusAndSelection) {
    DashboardFilterBar bar(model);
    EXPECT_EQ(bar.titles().join("|"), "All projects (0)|Last activity|Named only|Favorites only|Include SDK & subagents|Select|layout");
    EXPECT_EQ(menuTitles(bar.projectMenu()).join("|"), "✓All projects|—");
    model.snap.data.projects = {"/work/a", "/work/b/"};
    model.snap.data.sources = {"vscode", "exec", "sdk"};
    model.snap.data.programmaticSources = {"exec", "sdk"};
    model.snap.accounts = {{"codex", "Default"}, {"codex~1234abcd", "work"}};
    model.state.setProject("/work/b/");
    model.state.setAccount("codex~1234abcd");
    bar.refresh();
    EXPECT_EQ(bar.titles().join("|"),
              "b|work|All sources|Last activity|Named only|Favorites only|Include SDK & subagents|Select|layout");
    EXPECT_EQ(menuTitles(bar.sourceMenu()).join("|"), "✓All sources|—|vscode|—|SDK & subagents|exec|sdk");
    model.snap.data.sources = {"exec", "sdk"};
    EXPECT_EQ(menuTitles(bar.sourceMenu()).join("|"), "✓All sources|—|SDK & subagents|exec|sdk");
    EXPECT_EQ(menuTitles(bar.accountMenu()).join("|"), "All accounts|—|Default|✓work");
    EXPECT_EQ(menuTitles(bar.sortMenu()).first(), "✓Last activity");
    bar.sourceMenu()[3].action();
    EXPECT_EQ(model.calls.last(), "source:exec");

    model.state.setSelecting(true);
    model.state.setSelected({model.shown(0).id()});
    model.cant = "Tovarin can't delete Codex sessions yet. Delete them in Codex.";
    bar.refresh();
    EXPECT_TRUE(bar.titles().join("|").endsWith("1 selected|Select all|Favorite|Delete|Done|layout"));
    EXPECT_FALSE(bar.control("Delete")->isEnabled());
    EXPECT_TRUE(bar.control("Favorite")->isEnabled());
    qobject_cast<QAbstractButton*>(bar.control("Done"))->click();
    EXPECT_FALSE(model.state.selecting());
    EXPECT_TRUE(model.state.selected().empty());
}

// The pickers open with Return, Enter and Space as with a click; a control clicked keeps the focus
// when the bar is made anew (the next Space must not land on a control after it).
TEST_F(DashboardViewTest, PickersOpenFromTheKeyboardAndTheClickedControlKeepsTheFocus) {
    QWidget window;
    window.resize(900, 200);
    auto* bar = new DashboardFilterBar(model, &window);
    bar->setGeometry(0, 0, 900, 120);
    window.show();
    settle();
    for (const QString& title : {QStringLiteral("All projects (0)"), QStringLiteral("Last activity")})
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QWidget* picker = bar->control(title);
            ASSERT_NE(picker, nullptr) << title.toStdString();
            picker->setFocus();
            ASSERT_EQ(PopupMenu::current(), nullptr);
            QTest::keyClick(picker, key);
            settle();
            EXPECT_NE(PopupMenu::current(), nullptr) << title.toStdString() << " opens with key " << key;
            if (MenuPanel* open = PopupMenu::current()) open->dismiss(false);
            settle();
        }

    QWidget* toggle = bar->control("Include SDK & subagents");
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    bar->refresh();  // the screen's state changed: the bar is made anew
    settle();
    QWidget* now = bar->control("Include SDK & subagents");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), now) << "the focus stays on the control clicked";
}

// "Done" (the accent on its own wash) and "Delete" (the danger colour on its wash) read at 4.5:1 or
// better on what they are drawn on, in both appearances, and keep their hue.
TEST_F(DashboardViewTest, SelectionBarLabelsReadAtFourAndAHalfToOne) {
    model.state.setSelecting(true);
    model.state.setSelected({model.shown(0).id()});
    for (Appearance look : {Appearance::light, Appearance::dark}) {
        DashboardFilterBar bar(model);
        setThemeOverride(&bar, &Themes::of(AgentID::codex));
        setAppearanceOverride(&bar, look);
        bar.refresh();
        for (const char* title : {"Done", "Delete"}) {
            auto* chip = dynamic_cast<ChipButton*>(bar.control(title));
            ASSERT_NE(chip, nullptr) << title;
            ASSERT_TRUE(chip->isEnabled()) << title;
            const QColor ink = chip->ink(), ground = chip->ground();
            EXPECT_EQ(ground.alpha(), 255);
            EXPECT_GE(Contrast::ratio(ink, ground), 4.5)
                << title << (look == Appearance::dark ? " dark " : " light ") << ink.name().toStdString() << " on "
                << ground.name().toStdString();
            if (std::string(title) == "Delete") {
                EXPECT_GT(ink.red(), ink.green()) << "the danger hue is kept";
            }
        }
    }
}

TEST(Contrast, RatiosAndTheNearestReadableInk) {
    EXPECT_NEAR(Contrast::ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Contrast::ratio(QColor("#777777"), QColor("#777777")), 1.0, 1e-9);
    EXPECT_NEAR(Contrast::ratio(QColor("#767676"), Qt::white), 4.54, 0.01);  // the usual 4.5:1 grey
    EXPECT_EQ(Contrast::over(QColor(0, 0, 0, 0), QColor("#123456")), QColor("#123456"));
    const QColor half = Contrast::over(QColor(255, 0, 0, 128), Qt::white);
    EXPECT_EQ(half.red(), 255);
    EXPECT_NEAR(half.green(), 127, 1);
    EXPECT_EQ(half.alpha(), 255);
    struct Case { QColor ink, ground; };
    for (const Case& c : {Case{QColor("#FF9500"), QColor("#FFF4E5")}, Case{QColor("#0A84FF"), QColor("#1C2A3A")},
                          Case{QColor("#FFCC00"), Qt::white}, Case{QColor("#222222"), Qt::white}}) {
        const QColor out = Contrast::readable(c.ink, c.ground);
        EXPECT_GE(Contrast::ratio(out, c.ground), 4.5) << c.ink.name().toStdString();
        // An ink that already reads is kept; one that does not moves no further than it must.
        if (Contrast::ratio(c.ink, c.ground) >= 4.5) {
            EXPECT_EQ(out, c.ink);
        } else {
            EXPECT_LT(Contrast::ratio(out, c.ground), 4.6) << c.ink.name().toStdString();
        }
    }
}

TEST_F(DashboardViewTest, HeroPillsFollowTheFigures) {
    model.snap.data.stats.projects = 1;
    model.snap.data.stats.projectsAll = 4;
    model.snap.data.stats.named = 2;
    model.snap.data.stats.programmaticNamed = 3;
    model.snap.data.stats.cost = -1;
    model.snap.data.working = 2;
    auto captions = [&](bool programmatic) {
        QStringList out;
        for (const auto& p : DashboardHero::pills(model.snap, 12, programmatic)) out << p.value + " " + p.caption;
        return out.join("|");
    };
    EXPECT_EQ(captions(false), "2 working|12 of 30 shown|2 named|1 project");
    EXPECT_EQ(captions(true), "2 working|12 of 30 shown|5 named|4 projects");
    // All of an agent's sessions scripted, the filter off: the pill counts the ones it hides, as the
    // note under it does, instead of a bare "0 of 0 shown".
    model.snap.data.total = 0;
    model.snap.data.stats.programmatic = 2;
    const auto pills = DashboardHero::pills(model.snap, 0, false);
    ASSERT_GE(pills.size(), 2u);
    EXPECT_EQ(pills[1].value + " " + pills[1].caption, "0 of 0 shown");
    EXPECT_EQ(pills[1].extras, (std::vector<std::pair<QString, QString>>{{"2", "scripted hidden"}}));
    EXPECT_TRUE(DashboardHero::pills(model.snap, 0, true)[1].extras.empty()) << "shown, so nothing hidden";
    DashboardModel::LimitBar bar{"Session", 40, 2'000'000'000 + 2 * 3600 + 15 * 60, 50};
    EXPECT_EQ(DashboardHero::resetText(bar, 2'000'000'000).toStdString(), "resets in 2h 15m");
    bar.resetsAt.reset();
    EXPECT_EQ(DashboardHero::resetText(bar, 2'000'000'000), "");
}

// A refresh keeps the hero's pills and hands each its new figures, which roll to them: a hero that
// made its pills anew on every change could show no transition at all.
TEST_F(DashboardViewTest, HeroKeepsItsPillsAndRollsTheirFigures) {
    model.snap.data.stats.tokensAll.input = 4'000;
    DashboardHero hero(model);
    hero.resize(900, hero.heightForWidth(900));
    hero.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hero));
    const std::vector<StatPill*> before = hero.pillWidgets();
    ASSERT_EQ(before.size(), 3u);  // sessions, projects, tokens
    for (StatPill* pill : before) EXPECT_FALSE(pill->rolling()) << "the first figures are simply there";
    model.snap.data.stats.tokensAll.input = 9'000;
    hero.refresh();
    EXPECT_EQ(hero.pillWidgets(), before);
    EXPECT_EQ(before[2]->look().value, "9.0k");
    EXPECT_TRUE(before[2]->rolling());
    EXPECT_FALSE(before[0]->rolling()) << "an unchanged figure stands still";
    // A kind of figure that comes adds its pill and leaves the others in place.
    model.snap.data.stats.named = 1;
    hero.refresh();
    ASSERT_EQ(hero.pillWidgets().size(), 4u);
    EXPECT_EQ(hero.pillWidgets()[0], before[0]);
    EXPECT_EQ(hero.pillWidgets()[3], before[2]);
}

// The limits stand at the right end of the identity row, above the pills; the Published button is the
// last item of the pills' row, with its count, and opens the published pages.
TEST_F(DashboardViewTest, HeroRowsLimitsAtTheRightAndPublishedLastAmongThePills) {
    model.snap.agent = AgentID::claude;
    model.snap.publishesPages = true;
    model.snap.pageCount = 3;
    model.snap.limits.bars = {{"Session", 62, 2'000'000'000 + 7200, 55}, {"Weekly", 91, 2'000'000'000 + 86400, 40}};
    DashboardHero hero(model);
    hero.resize(1000, hero.heightForWidth(1000));
    hero.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hero));
    const QRectF limits = hero.limitsArea();
    ASSERT_FALSE(limits.isEmpty());
    EXPECT_DOUBLE_EQ(limits.right(), 1000);
    EXPECT_DOUBLE_EQ(limits.width(), 2 * 12 + 2 * 150 + 14);
    for (StatPill* pill : hero.pillWidgets()) EXPECT_GE(pill->geometry().top(), limits.bottom()) << "pills under the row";
    PublishedButton* published = hero.publishedButton();
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->count(), 3);
    const QRect last = hero.pillWidgets().back()->geometry();
    EXPECT_EQ(published->geometry().top(), last.top());
    EXPECT_GT(published->geometry().left(), last.right());
    QTest::mouseClick(published, Qt::LeftButton);
    EXPECT_TRUE(model.calls.contains("pages"));
    // Pressed, it shrinks and fades a little; released, it comes back.
    QTest::mousePress(published, Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_DOUBLE_EQ(published->pressed(), 1);
    QTest::mouseRelease(published, Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_DOUBLE_EQ(published->pressed(), 0);
    // An agent without pages to publish has no button.
    model.snap.publishesPages = false;
    hero.refresh();
    EXPECT_EQ(hero.publishedButton(), nullptr);
}

// The sessions pill says what the SDK filter adds, the cost pill what its figure is, the Published
// button what it lists; the other pills have no tip.
TEST_F(DashboardViewTest, HeroTipsOnTheSessionsAndCostPillsAndThePublishedButton) {
    model.snap.data.stats.programmatic = 7;
    model.snap.data.stats.cost = 12.5;
    model.snap.data.showCost = true;
    auto tips = [&](bool programmatic) {
        std::map<QString, QString> out;
        for (const auto& p : DashboardHero::pills(model.snap, 12, programmatic)) out[p.caption] = p.tip;
        return out;
    };
    const QString cost = "Estimated from token counts at API list prices (recorded cost when the agent stores it). "
                         "Subscription plans are not billed per token.";
    auto off = tips(false), on = tips(true);
    EXPECT_EQ(off.at("of 30 shown"), "");
    EXPECT_EQ(on.at("of 30 shown"), "Includes 7 from the SDK, subagents and workflows");
    EXPECT_EQ(on.at("API-equivalent"), cost);
    EXPECT_EQ(on.at("projects"), "");
    EXPECT_EQ(DashboardHero::publishedTip(), "Everything published to claude.ai, and the account to sign in with to open each");
}

// A screen drawn in an appearance of its own keeps the theme's ground under its texts even when the
// application's palette is the other one, so the hero's name never lands light on light or dark on dark.
TEST_F(DashboardViewTest, TheHeroNameContrastsWithTheGroundInEitherAppearance) {
    const QPalette before = QApplication::palette();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const bool dark = appearance == Appearance::dark;
        QPalette opposite;
        opposite.setColor(QPalette::Window, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x1f, 0x1f, 0x23));
        QApplication::setPalette(opposite);
        AgentDashboardView view(model);
        setThemeOverride(&view, &Themes::of(AgentID::codex));
        setAppearanceOverride(&view, appearance);
        view.resize(1000, 700);
        view.show();
        settle();
        const QImage image = view.grab().toImage();
        const QColor ground = image.pixelColor(2, 2);
        EXPECT_EQ(ground.lightness() >= 128, !dark) << "ground " << ground.name().toStdString();
        // The name's ink: the pixel in the name's box farthest in lightness from the ground.
        const QPoint name = view.hero()->mapTo(&view, QPoint(60, 0));
        int contrast = 0;
        for (int y = name.y(); y < name.y() + 30; ++y)
            for (int x = name.x(); x < name.x() + 120; ++x)
                contrast = std::max(contrast, std::abs(image.pixelColor(x, y).lightness() - ground.lightness()));
        EXPECT_GT(contrast, 120) << (dark ? "dark" : "light");
    }
    QApplication::setPalette(before);
}

// The header takes the list's width however the view was sized, also when it was resized while hidden.
TEST_F(DashboardViewTest, TheHeaderSpansTheListAfterAHiddenResize) {
    QWidget window;
    auto* view = new AgentDashboardView(model, {}, &window);
    view->hide();
    window.resize(1200, 800);
    window.show();
    view->setGeometry(0, 0, 1200, 800);
    view->show();
    settle();
    EXPECT_EQ(view->hero()->width(), view->list()->viewport()->width() - 52);
    EXPECT_EQ(view->filterBar()->width(), view->hero()->width());
}

}  // namespace dashboard_view_tests

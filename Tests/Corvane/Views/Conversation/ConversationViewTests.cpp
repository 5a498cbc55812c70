// The conversation view over a stand-in model: switches, states, the tail window and find.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <optional>

#include "Ludrel/Model/ConvRowsBuilder.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Conversation/ConvItemView.h"
#include "Corvane/Views/Conversation/ConversationView.h"
#include "Corvane/Views/Conversation/FindBar.h"
#include "Corvane/Views/Conversation/ToolTurn.h"
#include "Corvane/Views/List/LazyList.h"
#include "Corvane/Views/Markdown/CodeBlock.h"
#include "Support/ConversationFakes.h"

namespace conversation_view_tests {

using namespace corvane;
using Kind = ludrel::TranscriptItem::Kind;

namespace {

using FakeModel = corvane::testing::FakeConversationModel;

void waitForSearch(ConversationView& view) {
    QSignalSpy spy(&view, &ConversationView::searchFinished);
    ASSERT_TRUE(spy.wait(3000));
}

// A working session of `rows` rows on view: followed, it lists a tail window of them.
struct FollowedSession {
    FakeModel model;
    ConversationView view{model};
    explicit FollowedSession(int rows) {
        model.setRows(rows);
        model.snap.working = true;
        view.refresh();
        view.resize(900, 700);
        view.show();
    }
};

}  // namespace

TEST(ConversationView, StatesAndTexts) {
    EXPECT_EQ(ConversationView::loadingText(104857599), QString::fromUtf8("Loading conversation\u2026"));
    EXPECT_EQ(ConversationView::loadingText(104857600), QString::fromUtf8("Reading a 104.9 MB transcript\u2026"));
    EXPECT_EQ(ConversationView::hiddenText(1), "1 step hidden");
    EXPECT_EQ(ConversationView::hiddenText(7), "7 steps hidden");

    FakeModel m;
    ConversationView view(m);
    EXPECT_EQ(view.content(), ConversationView::Content::empty);
    EXPECT_EQ(view.contentMessage(), "This session has no messages yet.");
    m.snap.loading = true;
    view.refresh();
    EXPECT_EQ(view.content(), ConversationView::Content::loading);
    m.snap.loading = false;
    m.snap.error = "The log could not be read.";
    view.refresh();
    EXPECT_EQ(view.content(), ConversationView::Content::failed);
    EXPECT_EQ(view.contentMessage(), "The log could not be read.");
    // A transcript on hand beats loading and failure.
    m.setRows(3);
    m.snap.loading = true;
    view.refresh();
    EXPECT_EQ(view.content(), ConversationView::Content::list);
    // Rows of no agent are drawn as no agent's: none show.
    m.snap.agent.reset();
    view.refresh();
    EXPECT_EQ(view.content(), ConversationView::Content::empty);
    m.snap.agent = ludrel::AgentID::claude;

    // Declutter over tool activity only.
    ludrel::TranscriptBuilder b;
    b.add(Kind::toolCall, "", {.toolName = "Bash"});
    b.add(Kind::thinking, "hmm");
    m.setTranscript(b.build());
    m.snap.declutter = true;
    view.refresh();
    EXPECT_EQ(view.content(), ConversationView::Content::empty);
    EXPECT_EQ(view.contentMessage(), QString::fromUtf8("Only tool activity so far \u2014 turn off Declutter to see it."));
}

TEST(ConversationView, TailWindowGrowsByFourHundred) {
    FollowedSession followed(1000);
    ConversationView& view = followed.view;
    ASSERT_TRUE(view.following());
    struct Step {
        int64_t first;
        const char* button;
    } steps[] = {{880, "Show 400 earlier turns (880 hidden)"},
                 {480, "Show 400 earlier turns (480 hidden)"},
                 {80, "Show 80 earlier turns (80 hidden)"},
                 {0, ""}};
    for (const Step& s : steps) {
        EXPECT_EQ(view.shownRowIDs().front(), s.first);
        EXPECT_EQ(view.shownRowIDs().back(), 999);
        EXPECT_EQ(view.earlierButtonText(), s.button);
        if (view.windowed()) view.showEarlier();
    }

    // Follow live off ends following at once; the widened window stays widened when it comes back.
    view.setFollow(false);
    EXPECT_FALSE(view.following());
    view.setFollow(true);
    EXPECT_FALSE(view.windowed());

    // A window keeps its first row while rows are appended, and stays at the bottom.
    FollowedSession growing(1000);
    FakeModel& live = growing.model;
    ConversationView& tail = growing.view;
    live.setRows(1005);
    tail.refresh();
    EXPECT_EQ(tail.shownRowIDs().front(), 880);
    EXPECT_EQ(tail.shownRowIDs().back(), 1004);
    EXPECT_TRUE(tail.list()->pinnedToBottom());

    // Newest first never follows or windows.
    live.snap.newestFirst = true;
    tail.refresh();
    EXPECT_FALSE(tail.windowed());
    EXPECT_EQ(tail.shownRowIDs().front(), 1004);
    live.snap.newestFirst = false;
    tail.refresh();
    EXPECT_TRUE(tail.windowed());
    EXPECT_EQ(tail.shownRowIDs().front(), 880);

    // A session that is not working is listed whole.
    FakeModel idle;
    idle.setRows(1000);
    ConversationView whole(idle);
    whole.show();
    EXPECT_FALSE(whole.windowed());
    EXPECT_EQ(whole.shownRowIDs().size(), 1000u);
}

// Showing earlier turns from the top of a followed tail keeps the turns on view where they are, the
// earlier ones above them, rather than going to the end of the conversation.
TEST(ConversationView, ShowingEarlierTurnsKeepsTheTurnsOnViewInPlace) {
    FollowedSession followed(1000);
    FakeModel& m = followed.model;
    ConversationView& view = followed.view;
    LazyList* list = view.list();
    ASSERT_TRUE(view.windowed());
    EXPECT_TRUE(list->pinnedToBottom()) << "a followed session opens at its end";
    list->setScrollOffset(0);
    QApplication::processEvents();
    // Where row 880, the first under the show-earlier button, shows in the list; none when off view.
    auto placeOf880 = [&]() -> std::optional<int> {
        QWidget* w = view.itemWidgetForRow(880);
        if (!w || !w->isVisibleTo(list->viewport())) return std::nullopt;
        return w->mapTo(list->viewport(), QPoint(0, 0)).y();
    };
    const std::optional<int> y = placeOf880();
    ASSERT_TRUE(y && *y >= 0 && *y < list->viewport()->height());
    for (int64_t first : {480, 80, 0}) {
        view.showEarlier();
        QApplication::processEvents();
        EXPECT_EQ(view.shownRowIDs().front(), first);
        EXPECT_FALSE(list->pinnedToBottom());
        EXPECT_EQ(placeOf880(), y) << "row 880 stays put";
        EXPECT_NEAR(list->verticalScrollBar()->value(), list->scrollOffset(), 1.0);
    }
    // Rows still coming in while the reader is up there do not take the view to the end.
    m.setRows(1003);
    view.refresh();
    QApplication::processEvents();
    EXPECT_EQ(placeOf880(), y);
}

TEST(ConversationView, FindDebouncesWrapsAndFollowsSwitches) {
    FakeModel m;
    m.setRows(40);
    m.snap.working = true;
    ConversationView view(m);
    view.resize(900, 700);
    view.show();

    view.toggleFind();
    EXPECT_TRUE(view.findOpen());
    EXPECT_EQ(view.findBar()->counterText(), "");
    // Three keystrokes: one search, after the pause.
    view.setQuery("r");
    view.setQuery("ro");
    view.setQuery("  ROW 1");
    EXPECT_TRUE(view.activeQuery().isEmpty());
    waitForSearch(view);
    EXPECT_EQ(view.searchesRun(), 1);
    EXPECT_EQ(view.activeQuery(), "row 1");
    // row 1, row 10..18 (row 19 is a tool call), rows with "row 1" as prefix.
    std::vector<int64_t> expected = {1, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    EXPECT_EQ(view.matchIDs(), expected);
    EXPECT_EQ(view.findBar()->counterText(), "1/10");
    EXPECT_FALSE(view.windowed());  // a search lists every row
    view.stepPrevious();
    EXPECT_EQ(view.currentMatch(), 18);
    view.stepNext();
    EXPECT_EQ(view.currentMatch(), 1);
    EXPECT_EQ(view.findBar()->counterText(), "1/10");

    // Declutter hides the tool rows; the search runs again over what is shown.
    view.setQuery("step");
    waitForSearch(view);
    EXPECT_EQ(view.matchIDs().size(), 4u);
    m.snap.declutter = true;
    view.refresh();
    waitForSearch(view);
    EXPECT_TRUE(view.matchIDs().empty());
    EXPECT_EQ(view.findBar()->counterText(), "0/0");

    // Spaces only: no term, "0/0" for the typed text.
    view.setQuery("   ");
    EXPECT_TRUE(view.activeQuery().isEmpty());
    EXPECT_EQ(view.findBar()->counterText(), "0/0");
    view.toggleFind();
    EXPECT_FALSE(view.findOpen());
    EXPECT_TRUE(view.query().isEmpty());
    view.stepNext();  // closed: nothing
    EXPECT_EQ(view.matchIndex(), 0);
}

TEST(ConversationView, CtrlFGoesToTheConversationOnlyWhileItIsOnView) {
    FakeModel m;
    m.setRows(3);
    ConversationView view(m);
    EXPECT_FALSE(view.routeFind());  // not on view: the window's own Find runs
    view.show();
    EXPECT_TRUE(view.routeFind());
    EXPECT_TRUE(view.findOpen());
    EXPECT_TRUE(view.routeFind());
    EXPECT_FALSE(view.findOpen());
}

// A new read measures only what it added and what changed in place (a tool call whose result
// arrived is built again); the rows around keep their widgets and heights.
TEST(ConversationView, NewReadsMeasureOnlyNewAndChangedRows) {
    std::vector<std::pair<Kind, ludrel::TranscriptBuilder::Details>> items = {
        {Kind::user, {}}, {Kind::toolCall, {.toolName = "Bash", .toolCallID = "1", .toolInput = "ls"}}, {Kind::user, {}}};
    auto transcript = [&](bool answered, int extra) {
        ludrel::TranscriptBuilder b;
        for (std::size_t i = 0; i < items.size(); ++i) b.add(items[i].first, "turn " + std::to_string(i), items[i].second);
        for (int i = 0; i < extra; ++i) b.add(Kind::user, "more " + std::to_string(i));
        if (answered) b.add(Kind::toolResult, "a.txt\nb.txt", {.toolCallID = "1"});
        return b.build();
    };
    FakeModel m;
    m.setTranscript(transcript(false, 0));
    ConversationView view(m);
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    auto shown = [&](int index) -> QWidget* {
        QWidget* slot = view.list()->widgetFor(index);
        return slot ? slot->findChild<ConvItemView*>() : nullptr;
    };
    QWidget* user = shown(0);
    QWidget* call = shown(1);
    ASSERT_TRUE(user && call);

    int calls = view.list()->measureCalls();
    m.setTranscript(transcript(false, 2));
    view.refresh();
    QApplication::processEvents();
    EXPECT_EQ(view.list()->measureCalls() - calls, 2);
    EXPECT_EQ(shown(0), user);
    EXPECT_EQ(shown(1), call);

    calls = view.list()->measureCalls();
    m.setTranscript(transcript(true, 2));
    view.refresh();
    QApplication::processEvents();
    EXPECT_EQ(view.list()->measureCalls() - calls, 1);
    EXPECT_EQ(shown(0), user);
    EXPECT_NE(shown(1), call);
    EXPECT_TRUE(shown(1));
}

// A tool card opened by a click, and then its long output unfolded, takes its room in the list: its
// row is measured again and the rows below move down instead of being drawn over.
TEST(ConversationView, TurnsOpenedInPlaceTakeTheirRoom) {
    std::string output;
    for (int i = 0; i < 40; ++i) output += "PASS test_" + std::to_string(i) + "\n";
    ludrel::TranscriptBuilder b;
    b.add(Kind::user, "run the tests");
    b.add(Kind::toolCall, "", {.toolName = "Bash", .toolCallID = "1", .toolInput = "npm test"});
    b.add(Kind::toolResult, output, {.toolCallID = "1"});
    b.add(Kind::user, "thanks");
    FakeModel m;
    m.setTranscript(b.build());
    ConversationView view(m);
    view.resize(900, 2400);
    view.show();
    QApplication::processEvents();
    LazyList* list = view.list();
    auto item = [&](int index) -> ConvItemView* {
        QWidget* slot = list->widgetFor(index);
        return slot ? slot->findChild<ConvItemView*>() : nullptr;
    };
    ToolTurn* card = item(1) ? item(1)->findChild<ToolTurn*>() : nullptr;
    ASSERT_TRUE(card);
    // The card's whole height lies inside its row, and the next row starts below it.
    auto cardFits = [&] {
        ConvItemView* row = item(1);
        if (!row || !item(2)) return false;
        const int cardBottom = card->mapTo(row, QPoint(0, card->sizeHint().height())).y();
        return cardBottom <= row->height() && list->itemRect(1).height() >= row->heightForWidth(row->width()) &&
               item(2)->mapTo(list->viewport(), QPoint()).y() >= card->mapTo(list->viewport(), QPoint(0, card->sizeHint().height())).y();
    };
    const double folded = list->itemRect(1).height();
    card->setOpen(true);
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor(cardFits, 2000));
    const double open = list->itemRect(1).height();
    EXPECT_GT(open, folded + 100);

    CodeBlock* outputBlock = nullptr;
    for (CodeBlock* c : card->findChildren<CodeBlock*>())
        if (c->folded()) outputBlock = c;
    ASSERT_TRUE(outputBlock);
    outputBlock->expand();
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor(cardFits, 2000));
    EXPECT_GT(list->itemRect(1).height(), open + 100);

    card->setOpen(false);
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return cardFits() && list->itemRect(1).height() == folded; }, 2000));
}

// The list lets the ground behind it show, whatever Qt's own palette is: a dark conversation in an
// application whose desktop palette is light has no white field behind its turns.
TEST(ConversationView, ListShowsTheGroundBehindIt) {
    AppearanceState::shared().setForced(Appearance::dark);
    const QColor ground = Themes::of(ludrel::AgentID::claude).bg.in(Appearance::dark);
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, ground);
    host.setPalette(pal);
    FakeModel m;
    m.snap.agent = ludrel::AgentID::claude;
    m.setRows(2);
    auto* view = new ConversationView(m, &host);
    view->resize(700, 600);
    host.resize(700, 600);
    host.show();
    QApplication::processEvents();
    const QImage shot = host.grab().toImage();
    const QPoint below = view->list()->viewport()->mapTo(&host, QPoint(view->list()->viewport()->width() / 2,
                                                                      view->list()->viewport()->height() - 4));
    EXPECT_EQ(QColor(shot.pixel(below)).name().toStdString(), ground.name().toStdString());
    AppearanceState::shared().setForced(std::nullopt);
}

// Outsized input as a reader hands it over: a 50 MB tool output, a 40,000-unit string literal as a
// tool's input and a 30 MB Base64 screenshot come out of the transcript capped, and the conversation
// shows them opened at once.
TEST(ConversationView, OutsizedItemsAreCappedAndShowAtOnce) {
    ludrel::TranscriptImage screenshot;
    screenshot.id = "shot";
    screenshot.mediaType = "image/png";
    screenshot.base64 = std::string(30u << 20, 'A');
    ludrel::TranscriptBuilder b;
    b.add(Kind::user, "see the screenshot", {.images = {screenshot}});
    b.add(Kind::toolCall, "", {.toolName = "Write", .toolCallID = "1", .toolInput = "const s = \"" + std::string(40000, 'x') + "\";"});
    b.add(Kind::toolResult, std::string(50u << 20, 'y'), {.toolCallID = "1"});
    const ludrel::Transcript t = b.build();
    ASSERT_EQ(t.items.size(), 3u);
    EXPECT_FALSE(t.items[0].images.at(0).base64);
    EXPECT_TRUE(t.items[0].images.at(0).note);
    EXPECT_LE(t.items[1].toolInput->size(), 4100u);
    EXPECT_LE(t.items[2].text.size(), 4100u);

    FakeModel m;
    m.setTranscript(t);
    ConversationView view(m);
    view.resize(900, 1400);
    view.show();
    QElapsedTimer timer;
    timer.start();
    for (ToolTurn* card : view.findChildren<ToolTurn*>()) card->setOpen(true);
    QApplication::processEvents();
    EXPECT_EQ(view.content(), ConversationView::Content::list);
    EXPECT_EQ(view.findChildren<ToolTurn*>().size(), 1);
    EXPECT_LT(timer.elapsed(), 20000);
}

// The transcript's scroll bar: at the top its knob is at the top of the track, dragging it scrolls
// the conversation, and End or Ctrl+End go to the end.
TEST(ConversationView, TheScrollBarFollowsAndDrivesTheConversation) {
    FakeModel m;
    m.snap.agent = ludrel::AgentID::claude;
    m.setRows(300);
    QWidget host;
    auto* view = new ConversationView(m, &host);
    view->resize(700, 600);
    host.resize(700, 600);
    host.show();
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    LazyList* list = view->list();
    QScrollBar* bar = list->verticalScrollBar();
    list->setScrollOffset(0);
    QApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = Qt::Vertical;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.pageStep = bar->pageStep();
    opt.singleStep = bar->singleStep();
    const QRect knob = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    EXPECT_LT(knob.top(), bar->height() / 10) << "the knob at the top of its track at the top";

    // A drag of the knob scrolls.
    const QPoint grip = knob.center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(bar, grip + QPoint(0, bar->height() / 3));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, grip + QPoint(0, bar->height() / 3));
    QApplication::processEvents();
    EXPECT_GT(list->scrollOffset(), 0) << "the drag moved the conversation";
    EXPECT_NEAR(list->scrollOffset(), bar->value(), 1.0);

    for (auto mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        list->setScrollOffset(0);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_End, mods);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        EXPECT_NEAR(list->scrollOffset(), bar->maximum(), 1.0) << "End goes to the end";
        EXPECT_EQ(bar->value(), bar->maximum());
        QTest::keyClick(list, Qt::Key_Home, mods);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        EXPECT_EQ(list->scrollOffset(), 0) << "Home goes to the top";
    }
}

}  // namespace conversation_view_tests

// What a session card shows and offers: its chips, its equality across clock ticks and midnight,
// which buttons and menu entries its reader's abilities allow, and the rename form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Store/RenameNotice.h"
#include "Corvane/Views/Components/RenamePopover.h"
#include "Corvane/Views/Agent/SessionCard.h"
#include "Corvane/Views/Agent/SessionRow.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Components/PictureBatch.h"
#include "Corvane/Views/Overlay/OverlayButton.h"
#include "FakeDashboardModel.h"
#include "Support/AppFakes.h"
#include "Support/ScopedSwitches.h"

namespace session_card_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::LiveState;
using ludrel::SessionSummary;

namespace {

// Builds the value a card draws, with a fixed default clock so that no text depends on when the
// test runs. The session is held through a shared pointer to const, which is why edit swaps it for
// a copy instead of writing to it.
SessionCardValue valueOf(SessionSummary s, double now = 2'000'000'000) {
    SessionCardValue v;
    v.session = std::make_shared<const SessionSummary>(std::move(s));
    v.now = now;
    // Taken from the shared session, because s has been moved from by now and must not be read.
    v.fingerprint = cardFingerprint(*v.session);
    return v;
}

// The card's session replaced by a changed copy, as the store replaces one.
void edit(SessionCardValue& v, const std::function<void(SessionSummary&)>& change) {
    // The copy is changed while it is still mutable and only then put in place as const. The
    // fingerprint stays that of the earlier session, so the equality tests build both their values
    // through valueOf instead.
    auto next = std::make_shared<SessionSummary>(*v.session);
    change(*next);
    v.session = std::move(next);
}

// The chips' texts in the order they are returned. Icons and help are dropped here, so a test that
// needs them calls SessionCardContent::chips itself.
QStringList chipTexts(const SessionCardValue& v) {
    QStringList out;
    for (const auto& c : SessionCardContent::chips(v, Themes::of(AgentID::codex), Appearance::light, std::string("Codex")))
        out << c.text;
    return out;
}

// A separator has no title to compare, so it becomes a dash. The joined string then pins the
// grouping of a menu as well as its entries.
QStringList titles(const std::vector<PopupItem>& items) {
    QStringList out;
    for (const auto& i : items) out << (i.kind == PopupItem::Kind::separator ? QString("—") : i.title);
    return out;
}

// A disabled action keeps its place and gets a mark, as in "open(off)", so one string tells a
// missing action from one that is only switched off.
QStringList ids(const std::vector<ActionStrip::Action>& actions) {
    QStringList out;
    for (const auto& a : actions) out << QString::fromStdString(a.id) + (a.enabled ? "" : "(off)");
    return out;
}

}  // namespace

// Goes from one session through its figures step by step: v is carried on from block to block, so
// each later check also sees what the earlier ones set.
TEST(SessionCardContentTest, ChipsFollowTheSessionsFigures) {
    SessionSummary s = makeSession(AgentID::codex, "c", 1'999'990'000);
    s.source = "CLI";
    // The busiest model is deliberately not the first. The chip names one model and counts the
    // other two, which gives the " +2" looked for below.
    s.models = {{"gpt-5", 3}, {"gpt-5-mini", 7}, {"o3", 1}};
    s.tokens.reasoning = 500;  // reasoning alone is no token figure
    SessionCardValue v = valueOf(s);
    v.meta = SessionMeta{};
    // Under a cent there is no cost chip, while the lite summary still says "<$0.01".
    v.meta->cost = 0.004;
    v.meta->costEstimated = false;
    QStringList chips = chipTexts(v);
    EXPECT_FALSE(chips.join("|").contains("$"));
    EXPECT_FALSE(chips.join("|").contains("tokens"));
    EXPECT_EQ(chips.filter(" +2").size(), 1) << chips.join("|").toStdString();
    // The spelling matters: "CLI" gets no chip here, and the lower-case "cli" set further down
    // does.
    EXPECT_FALSE(chips.contains("CLI"));
    EXPECT_TRUE(SessionCardContent::liteSummary(v).endsWith("<$0.01")) << SessionCardContent::liteSummary(v).toStdString();

    // The model help lists the models, most turns first.
    const auto items = SessionCardContent::chips(v, Themes::of(AgentID::codex), Appearance::light, std::nullopt);
    // The model chip is found by its icon, since its text and its place depend on the session. The
    // assertion after it must stop the test on a miss, before the iterator is dereferenced.
    const auto model = std::find_if(items.begin(), items.end(), [](const auto& c) { return c.icon == std::string("cpu"); });
    ASSERT_NE(model, items.end());
    const QStringList lines = model->help->split('\n');
    // Asserted, because the lines are indexed next. Counts of 3, 7 and 1 must come out as 7, 3, 1,
    // so the first line ends with 7 turns and the last with 1.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("7 turns") && lines[2].endsWith("1 turns")) << model->help->toStdString();

    struct Case {
        double cost;
        bool estimated, partial, showCost;
        const char* chip;  // the cost chip's text, empty: none
    };
    // A cost of 1.5 that is not estimated carries the tick, and an estimated, partial one shows
    // the bare amount. The last two cases give no chip for different reasons: showCost is off, or
    // 0.009 is under a cent even with showCost on.
    for (const Case& c : {Case{1.5, false, false, true, "$1.50 ✓"}, Case{1.5, true, true, true, "$1.50"},
                          Case{1.5, false, false, false, ""}, Case{0.009, true, false, true, ""}}) {
        v.meta->cost = c.cost;
        v.meta->costEstimated = c.estimated;
        v.meta->costPartial = c.partial;
        v.showCost = c.showCost;
        const QStringList texts = chipTexts(v);
        // value(0) gives an empty string when no chip holds a dollar sign, so the same comparison
        // covers the cases that expect none, without indexing an empty list.
        EXPECT_EQ(texts.filter("$").value(0).toStdString(), std::string(c.chip)) << c.cost;
    }
    edit(v, [](SessionSummary& s) { s.source = "cli"; });
    EXPECT_TRUE(chipTexts(v).contains("cli"));
    edit(v, [](SessionSummary& s) { s.removedAt = 1'999'000'000; });
    EXPECT_TRUE(chipTexts(v).contains("Transcript deleted"));
    // Without an agent name the help falls back to "The agent".
    EXPECT_TRUE(removedHelp(*v.session, std::nullopt).startsWith("The agent deleted this session's transcript"));
}

// Extreme input must neither overflow nor print nonsense: token counts near the limit, dates far
// outside the usual range, a huge title with control characters and a negative cost.
TEST(SessionCardContentTest, HugeAndOddFiguresStayReadable) {
    SessionSummary s = makeSession(AgentID::codex, "odd", std::nullopt);
    // Input and output together exceed what 64 bits hold, and signed overflow is undefined in C++.
    // tokenTotal therefore has to stop at INT64_MAX, as checked below.
    s.tokens.input = INT64_MAX - 5;
    s.tokens.output = INT64_MAX - 5;
    s.createdAt = -2'208'988'800;  // 1900
    s.updatedAt = 32'503'680'000;  // 3000
    // Ends with a terminal colour sequence and a right-to-left override, which would disturb the
    // text around them if they were taken literally.
    s.title = std::string(10000, 'x') + "\x1b[31m\u202e";
    SessionCardValue v = valueOf(s);
    v.meta = SessionMeta{};
    // A negative cost counts as no figure at all: neither the chips nor the lite summary may show
    // a dollar sign.
    v.meta->cost = -3;
    EXPECT_EQ(SessionCardContent::tokenTotal(s.tokens), INT64_MAX);
    const QStringList chips = chipTexts(v);
    EXPECT_FALSE(chips.join("|").contains("$"));
    EXPECT_FALSE(SessionCardContent::liteSummary(v).contains("$"));
}

// sameLook decides whether a card is rebuilt, so a shown field it missed would leave a stale card
// on screen. Whoever adds a field to the card should add a row here.
TEST(SessionCardContentTest, EqualityFollowsEveryShownFieldAndTheClockAcrossMidnight) {
    const SessionSummary base = makeSession(AgentID::codex, "f", 1'999'000'000);
    const SessionCardValue a = valueOf(base);
    using Change = std::function<void(SessionSummary&)>;
    // Each row makes one change to a copy of the session, and that change alone must make the two
    // values look different. The name appears in the failure message and also picks the starting
    // session.
    const std::vector<std::pair<const char*, Change>> changes{
        {"title", [](SessionSummary& s) { s.title += "!"; }},
        {"model mix", [](SessionSummary& s) { s.models = {{"a", 1}, {"b", 2}}; }},
        {"model counts", [](SessionSummary& s) { s.models = {{"a", 2}, {"b", 1}}; }},
        {"cwd", [](SessionSummary& s) { s.cwd = "/elsewhere"; }},
        {"source", [](SessionSummary& s) { s.source = "vscode"; }},
        {"created", [](SessionSummary& s) { s.createdAt = 1; }},
        {"branch", [](SessionSummary& s) { s.gitBranch = "main"; }},
        {"reasoning", [](SessionSummary& s) { s.tokens.reasoning = 9; }},
        {"removed", [](SessionSummary& s) { s.removedAt = 5; }},
    };
    // The start for "model counts": that row goes from a 1, b 2 to a 2, b 1, so the names and the
    // total of 3 stay the same and only the split moves. Started from base, the names would differ
    // too and hide a missed count.
    SessionSummary mixed = base;
    mixed.models = {{"a", 1}, {"b", 2}};
    for (const auto& [name, change] : changes) {
        SessionSummary s = name == std::string("model counts") ? mixed : base;
        change(s);
        // Built from the same start as s, so the row's change is the only difference, and each
        // side gets its own fingerprint.
        const SessionCardValue from = valueOf(name == std::string("model counts") ? mixed : base);
        EXPECT_FALSE(from.sameLook(valueOf(s))) << name;
    }
    // The account badge belongs to the value and not to the session, so it needs a check apart
    // from the table.
    SessionCardValue badge = a;
    badge.account = DashboardModel::Badge{"work", Qt::red};
    EXPECT_FALSE(a.sameLook(badge));

    // A tick that leaves the text and the local day alone is no change; crossing local midnight is.
    QDateTime evening(QDate(2030, 5, 1), QTime(23, 59, 0), QTimeZone::systemTimeZone());
    SessionSummary old = base;
    // Thirty days old at 23:59:00 local time. Fifteen seconds later it is still the same day, and
    // 120 seconds later it is 00:01 on the next, so the second comparison must fail.
    old.updatedAt = double(evening.toSecsSinceEpoch()) - 30 * 86400;
    const double t = double(evening.toSecsSinceEpoch());
    EXPECT_TRUE(valueOf(old, t).sameLook(valueOf(old, t + 15)));
    EXPECT_FALSE(valueOf(old, t).sameLook(valueOf(old, t + 120)));
    // Confirms that the two times really lie in different local days, without which the check
    // above would prove nothing.
    EXPECT_NE(localDayNumber(t), localDayNumber(t + 120));
}

// One table drives four lists built from the same actions object: the full menu, the row menu, the
// footer and the lite strip. A change to one ability may show up in several of them.
TEST(SessionCardActionsTest, PresenceFollowsTheReaderTheFolderTheEditorsAndWork) {
    Preferences prefs(QString(), true);
    FakeDashboardModel model(prefs);
    // The flags set up the model, the session and its live state for one case; the three strings
    // are the expected lists, joined with a bar.
    struct Case {
        bool reader, rename, del, resume, url, editors, cwd, working;
        const char* menu;
        const char* footer;
        const char* lite;
    };
    // The entries that every full menu here shares, put in for %1 and %2 so that the cases spell
    // out only what varies.
    const char* common = "Open Conversation|Open in New Window|—";
    const char* tail = "Show Project in File Manager|Show Transcript File|—|Export as Markdown…|Copy Session ID";
    // In turn: everything allowed, a reader with no abilities, a session at work, and no reader
    // but an editor. "Open Project In" appears in the two cases that set both an editor and a
    // folder.
    const std::vector<Case> cases{
        {true, true, true, true, true, true, true, false,
         "Rename…|Add to Favorites|—|%1|Copy Resume Command|Resume in Ghostty|Open in Codex|Open Project In|%2|—|Delete",
         "rename|open|more|delete", "resume|resume-more|more"},
        {true, false, false, false, false, false, true, false, "Add to Favorites|—|%1|%2", "open|more",
         "conversation|more"},
        {true, true, true, true, false, true, false, true,
         "Rename…|Add to Favorites|—|%1|Copy Resume Command|Resume in Ghostty|%2|—|Delete", "rename|open(off)|more|delete(off)",
         "resume|resume-more|more"},
        {false, false, false, false, false, true, true, false, "Add to Favorites|—|%1|Open Project In|%2", "open|more",
         "conversation|more"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        model.able = {c.reader, c.rename, c.del, c.resume, c.url ? std::optional<std::string>("codex://s") : std::nullopt,
                      "Codex"};
        model.editorNames = c.editors ? std::vector<std::string>{"Zed"} : std::vector<std::string>{};
        // A fresh session for each case, so a folder set for one does not leak into the next.
        SessionSummary s = makeSession(AgentID::codex, "p", 1000);
        if (c.cwd) s.cwd = "/work/p";
        SessionCardValue v = valueOf(s);
        v.live = c.working ? LiveState::running : LiveState::idle;
        SessionCardActions actions(model, v, {});
        const QString menu = QString(c.menu).arg(common, tail);
        EXPECT_EQ(titles(actions.allItems(std::nullopt)).join("|"), menu) << i;
        // The list's row menu is the same four entries whatever the reader can do or the session is doing.
        const auto row = actions.rowItems();
        EXPECT_EQ(titles(row).join("|"), "Add to Favorites|—|Copy Resume Command|Show Project in File Manager|—|Delete") << i;
        // Delete stays enabled in the row menu even for the working session, where the full menu
        // and the footer switch it off.
        EXPECT_TRUE(row.back().isEnabled && row.back().destructive) << i;
        EXPECT_EQ(ids(actions.footerActions()).join("|"), c.footer) << i;
        EXPECT_EQ(ids(actions.liteActions()).join("|"), c.lite) << i;
        const auto all = actions.allItems(std::nullopt);
        // Only with the delete ability is Delete the last entry. Otherwise the menu ends with
        // "Copy Session ID", and its state would say nothing about deleting.
        if (c.del) {
            EXPECT_EQ(all.back().isEnabled, !c.working) << i;
        }
    }

    // The row menu's entries act on the one session; Delete asks the dashboard through the hook.
    {
        // The model still has the abilities of the last case, all of them off, and the row menu's
        // entries work all the same.
        std::vector<std::string> deleted;
        SessionCardValue v = valueOf(makeSession(AgentID::codex, "r", 1000));
        SessionCardActions::Hooks hooks;
        hooks.onDelete = [&](const SessionRef& s) { deleted.push_back(s->id()); };
        // Cleared so that the joined list below holds only what this loop triggers.
        model.calls.clear();
        for (const PopupItem& item : SessionCardActions(model, v, hooks).rowItems())
            if (item.pickable()) item.action();
        // Three calls for four entries: Delete reaches the hook alone and leaves no call on the
        // model.
        EXPECT_EQ(model.calls.join("|"), "favorite:1:1|copyResume:r|revealProject:r");
        EXPECT_EQ(deleted, (std::vector<std::string>{v.session->id()}));
    }

    // Plurals and the artifacts help.
    SessionSummary s = makeSession(AgentID::codex, "q", 1000, 1);
    // The chip shows the sum, 3 + 1 = 4, and its help splits it again, with "files" in the plural
    // and "page" in the singular.
    s.artifactCount = 3;
    s.publishedCount = 1;
    SessionCardValue v = valueOf(s);
    v.subagents = 1;
    SessionCardActions actions(model, v, {});
    const auto open = actions.openActions();
    // Asserted before the fixed indexes below, which would read past the end of a shorter list.
    ASSERT_EQ(open.size(), 4u);
    EXPECT_EQ(open[0].title, "1 prompt");
    EXPECT_EQ(open[2].title, "1 subagent working");
    EXPECT_EQ(open[3].title, "4");
    EXPECT_EQ(*open[3].help, "3 files produced · 1 page published to claude.ai");
    open[0].perform();
    EXPECT_EQ(model.calls.last(), "open:q:1");

    // Copy Session ID copies the agent's own id.
    for (const auto& item : actions.menuItems())
        if (item.title == "Copy Session ID") item.action();
    EXPECT_EQ(model.clipboard, "q");
    EXPECT_EQ(model.toasts.back(), "Session ID copied");
}

// Sends real mouse events to one card and reads the effect from the fake model. The same point on
// the card opens the session at first and toggles its selection once selecting is on.
TEST(SessionCardWidgetTest, ClicksOpenOrToggleAndThePillCopiesTheWholeCommand) {
    Preferences prefs(QString(), true);
    FakeDashboardModel model(prefs);
    SessionCard card(model, {});
    card.resize(360, 300);
    SessionSummary s = makeSession(AgentID::codex, "w", 1000);
    s.cwd = "/work/w";
    card.setValue(valueOf(s));
    // The height follows from the content and the width, so it is asked for only after the value
    // is set. The click positions below rely on this final size.
    card.resize(360, card.heightForWidth(360));
    card.show();
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(model.calls.last(), "open:w:0");

    // The pill sits left of the resume strip in the footer's row.
    const QRect footer = card.footerStrip()->geometry();
    // Measured up from the footer's top edge, 24 pixels in all, so the click still hits the pill
    // when the content above changes the card's height.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(40, footer.top() - 11 - 13));
    EXPECT_EQ(model.clipboard.toStdString(), "codex resume w --cd " + ludrel::PathDisplay::home() + "/work");
    EXPECT_EQ(model.toasts.back(), "Resume command copied");

    SessionCardValue selecting = valueOf(s);
    selecting.selecting = true;
    // setValue returns true when the new value looks different and false when nothing had to be
    // rebuilt; both answers are checked here.
    EXPECT_TRUE(card.setValue(selecting));
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(model.state.selected(), std::set<std::string>{s.id()});
    EXPECT_FALSE(card.setValue(selecting));  // same look: nothing rebuilt
}

// The tips down the card's left edge, each once, in order: they belong to their labels, not the card.
QStringList tipsDown(const SessionCard& card, int x) {
    // Probes every pixel row at one x. Only neighbouring repeats are merged and gaps without a tip
    // are skipped, so a tip that came back after another one would be listed twice and fail the
    // comparison.
    QStringList out;
    for (int y = 0; y < card.height(); ++y) {
        const QString t = card.tipAt(QPointF(x, y));
        if (!t.isEmpty() && (out.isEmpty() || out.back() != t)) out << t;
    }
    return out;
}

// The expected lists fix the order from top to bottom as well as the texts, so moving a label on
// the card changes them.
TEST(SessionCardWidgetTest, TheTitleTheFolderAndTheCommandCarryTheirOwnTips) {
    Preferences prefs(QString(), true);
    FakeDashboardModel model(prefs);
    SessionCard card(model, {});
    SessionSummary s = makeSession(AgentID::codex, "w", 1000);
    s.cwd = "/work/w";
    // Long enough to be cut at a width of 360, because only a cut title has a tip.
    s.title = "Rework the importer so that every broken row is skipped, counted, listed at the end and written to a report file "
              "beside the input, then run the whole suite again";
    card.setValue(valueOf(s));
    card.resize(360, card.heightForWidth(360));
    EXPECT_EQ(tipsDown(card, 40), (QStringList{QString::fromStdString(s.title), "/work/w", "Click to copy"}));
    EXPECT_EQ(card.tipAt(QPointF(card.width() - 30, card.height() - 12)), "");  // the footer

    // A title that fits has no tip; a card without a resume command has no pill; the lite card's project label.
    s.title = "Short";
    // The ability lives on the model, and valueOf never sees it. The title changes in the same
    // step, so setValue finds a new look and rebuilds the card instead of keeping the one with the
    // pill.
    model.able.resume = false;
    card.setValue(valueOf(s));
    card.resize(360, card.heightForWidth(360));
    EXPECT_EQ(tipsDown(card, 40), (QStringList{"/work/w"}));
    SessionCardValue lite = valueOf(s);
    // The lite card is a layout of its own, so its height is asked for again and it is probed at a
    // different x.
    lite.lite = true;
    card.setValue(lite);
    card.resize(360, card.heightForWidth(360));
    EXPECT_EQ(tipsDown(card, 30), (QStringList{"/work/w"}));
}

// Layout and tips are computed from a value, a rectangle and a style, with no widget involved.
// tipAt must be given the same three as layout, or the points taken from l would miss their
// targets.
TEST(SessionRowTest, TheDetailLineShowsTheFolderTheBranchAndTheDeletedMarkWithTheirTips) {
    SessionSummary s = makeSession(AgentID::codex, "w", 1000);
    // Placed under the home folder, so the line is expected to shorten that part to "~".
    s.cwd = ludrel::PathDisplay::home() + "/src/clients/northwind/importer";
    s.gitBranch = "fix/broken-rows";
    s.removedAt = 1'749'000'000.0;
    s.title = "Short";
    const DashboardRowStyle style;
    const QRectF rect(0, 0, 900, style.height);
    SessionRow::Layout l = SessionRow::layout(valueOf(s), rect, style);
    EXPECT_EQ(l.folder, "~/src/clients/northwind/importer");
    EXPECT_EQ(l.branch, "⎇ fix/broken-rows");
    EXPECT_FALSE(l.titleCut);
    // Folder, branch and deleted mark must follow one another from left to right without touching.
    EXPECT_LT(l.folderRect.right(), l.branchRect.left());
    EXPECT_LT(l.branchRect.right(), l.removedRect.left());
    const SessionCardValue v = valueOf(s);
    EXPECT_EQ(SessionRow::tipAt(v, rect, l.removedRect.center(), style, std::string("Codex")), removedHelp(s, std::string("Codex")));
    // At 900 pixels neither the title nor the folder is cut, so there is nothing for a tip to add.
    EXPECT_EQ(SessionRow::tipAt(v, rect, l.title.center(), style, std::nullopt), "");
    EXPECT_EQ(SessionRow::tipAt(v, rect, l.folderRect.center(), style, std::nullopt), "");

    // A narrow line cuts the title, which then shows whole as the tip; the folder gives way before the branch's share.
    s.title = "Rework the importer so that every broken row is skipped and reported";
    const QRectF narrow(0, 0, 560, style.height);
    l = SessionRow::layout(valueOf(s), narrow, style);
    EXPECT_TRUE(l.titleCut);
    EXPECT_EQ(SessionRow::tipAt(valueOf(s), narrow, l.title.center(), style, std::nullopt), QString::fromStdString(s.title));
    // The branch keeps some width even on the narrow line.
    EXPECT_GT(l.branchRect.width(), 0);
    // The mark may not run past the title's right edge; the half pixel allows for fractional
    // rectangles.
    EXPECT_LE(l.removedRect.right(), l.title.right() + 0.5);
}

// A card keeps its static layer as one picture and draws the same pixels from it; the performance
// switch draws the layer directly on every paint and keeps no picture.
TEST(SessionCardWidgetTest, TheStaticLayerIsKeptAsAPictureUnlessTheSwitchSaysNo) {
    Preferences prefs(QString(), true);
    FakeDashboardModel model(prefs);
    SessionSummary s = makeSession(AgentID::codex, "f", 1000);
    s.cwd = "/work/f";
    // Builds, sizes and paints a new card under the given switch. The scoped switches are declared
    // before the card and therefore outlive it, so the setting holds for the card's whole life.
    auto render = [&](bool noFlatten, bool& kept) {
        Switches switches;
        switches.noFlatten = noFlatten;
        corvane::testing::ScopedSwitches scoped(switches);
        SessionCard card(model, {});
        card.setValue(valueOf(s));
        card.resize(360, card.heightForWidth(360));
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        // Cleared first, because a new QImage holds undefined pixels, and any the card leaves
        // unpainted would make the comparison random.
        image.fill(Qt::transparent);
        card.render(&image, {}, {}, QWidget::DrawChildren);
        // Asked after painting, since the picture is kept as a result of the paint.
        kept = card.keepsPicture();
        return image;
    };
    // Each flag starts as the opposite of what is expected, so a result that was never written
    // fails the test.
    bool flatKept = false, directKept = true;
    const QImage flat = render(false, flatKept);
    const QImage direct = render(true, directKept);
    EXPECT_TRUE(flatKept);
    EXPECT_FALSE(directKept);
    EXPECT_EQ(flat, direct) << "the same card either way";
}

// A frame whose cards have no picture yet renders their layers at once on the workers: each card then
// draws the pixels it would have drawn rendering its layer itself.
TEST(SessionCardWidgetTest, ALayerRenderedOnTheWorkersDrawsAsTheCardsOwn) {
    Preferences prefs(QString(), true);
    FakeDashboardModel model(prefs);
    std::vector<SessionCardValue> values;
    // Six cards that differ in what their layer draws: both agents, a branch on 0 and 3, selection
    // on 2, a custom name on 4 and the lite form on 5.
    for (int i = 0; i < 6; ++i) {
        SessionSummary s = makeSession(i % 2 ? AgentID::codex : AgentID::claude, "w" + std::to_string(i), 1000 + i);
        s.cwd = "/work/project-" + std::to_string(i);
        if (i % 3 == 0) s.gitBranch = "feature/cards-" + std::to_string(i);
        if (i == 4) {
            s.customTitle = "A name the user gave";
            s.resolveTitle();
        }
        SessionCardValue v = valueOf(s);
        v.selecting = i == 2;
        v.isSelected = i == 2;
        v.lite = i == 5;
        values.push_back(v);
    }
    auto render = [](SessionCard& card) {
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        card.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    std::vector<std::unique_ptr<SessionCard>> own, batched;
    PictureBatch batch;
    for (const auto& v : values) {
        // Makes two equal cards for each value: one will draw its layer itself, the other gets it
        // from the batch.
        for (auto* cards : {&own, &batched}) {
            auto card = std::make_unique<SessionCard>(model, nullptr);
            card->setValue(v);
            // The size is read before the card is added, so both cards of a pair get the same
            // width, while the pairs grow from 340 by 7 each: 340, 347, up to 375.
            card->resize(340 + int(cards->size()) * 7, card->heightForWidth(340 + int(cards->size()) * 7));
            cards->push_back(std::move(card));
        }
        // Added only after the value and size are set, because the layer is drawn for exactly
        // these.
        batched.back()->addLayerTo(batch);
    }
    EXPECT_EQ(batch.size(), values.size());
    batch.run();
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        // Checked before the card has ever painted, so the picture can only have come from the
        // batch.
        EXPECT_TRUE(batched[i]->keepsPicture());
        PictureBatch again;
        batched[i]->addLayerTo(again);
        EXPECT_EQ(again.size(), 0u) << "current: not rendered again";
        EXPECT_TRUE(render(*batched[i]) == render(*own[i]));
    }
}

// Follows one form through an empty name, a failed save and a successful retry; closed counts how
// often the form asked to be dismissed.
TEST(RenamePopoverTest, TrimsOnceKeepsFailuresInTheFormAndOffersTheSameNameToCopy) {
    Preferences prefs(QString(), true);
    FakeDashboardModel model(prefs);
    SessionSummary s = makeSession(AgentID::claude, "r", 1000);
    int closed = 0;
    const auto shared = std::make_shared<const SessionSummary>(s);
    // The form starts from the custom title, not from the shown one, so a session the user never
    // named begins with an empty field.
    RenamePopover form(shared->customTitle, renameThrough(model, shared), [&] { ++closed; });
    auto* line = form.field();
    EXPECT_EQ(line->text(), "");
    EXPECT_FALSE(form.renameButton()->isEnabled());
    // Blanks alone count as empty, so the button stays off.
    line->setText("   \t ");
    EXPECT_FALSE(form.renameButton()->isEnabled());
    line->setText("  New name  ");
    EXPECT_TRUE(form.renameButton()->isEnabled());

    // A failed save leaves the form open with the reason in it and shows no toast, so the typed
    // name is not lost.
    model.renameFailure = "Name can't be empty.";
    form.save();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(form.error(), "Name can't be empty.");
    EXPECT_TRUE(model.toasts.empty());

    // The text is not touched between the two saves: the second one shows that the form can be
    // used again after a failure.
    model.renameFailure.reset();
    model.waits = true;
    form.save();
    // One in total, so the failed attempt did not close the form either.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(model.calls.last(), "rename:r=New name");
    // Both are asserted because they are used right after: calling an empty function throws, and
    // back() on an empty list is undefined.
    ASSERT_TRUE(model.toastAction);
    ASSERT_FALSE(model.toasts.empty());
    EXPECT_EQ(model.toasts.back(), "Renamed — Claude Code has it open, so Tovarin sets it again once it closes")
        << "the session's agent is named";
    // The toast's own action: it puts the trimmed name in the command to copy and answers with a
    // second toast.
    model.toastAction();
    EXPECT_EQ(model.clipboard, "/rename New name");
    EXPECT_EQ(model.toasts.back(), "Copied “/rename New name” — paste it into Claude Code to rename it now");
}

}  // namespace session_card_tests

// The session screen's summary card over a stand-in screen, a document with a scripted digest and the
// AI summaries store over scripted engines.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Corvane/Store/AISummaries.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionDocument.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Components/QuietButton.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Session/SessionSummaryCard.h"
#include "Support/AppFakes.h"
#include "Support/QuietScreen.h"

namespace session_summary_card_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::LiveState;
using ludrel::SessionDigest;
using ludrel::SessionSummary;
using Kind = ludrel::TranscriptItem::Kind;
using Engine = AISummaries::Engine;
namespace Engines = ludrel::CommandLineEngines;

namespace {

// An on-device model that is always available and gives one fixed answer, so a test can count the
// summaries made without a command-line tool.
class ReadyModel final : public ludrel::LocalModel {
public:
    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    std::variant<ludrel::LocalModelAnswer, ludrel::LocalModelError> respond(const std::string&, const std::string&,
                                                                            const ludrel::LocalModelSchema&, double, int) override {
        ++calls;
        // A goal with an empty status and nothing done: the smallest answer the tests need.
        return ludrel::LocalModelAnswer{{{"goal", "You asked for a parser."}, {"status", ""}}, {{"done", {}}}};
    }
    int calls = 0;
};

// A screen that records the tabs chosen, over a document whose digest is whatever the test sets.
class Screen final : public QuietScreen {
public:
    FakeScheduler clock;
    // Copied by `build` whenever the document makes its digest, so a test sets it before load(); a
    // change made afterwards shows only once the digest is built again.
    SessionDigest digest;
    std::vector<DetailTab> tabs;

    Screen() {
        SessionDocument::Services s;
        s.scheduler = &clock;
        s.context = [] { return ludrel::ProviderContext{}; };
        // One prompt and one reply, in step with the messageCount of 2 and the digest's single
        // prompt set below.
        s.parse = [](const SessionSummary&, const ludrel::ProviderContext&, const std::optional<ludrel::TranscriptCursor>&) {
            ludrel::TranscriptBuilder b;
            b.add(Kind::user, "Fix the importer");
            b.add(Kind::assistant, "Fixed the importer.");
            return ludrel::TranscriptRead{b.build(), std::nullopt};
        };
        s.readArtifacts = [](const SessionSummary&, const ludrel::ProviderContext&) { return ludrel::ArtifactReport{}; };
        // Runs the work on the spot, so a load needs no thread and only the fake clock decides
        // when it goes on.
        s.defer = [](const QString&, std::function<void()> work) { work(); };
        // Nothing is read from a repository; a test that wants commits puts them into `digest`.
        s.digest.readGit = [](const SessionSummary&, const ludrel::Transcript&) { return std::any(); };
        s.digest.build = [this](const SessionSummary&, const ludrel::Transcript*, const ludrel::ArtifactReport*, const std::any&) {
            return std::any(digest);
        };
        // The pointer form of any_cast gives null for an empty value or another type, so such a
        // pair counts as different and nothing is dereferenced. Two empty values therefore differ
        // as well.
        s.digest.same = [](const std::any& a, const std::any& b) {
            return std::any_cast<SessionDigest>(&a) && std::any_cast<SessionDigest>(&b) &&
                   *std::any_cast<SessionDigest>(&a) == *std::any_cast<SessionDigest>(&b);
        };
        doc = std::make_unique<SessionDocument>("claude:s", std::move(s));
        SessionSummary session = makeSession(AgentID::claude, "s", clock.wall - 600, 3);
        session.messageCount = 2;
        // The session is shared as const, so a test that wants another one has to replace the
        // pointer; the other fields of `snap` can be changed in place.
        snap.session = std::make_shared<const SessionSummary>(std::move(session));
        snap.agentName = "Claude Code";
        snap.now = clock.wall;
        digest.ask = "Fix the importer";
        digest.prompts = 1;
        digest.lastReply = "Fixed the importer.";
        digest.stateKey = "1|a";
        digest.turnCount = 1;
    }
    // Starts the document's load and gives it one second of fake time to finish. Tests build the
    // card before this call when they want to see it without a digest.
    void load() {
        doc->load(*snap.session);
        clock.advance(1);
    }

    // Only records the choice. The snapshot keeps its tab, so a click here never changes what the
    // screen shows.
    void selectTab(DetailTab tab) override { tabs.push_back(tab); }
};

// The whole setting for a card. Members are destroyed in reverse order: the window goes first of
// those a card depends on and deletes its cards while the store, the preferences and the screen
// still exist.
struct Rig {
    QTemporaryDir dir;
    Screen screen;
    Preferences prefs{dir.path() + "/prefs.ini", false};
    // One entry for each call of the engine, so the size tells how many runs there were.
    std::vector<std::string> requests;
    std::optional<std::string> failure;
    ReadyModel model;
    std::unique_ptr<AISummaries> summaries;
    QWidget window;
    OverlayCenter overlays;

    // `claude`: Claude Code's tool is found; `ready`: the on-device model can be used.
    explicit Rig(bool claude = true, bool ready = false) {
        AISummaries::Services s;
        s.scheduler = &screen.clock;
        s.prefs = &prefs;
        s.supportDirectory = dir.path().toStdString();
        // `claude` is captured by value, because the store keeps this function after the
        // constructor's argument is gone.
        s.find = [claude](const std::string& name) -> std::optional<std::string> {
            if (claude && name == "claude") return std::string("/fake/claude");
            return std::nullopt;
        };
        s.runClaude = [this](const std::string&, const std::string& request, const std::string&,
                             const std::string&) -> std::variant<Engines::ClaudeAnswer, ludrel::SummaryRunError> {
            requests.push_back(request);
            if (failure) return ludrel::SummaryRunError{*failure};
            return Engines::ClaudeAnswer{R"({"goal": "You asked to fix the importer.", "done": ["Fixed it"], "status": ""})", "claude-haiku"};
        };
        // The store gets the model only when asked for, so by default Claude Code is the one
        // engine it can use.
        if (ready) s.model = &model;
        summaries = std::make_unique<AISummaries>(std::move(s));
        screen.clock.drain();
        ContextMenus::setWindowCenter(&window, &overlays);
        window.resize(720, 600);
    }
    // `overlays` is destroyed before `window`, so the tie between them is cut here, before either
    // goes.
    ~Rig() { ContextMenus::setWindowCenter(&window, nullptr); }

    // Builds a card that the window owns. It can be called more than once on one rig; the cards
    // then share the screen, the settings and the store, as two open screens would.
    SessionSummaryCard* card() {
        auto* c = new SessionSummaryCard(screen, {prefs, screen.clock, summaries.get(), nullptr}, &window);
        // The window has no layout, so the card needs a size of its own. The folding test adds a
        // layout, which takes over from then on.
        c->setGeometry(0, 0, 700, 400);
        window.show();
        screen.clock.drain();  // the tools' lookups
        // Brings the plan up to date with the tools just found, so that a test can read it
        // straight away.
        c->refresh();
        return c;
    }
};

// Finds a widget by object name at any depth, or null. A hidden widget, or one still waiting for
// deleteLater, would be found too, so the checks for null demand that the card has really let it
// go.
template <class T = QWidget>
T* named(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

// The labels in the order of the plan's rows, so comparing the list checks the order as well.
QStringList rowLabels(const SessionSummaryCard& card) {
    QStringList out;
    for (const auto& r : card.plan().rows) out << r.row.label;
    return out;
}

}  // namespace

TEST(SessionSummaryCard, ReadsThenShowsTheDigestAndItsRowsOpenTheTabs) {
    Rig rig;
    rig.screen.digest.files = SessionDigest::Files{2, 1, 0, 10, 2, {"a.ts", "b.ts"}};
    ludrel::GitDigest git;
    // Thirteen commits are one more than the row lists, the smallest number that brings out the
    // \"and 1 earlier\" line.
    for (int i = 0; i < 13; ++i) git.commits.push_back({"h" + std::to_string(i), "c" + std::to_string(i), "Commit " + std::to_string(i), std::nullopt, 1, 1, 0});
    rig.screen.digest.git = git;
    SessionSummaryCard* card = rig.card();

    // Before the digest: the progress row, gone while folded (a setting every card follows).
    EXPECT_FALSE(card->plan().hasDigest);
    ASSERT_TRUE(named(card, "readingSession"));
    card->toggleFolded();
    EXPECT_TRUE(rig.prefs.summaryCollapsed());
    EXPECT_FALSE(named(card, "readingSession"));
    card->toggleFolded();
    EXPECT_TRUE(named(card, "readingSession"));

    rig.screen.load();
    ASSERT_TRUE(card->plan().hasDigest);
    EXPECT_FALSE(named(card, "readingSession"));
    EXPECT_FALSE(card->plan().lead);  // neither a summary nor a note: no lead
    EXPECT_FALSE(named(card, "leadSource"));
    EXPECT_EQ(rowLabels(*card), (QStringList{"Asked", "Ended", "Files", "Git"}));

    QTest::mouseClick(named(card, "digestRow:Files"), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(named(card, "figuresLine"), Qt::LeftButton, {}, QPoint(2, 2));
    // Holds both clicks in order: the files row leads to the artifacts and the figures line to the
    // insights.
    EXPECT_EQ(rig.screen.tabs, (std::vector<DetailTab>{DetailTab::artifacts, DetailTab::insights}));

    // The git row folds out the newest 12 commits and says how many are left.
    EXPECT_FALSE(named(card, "commitList"));
    QTest::mouseClick(named(card, "digestRow:Git"), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(named(card, "commitList"));
    EXPECT_EQ(card->plan().commits.size(), 12u);
    EXPECT_EQ(card->plan().earlier, "and 1 earlier");
    // The click on the git row opened its list in place: the count is still the two tabs from
    // before.
    EXPECT_EQ(rig.screen.tabs.size(), 2u);

    // Another card (another screen) starts with its commits closed but keeps the fold setting.
    rig.prefs.setSummaryCollapsed(true);
    SessionSummaryCard* second = rig.card();
    EXPECT_FALSE(second->plan().commitsOpen);
    EXPECT_TRUE(second->plan().collapsed);
}

// Drives the animation by hand with setCurrentTime, so no real time passes and each height can be
// checked at an exact moment.
TEST(SessionSummaryCard, FoldingMovesTheHeightFromTheOldToTheNewUnlessMotionIsReduced) {
    Rig rig;
    // The note gives the card a lead, which is what it still shows when folded.
    rig.screen.digest.note = SessionDigest::Note{"Recap: the importer skips broken rows.", std::nullopt, SessionDigest::NoteKind::recap, 0};
    SessionSummaryCard* card = rig.card();
    auto* column = new QVBoxLayout(&rig.window);  // the card's height is its layout's to give, as on the screen
    column->addWidget(card);
    column->addStretch(1);
    // Activating the layout applies a pending change at once instead of at the next event, so the
    // height returned is the current one.
    auto settleHeight = [&] {
        column->activate();
        return card->height();
    };
    rig.screen.load();
    const int open = settleHeight();
    EXPECT_FALSE(card->foldAnimation());

    card->toggleFolded();
    QVariantAnimation* fold = card->foldAnimation();
    ASSERT_TRUE(fold);
    EXPECT_EQ(fold->startValue().toInt(), open);
    const int folded = fold->endValue().toInt();
    EXPECT_LT(folded, open);
    EXPECT_EQ(settleHeight(), open);  // held at the old height, contents already folded
    EXPECT_TRUE(named(card, "foldedLead"));
    fold->setCurrentTime(fold->duration() / 2);
    const int half = settleHeight();
    EXPECT_GT(half, folded);
    EXPECT_LT(half, open);
    // Reaching the full duration ends the animation, and the card then lets it go; `fold` must not
    // be used after this line.
    fold->setCurrentTime(fold->duration());
    EXPECT_FALSE(card->foldAnimation());
    EXPECT_EQ(settleHeight(), folded);

    // Folding again halfway through an unfold starts from where the card is.
    card->toggleFolded();
    ASSERT_TRUE(card->foldAnimation());
    EXPECT_EQ(card->foldAnimation()->startValue().toInt(), folded);
    EXPECT_EQ(card->foldAnimation()->endValue().toInt(), open);
    // A moment after the start, so the card has left its folded height but is still on its way to
    // the open one.
    card->foldAnimation()->setCurrentTime(40);
    const int midway = settleHeight();
    EXPECT_GT(midway, folded);
    card->toggleFolded();
    ASSERT_TRUE(card->foldAnimation());
    // The new animation begins at the height on screen, neither the open nor the folded one, so
    // the card does not jump when its direction changes.
    EXPECT_EQ(card->foldAnimation()->startValue().toInt(), midway);

    // With less motion the card takes its new height at once.
    ReduceMotion::setEnabled(true);
    // The card was folding again, so this fourth toggle opens it. The animation under way must be
    // dropped too, not just a new one left out.
    card->toggleFolded();
    EXPECT_FALSE(card->foldAnimation());
    EXPECT_EQ(settleHeight(), open);
}

TEST(SessionSummaryCard, DigestRowsLineUpWithTheLeadAndTheirWashReachesBeyond) {
    Rig rig;
    rig.screen.digest.note = SessionDigest::Note{"Recap: the importer skips broken rows.", std::nullopt, SessionDigest::NoteKind::recap, 0};
    rig.screen.digest.ask = "Fix the importer";
    rig.screen.digest.prompts = 1;
    SessionSummaryCard* card = rig.card();
    card->resize(600, 400);
    card->show();
    rig.screen.load();
    QApplication::processEvents();
    // Applies the layout now, so the positions read below are final.
    card->layout()->activate();
    QWidget* lead = named(card, "leadText");
    QWidget* row = nullptr;
    // Keeps the last row found. Which one it is does not matter, since the rows share the same
    // left edge and width.
    for (auto* w : card->findChildren<QAbstractButton*>())
        if (w->objectName().startsWith("digestRow:")) row = w;
    ASSERT_TRUE(lead);
    ASSERT_TRUE(row);
    const int leadLeft = lead->mapTo(card, QPoint(0, 0)).x();
    EXPECT_EQ(leadLeft, 16);  // the card's padding
    // The row starts left of the lead by the overhang and is wider by twice that. With an overhang
    // of 8 it would start at 16 − 8 = 8 and be 16 pixels wider than the lead.
    EXPECT_EQ(row->mapTo(card, QPoint(0, 0)).x(), leadLeft - SessionSummaryCardStyle{}.rowOverhang);
    EXPECT_EQ(row->width(), lead->width() + 2 * SessionSummaryCardStyle{}.rowOverhang);
    QWidget* label = row->findChildren<QLabel*>().front();  // the row's upper-case label
    // Inside the row the overhang is made up for, so the label's left edge is that of the lead
    // although the row begins further out.
    EXPECT_EQ(label->mapTo(card, QPoint(0, 0)).x(), leadLeft);
}

TEST(SessionSummaryCard, LeadFromTheAgentsRecapFoldsToOneLine) {
    Rig rig;
    rig.screen.digest.note = SessionDigest::Note{"Recap: **the importer** skips broken rows.", std::nullopt, SessionDigest::NoteKind::recap, 1};
    SessionSummaryCard* card = rig.card();
    rig.screen.load();
    ASSERT_TRUE(card->plan().lead);
    // The agent's name comes from the snapshot, and the 1 at the end of the note gives \"1 prompt
    // since\".
    EXPECT_EQ(card->plan().lead->source, QStringLiteral("Claude Code's recap \u00B7 1 prompt since"));
    ASSERT_TRUE(named<QLabel>(card, "leadText"));
    rig.prefs.setSummaryCollapsed(true);  // the card follows the setting on its own
    EXPECT_FALSE(named(card, "leadText"));
    auto* folded = named(card, "foldedLead");
    ASSERT_TRUE(folded);
    // The folded line is plain text: the bold marks around \"the importer\" are gone. The text is
    // read as a property, so the check does not depend on the widget's class.
    EXPECT_EQ(folded->property("text").toString(), "Recap: the importer skips broken rows.");
    EXPECT_TRUE(named(card, "leadSource"));
}

// Takes one card from no digest through a refused and an accepted consent, a stored brief and a
// second run to the summary's removal.
TEST(SessionSummaryCard, SummarisingAsksOnceThenStoresTheBrief) {
    Rig rig;
    SessionSummaryCard* card = rig.card();
    EXPECT_FALSE(card->plan().ai.button);  // no digest yet: no controls
    rig.screen.load();
    ASSERT_TRUE(card->plan().ai.button);
    EXPECT_EQ(card->plan().ai.button->title, "Summarize with AI");
    EXPECT_EQ(card->plan().ai.engine, Engine::claude);
    EXPECT_EQ(card->plan().ai.tip, "Summarize with Claude Code: it counts toward your Claude plan's usage limits");
    EXPECT_EQ(named<QuietButton>(card, "aiButton")->symbol(), "sparkles");

    // The first run asks; cancelling sends nothing and stores no consent.
    QTest::mouseClick(named(card, "aiButton"), Qt::LeftButton);
    ASSERT_TRUE(rig.overlays.dialog());
    EXPECT_EQ(rig.overlays.dialog()->title, "Summarize with Claude Code?");
    rig.overlays.closeDialog(false);
    QApplication::processEvents();
    // Gives a run that was started by mistake the time to reach the engine; without it the empty
    // request list would prove little.
    rig.screen.clock.advance(1);
    EXPECT_TRUE(rig.requests.empty());
    EXPECT_TRUE(rig.prefs.aiConfirmedEngines().empty());

    card->askAI(Engine::claude);
    ASSERT_TRUE(rig.overlays.dialog());
    rig.overlays.closeDialog(true);
    // The answer may pass through more than one queued event, each posting the next, so the loop
    // is run several times before the clock moves.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    rig.screen.clock.advance(1);
    EXPECT_EQ(rig.prefs.aiConfirmedEngines(), (std::set<std::string>{"claude"}));
    // Exactly one request: the refused dialog left nothing behind that started later.
    ASSERT_EQ(rig.requests.size(), 1u);
    ASSERT_TRUE(card->plan().lead && card->plan().lead->brief);
    EXPECT_EQ(card->plan().lead->text, "You asked to fix the importer.");
    EXPECT_TRUE(named(card, "briefView"));
    EXPECT_FALSE(rowLabels(*card).contains("Asked"));  // the brief says what was asked
    EXPECT_EQ(card->plan().ai.button->title, "Regenerate");
    EXPECT_EQ(named<QuietButton>(card, "aiButton")->symbol(), "arrow.clockwise");

    // Consent given: the next run starts at once.
    card->askAI(Engine::claude);
    EXPECT_FALSE(rig.overlays.dialog());
    rig.screen.clock.advance(1);
    EXPECT_EQ(rig.requests.size(), 2u);

    // Removing the summary from the menu brings the first button back.
    const auto menu = card->engineMenuEntries();
    // Removing is offered as the last entry, and only while there is a summary; the check at the
    // end finds it gone again.
    ASSERT_EQ(menu.back().action, SummaryCardText::MenuEntry::Action::remove);
    card->choose(SummaryCardText::MenuEntry::Action::remove);
    EXPECT_FALSE(card->plan().lead);
    EXPECT_EQ(card->plan().ai.button->title, "Summarize with AI");
    EXPECT_NE(card->engineMenuEntries().back().action, SummaryCardText::MenuEntry::Action::remove);
}

TEST(SessionSummaryCard, AFailedRunShowsItsMessageAndNoEngineShowsNoControls) {
    Rig rig;
    // With consent already stored, askAI starts at once and this test meets no dialog.
    rig.prefs.setAiConfirmedEngines({"claude"});
    rig.failure = "Claude Code isn't signed in.";
    SessionSummaryCard* card = rig.card();
    rig.screen.load();
    card->askAI(Engine::claude);
    // Checked before the clock moves, while the run is still going. The progress then stands in
    // place of the button, so a second run cannot be started from there.
    EXPECT_EQ(card->plan().ai.progress, QStringLiteral("Summarizing\u2026"));
    EXPECT_TRUE(named(card, "aiProgress"));
    EXPECT_FALSE(named(card, "aiButton"));
    rig.screen.clock.advance(1);
    EXPECT_EQ(card->plan().error, "Claude Code isn't signed in.");
    EXPECT_TRUE(named(card, "aiError"));
    // The button is back beside the message, so the user can try again.
    EXPECT_TRUE(named(card, "aiButton"));

    // A second rig with neither the command-line tool nor the on-device model, so no engine can
    // run.
    Rig none(false);
    SessionSummaryCard* bare = none.card();
    none.screen.load();
    EXPECT_TRUE(bare->plan().hasDigest);
    EXPECT_FALSE(bare->plan().ai.button);
    EXPECT_FALSE(named(bare, "aiButton"));
    EXPECT_FALSE(named(bare, "aiEngineMenu"));
    // In place of a control, what would give the session one.
    ASSERT_TRUE(bare->plan().ai.unavailable);
    EXPECT_TRUE(bare->plan().ai.unavailable->startsWith("AI summaries need Claude Code's command-line tool (claude)"))
        << bare->plan().ai.unavailable->toStdString();
    EXPECT_TRUE(named(bare, "aiUnavailable"));
    EXPECT_FALSE(card->plan().ai.unavailable) << "an engine that can run needs no word";
}

TEST(SessionSummaryCard, TheAutomaticSummaryWaitsTwoSecondsAfterTheLastKeyChange) {
    // No command-line tool, but a model that is ready: the automatic summary can only go to the
    // model, whose calls are counted.
    Rig rig(false, true);
    SessionSummaryCard* card = rig.card();
    rig.screen.load();  // the digest arrives during the load's first second: the task is due a second after it
    EXPECT_EQ(rig.model.calls, 0);
    // The session goes from idle to open: the task starts over, and the first one never runs.
    rig.screen.snap.live = LiveState::open;
    card->refresh();
    // The load took the first second, so the restarted wait ends at second 3. This step reaches
    // 2.5, past the moment at about 2 when the first task was due, and no call shows that it was
    // dropped.
    rig.screen.clock.advance(1.5);
    EXPECT_EQ(rig.model.calls, 0);
    EXPECT_FALSE(rig.summaries->entries().contains(rig.screen.snap.session->id()));
    // Reaches second 3.5, half a second past the end of the restarted wait; exactly one call means
    // that only the second task ran.
    rig.screen.clock.advance(1);
    EXPECT_EQ(rig.model.calls, 1);
    EXPECT_TRUE(rig.summaries->entries().contains(rig.screen.snap.session->id()));

    // With the setting off nothing is made.
    Rig off(false, true);
    // Set before the card exists, so there is no moment at which a task could have been planned.
    off.prefs.setAiAutoSummarize(false);
    off.card();
    off.screen.load();
    // Far longer than the two seconds of waiting, so a call that was merely late would show up
    // here.
    off.screen.clock.advance(5);
    EXPECT_EQ(off.model.calls, 0);
}

}  // namespace session_summary_card_tests

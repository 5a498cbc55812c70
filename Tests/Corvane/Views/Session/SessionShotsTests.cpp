// Screenshots of the session screen, light (every pixel) and dark (thumbnails), against
// Tests/fixtures/shots/session: the header's live and deleted states, the summary card open, folded
// and with an AI brief, its engine menu, consent dialog and running and failed summaries, each tab, the
// session window before its session is known and holding one, and the screen over a real Claude Code session as the
// reader reads it (thumbnails: its layout and colours).
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QScrollArea>
#include <QLabel>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <filesystem>

#include "Corvane/Store/AISummaries.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionScreenState.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Session/ArtifactsTab.h"
#include "Corvane/Views/Session/InsightsTab.h"
#include "Corvane/Views/Session/PromptsTab.h"
#include "Corvane/Views/Session/SessionScreenView.h"
#include "Corvane/Views/Session/SessionSummaryCard.h"
#include "Corvane/Views/Shell/SessionWindow.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Usage/Pricing.h"
#include "RealFilesFolder.h"
#include "Support/AppFakes.h"
#include "Support/SessionScreenFakes.h"
#include "Support/ShotBaseline.h"
#include "Support/ThemedShot.h"

namespace session_shots_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::LiveState;
using ludrel::SessionDigest;
using ludrel::SessionSummary;

namespace {

// The tests loop over both appearances and build a new model for each pass, so a setting changed
// in the light pass (a folded card, a given consent) never reaches the dark one.
const Appearance kAppearances[] = {Appearance::light, Appearance::dark};

// Suffix for the one baseline that is named by hand: the engine menu, whose image is put together
// from two grabs and so goes to matchesBaseline directly instead of through expectThemedShot.
QString tagOf(Appearance a) { return a == Appearance::dark ? "dark" : "light"; }

// A session with figures, the sample transcript and report, and a digest of every row.
void fill(FakeScreen& model) {
    SessionSummary s = sample();
    s.updatedAt = std::nullopt;  // "—": the shots do not depend on the time zone
    s.createdAt = std::nullopt;
    s.toolCounts = {{"Read", 14}, {"Edit", 9}, {"Bash", 5}};
    // The sum of the three counts above: 14 + 9 + 5 = 28. Change them together, so that the
    // figures in the shots agree with each other.
    s.toolCallCount = 28;
    s.requests = 12;
    // 754 seconds, that is 12 minutes and 34 seconds.
    s.activeMs = 754'000;
    s.tokens = ludrel::TokenUsage{2000, 800, 92000, 2000, 120};
    s.usage = {{1, "claude-sonnet-4-5", ludrel::TokenUsage{2000, 800, 92000, 2000, 0}, 12, std::nullopt}};
    s.models = {{"claude-sonnet-4-5", 12}};
    model.set(s);
    model.snap.agentName = "Claude Code";
    model.snap.terminal = "Terminal";
    model.snap.back = "Claude Code";
    // The digest's times below are offsets from this same clock, so the ages on screen stay fixed:
    // the last reply is 300 seconds old, five minutes, on whatever day the test runs.
    model.snap.now = model.clock.wall;
    model.transcript = sampleTranscript();
    model.report = sampleReport();
    SessionDigest d;
    d.ask = "Make the importer skip broken rows";
    d.lastAsk = "And report them at the end";
    d.prompts = 3;
    d.lastReply = "Done: broken rows are **skipped** and listed at the end of the run.";
    d.lastReplyAt = model.clock.wall - 300;
    d.files = SessionDigest::Files{2, 1, 0, 15, 3, {"import.py", "NOTES.md"}};
    ludrel::GitDigest git;
    git.commits = {{"h1", "a1b2c3d", "Skip broken rows and report them", model.clock.wall - 240, 2, 15, 3},
                   {"h2", "e4f5a6b", "Note the broken rows", model.clock.wall - 3600, 1, 3, 0}};
    d.git = git;
    d.tests = SessionDigest::Tests{3, true, model.clock.wall - 200};
    d.note = SessionDigest::Note{"Reworked the importer so that broken rows are skipped and listed in a report.", model.clock.wall - 1200,
                                 SessionDigest::NoteKind::compaction, 1};
    d.stateKey = "3|x";
    d.turnCount = 3;
    model.digest = d;
    // Comes last, when the session, transcript, report and digest are all in place.
    model.load();
}

// An AI summaries store whose only engine is a scripted `claude`. Members are destroyed in reverse
// order, so the store goes before the preferences it points to, and those before their directory.
// The clock belongs to the caller, so a test declares its FakeScreen first.
struct Summaries {
    QTemporaryDir dir;
    // The settings file lives in the temporary directory, so no run sees the settings another one
    // left.
    Preferences prefs{dir.path() + "/prefs.ini", false};
    std::unique_ptr<AISummaries> store;
    std::optional<std::string> failure;  // the message every run ends with, when set
    explicit Summaries(FakeScheduler& clock) {
        AISummaries::Services s;
        s.scheduler = &clock;
        s.prefs = &prefs;
        s.supportDirectory = dir.path().toStdString();
        // Only `claude` is found; a lookup of any other name comes back empty.
        s.find = [](const std::string& name) -> std::optional<std::string> {
            return name == "claude" ? std::optional<std::string>("/fake/claude") : std::nullopt;
        };
        // Reads `failure` each time the engine is called, so a test can let one run succeed and
        // make the next one fail. The captured `this` ties the store to this very object.
        s.runClaude = [this](const std::string&, const std::string&, const std::string&, const std::string&)
            -> std::variant<ludrel::CommandLineEngines::ClaudeAnswer, ludrel::SummaryRunError> {
            if (failure) return ludrel::SummaryRunError{*failure};
            return ludrel::CommandLineEngines::ClaudeAnswer{
                R"({"goal": "You asked to make the importer skip broken rows and report them.", "done": ["Skipped broken rows", "Listed them at the end of the run"], "status": "Tests pass; nothing is left."})",
                "claude-haiku"};
        };
        store = std::make_unique<AISummaries>(std::move(s));
        // Consent is given up front, so askAI starts a run without a dialog. The consent test
        // takes it back before it builds its card.
        prefs.setAiConfirmedEngines({"claude"});
        // Runs what the store has scheduled so far, so that a test starts from a settled store.
        clock.drain();
    }
    // The card has no parent yet: the caller has to put it into a layout or hand it to a view,
    // which then owns it. It refers to the model and to this struct, so both must outlive that
    // owner.
    SessionSummaryCard* card(FakeScreen& model) {
        return new SessionSummaryCard(model, {prefs, model.clock, store.get(), nullptr});
    }
};

// The real Claude Code session of four prompts (realfiles' claude/long), with the summary fields a
// scan would give it; none when the files are missing.
std::optional<ludrel::SessionSummary> realClaudeSession() {
    namespace fs = std::filesystem;
    std::string log;
    // The walk has no fixed order and the last match wins, so the choice of session is only well
    // defined while the folder holds a single log.
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TOVARIN_REALFILES) / "claude/long/home/.claude/projects"))
        if (entry.path().extension() == ".jsonl") log = entry.path().string();
    if (log.empty()) return std::nullopt;
    // The session's id is the log's file name without its extension.
    ludrel::SessionSummary summary(AgentID::claude, fs::path(log).stem().string(), ludrel::StorageRef::file(log));
    summary.firstPrompt = "Create hello.txt with a greeting, then list the files.";
    summary.resolveTitle();
    summary.cwd = "/home/user/project";
    // The same four prompts that the test of the real session expects as cards 1 to 4.
    summary.promptCount = 4;
    return summary;
}

}  // namespace

// Four states in two appearances make eight shots. Each builds its own model and view, so nothing
// of one state can show in the next.
TEST(SessionShots, HeaderStates) {
    struct State {
        const char* name;
        LiveState live;
        bool removed;
    };
    for (Appearance appearance : kAppearances)
        for (const State& st : {State{"working", LiveState::running, false}, State{"waiting", LiveState::waiting, false},
                                State{"open", LiveState::open, false}, State{"deleted", LiveState::idle, true}}) {
            FakeScreen model;
            SessionSummary s = sample();
            s.updatedAt = std::nullopt;
            // Only the deleted state gets a removal time. It is a constant, so the session is the
            // same in every run.
            if (st.removed) s.removedAt = 1'749'000'000.0;
            model.set(s);
            model.snap.live = st.live;
            // A deleted session is the one state here that cannot be resumed.
            model.snap.resume = !st.removed;
            model.snap.terminal = "Terminal";
            model.snap.back = "Claude Code";
            model.snap.account = SessionScreenModel::AccountPill{"Work", QColor("#0A84FF"), "me@example.com · ~/.claude"};
            model.snap.home = "/home/user";
            SessionScreenView view(model, namedTabs());
            showThemed(view, Themes::of(AgentID::claude), appearance, QSize(900, 260));
            expectThemedShot(view, "session", QStringLiteral("header-%1").arg(st.name), appearance, ShotDetail::full);
        }
}

// Takes three shots of one card in turn: open with its commits listed, folded, then open again
// with a brief. Each step starts from the state the last one left, so their order matters.
TEST(SessionShots, SummaryCardOpenFoldedAndWithABrief) {
    for (Appearance appearance : kAppearances) {
        FakeScreen model;
        Summaries ai(model.clock);
        // Declared after the model and the store, so it is destroyed before them and takes along
        // the card, which refers to both.
        QWidget frame;
        auto* box = new QVBoxLayout(&frame);
        box->setContentsMargins(16, 16, 16, 16);
        auto* card = ai.card(model);
        // Putting the card into the layout also makes the frame its parent and owner.
        box->addWidget(card);
        // The stretch takes the spare height, so the card keeps its own height instead of being
        // drawn out to fill the frame.
        box->addStretch(1);
        fill(model);
        // Opens the list of the two commits that fill() put into the digest, so it has to come
        // after fill().
        card->toggleCommits();
        showThemed(frame, Themes::of(AgentID::claude), appearance, QSize(760, 420));
        expectThemedShot(frame, "session", "card-open", appearance, ShotDetail::full);

        // Folds through the preference rather than the card's own toggle; the card follows the
        // setting.
        ai.prefs.setSummaryCollapsed(true);
        frame.resize(760, 120);
        expectThemedShot(frame, "session", "card-folded", appearance, ShotDetail::full);

        ai.prefs.setSummaryCollapsed(false);
        card->askAI(SummaryCardText::Engine::claude);
        // askAI leaves the run in progress; its answer arrives only when the fake clock moves on.
        model.clock.advance(1);
        // Stops here if no brief came, so that the failure names the cause and not just a shot
        // that differs.
        ASSERT_TRUE(card->plan().lead && card->plan().lead->brief);
        frame.resize(760, 470);
        expectThemedShot(frame, "session", "card-brief", appearance, ShotDetail::full);
    }
}

// The card in a window of its own overlay layer, as the session window holds it.
struct CardFrame {
    QWidget frame;
    OverlayCenter overlays;
    OverlayHost* host;
    SessionSummaryCard* card;
    CardFrame(Summaries& ai, FakeScreen& model) {
        // Ties this window to `overlays`, so the card's consent dialog opens there, where the test
        // can look at it and answer it.
        ContextMenus::setWindowCenter(&frame, &overlays);
        auto* box = new QVBoxLayout(&frame);
        box->setContentsMargins(16, 16, 16, 16);
        card = ai.card(model);
        box->addWidget(card);
        box->addStretch(1);
        // Created after the card is in the frame: Qt stacks a later sibling on top, so the overlay
        // layer lies over the card.
        host = new OverlayHost(overlays, &frame);
    }
    ~CardFrame() {
        overlays.dismissAll();
        // `overlays` is declared after `frame` and so destroyed before it. Without this line the
        // window would still be tied to a center that is gone while the frame and its children are
        // torn down.
        ContextMenus::setWindowCenter(&frame, nullptr);
    }
};

// Follows one card through its engine menu, the consent dialog, a run in progress, a finished run
// and a failed one. Each stage needs the state the one before it left.
TEST(SessionShots, SummaryCardEngineMenuConsentAndRuns) {
    for (Appearance appearance : kAppearances) {
        FakeScreen model;
        Summaries ai(model.clock);
        // Takes back the consent that Summaries gives, since otherwise the first askAI would start
        // a run without asking.
        ai.prefs.setAiConfirmedEngines({});
        CardFrame f(ai, model);
        fill(model);
        model.clock.drain();  // the search for the summary tools
        // The engine menu under its chevron, over the card; the window leaves room for it on the right.
        f.card->setFixedWidth(728);
        showThemed(f.frame, Themes::of(AgentID::claude), appearance, QSize(1100, 460));
        // PopupMenu keeps one current panel for the whole program. A panel still open from
        // elsewhere is closed first, so that the one read below is the engine menu.
        if (MenuPanel* open = PopupMenu::current()) open->dismiss(false);
        f.card->openEngineMenu();
        MenuPanel* panel = PopupMenu::current();
        ASSERT_NE(panel, nullptr);
        // The panel is grabbed apart from the frame, while still open, and then painted onto the
        // frame's image at the place it has on screen.
        const QImage menu = stillShot(panel);
        QImage image = stillShot(&f.frame);
        // Goes through global coordinates, so it holds whether or not the panel is a child of the
        // frame.
        const QPoint corner = f.frame.mapFromGlobal(panel->mapToGlobal(QPoint(0, 0)));
        {
            // The inner scope ends the painter before the image is compared; an image should not
            // be read while a painter is still active on it.
            QPainter p(&image);
            p.drawImage(corner, menu);
        }
        panel->dismiss(false);
        // Compares only the panel and 16 pixels around it, cut to the image. A 200 × 100 panel at
        // (700, 60) gives a 232 × 132 area at (684, 44).
        const QRect area = QRect(corner, panel->size()).adjusted(-16, -16, 16, 16) & image.rect();
        // The area would be empty if the menu opened wholly outside the frame, and then there
        // would be nothing to compare.
        EXPECT_FALSE(area.isEmpty());
        // The call takes an explicit level of detail, so the rule of full pixels in light and a
        // thumbnail in dark is spelled out here.
        EXPECT_TRUE(matchesBaseline(image, "session", "card-engine-menu-" + tagOf(appearance),
                                    appearance == Appearance::light ? ShotDetail::full : ShotDetail::thumbnail, area));

        // Undoes setFixedWidth, which set both bounds; 0 and QWIDGETSIZE_MAX are Qt's defaults. In
        // the 760-pixel frame the layout then gives the card 760 − 2 × 16 = 728 pixels, the width
        // it had under the menu.
        f.card->setMinimumWidth(0);
        f.card->setMaximumWidth(QWIDGETSIZE_MAX);
        f.frame.resize(760, 460);

        // The first run with Claude Code asks; nothing has started.
        f.card->askAI(SummaryCardText::Engine::claude);
        ASSERT_TRUE(f.overlays.dialog());
        expectThemedShot(f.frame, "session", "card-consent", appearance, ShotDetail::full);
        // An open dialog is not yet a run: progress must stay unset until the user agrees.
        EXPECT_FALSE(f.card->plan().ai.progress);
        // Accepts the dialog. The answer is handled through the event loop, so settle() has to
        // come before progress is checked.
        f.overlays.closeDialog(true);
        settle();
        ASSERT_TRUE(f.card->plan().ai.progress);  // running until the scheduler moves on
        expectThemedShot(f.frame, "session", "card-running", appearance, ShotDetail::full);

        // Meant for the second run. The first run's engine has already answered by now and the
        // next advance only delivers that answer, which is why a brief is still expected below.
        ai.failure = "Claude Code isn't signed in. Run `claude` in a terminal once, then try again.";
        model.clock.advance(1);
        ASSERT_TRUE(f.card->plan().lead && f.card->plan().lead->brief);
        // Consent was stored with the first run, so this one starts without a dialog.
        f.card->askAI(SummaryCardText::Engine::claude);
        model.clock.advance(1);
        ASSERT_TRUE(f.card->plan().error);
        f.frame.resize(760, 520);
        expectThemedShot(f.frame, "session", "card-failed", appearance, ShotDetail::full);
    }
}

// Switches one view through three tabs, so the shots also cover replacing one tab's content with
// the next. The card is folded to leave the tabs most of the height.
TEST(SessionShots, EachTabUnderTheCard) {
    for (Appearance appearance : kAppearances) {
        FakeScreen model;
        Summaries ai(model.clock);
        fill(model);
        ai.prefs.setSummaryCollapsed(true);
        // InsightsTab gets a pointer to this table, so it is declared before the view and outlives
        // the tab.
        ludrel::PricingTable pricing;
        // Starts from namedTabs() and puts real tabs in three of its places; the conversation
        // stays as namedTabs() has it.
        SessionScreenView::Tabs tabs = namedTabs();
        tabs.prompts = [](SessionScreenModel& m) { return new PromptsTab(m); };
        tabs.artifacts = [](SessionScreenModel& m) { return new ArtifactsTab(m); };
        tabs.insights = [&pricing](SessionScreenModel& m) { return new InsightsTab(m, &pricing); };
        // The cast holds because the view passes on the model it was built with, which is the
        // FakeScreen above.
        tabs.card = [&ai](SessionScreenModel& m) { return ai.card(static_cast<FakeScreen&>(m)); };
        SessionScreenView view(model, tabs);
        model.clock.drain();  // the card's search for the summary tools
        showThemed(view, Themes::of(AgentID::claude), appearance, QSize(1000, 900));
        for (DetailTab tab : {DetailTab::prompts, DetailTab::artifacts, DetailTab::insights}) {
            model.selectTab(tab);
            // Brings the view to the chosen tab before the next line casts tabContent() to that
            // tab's type.
            view.refresh();
            if (tab == DetailTab::artifacts) static_cast<ArtifactsTab*>(view.tabContent())->openRow(2);
            // The baseline's name comes from the tab's title in lower case, so renaming a tab also
            // means renaming its baseline.
            expectThemedShot(view, "session", "tab-" + detailTabTitle(tab).toLower(), appearance, ShotDetail::full);
        }
    }
}

TEST(SessionShots, WindowBeforeItsSessionIsKnown) {
    for (Appearance appearance : kAppearances) {
        ModelRig rig;
        AppModel& app = rig.make();
        // No list is published to the feed, so this id matches no session and the window stays in
        // its empty state.
        SessionWindow window(
            "claude:nowhere",
            [&app](const std::string& id, QWidget* parent) {
                const SessionScreenState::Parts parts{app.feed(), app.operations(), app.appContext()};
                auto* state = new SessionScreenState(parts, id, nullptr, {});
                auto* view = new SessionScreenView(*state, namedTabs(), parent);
                // The view takes the state by reference, so the state is made first and then
                // handed to the view as a child. Qt deletes children in the base class's
                // destructor, so the state is still there while the view's own destructor runs.
                state->setParent(view);
                return std::make_pair(state, view);
            },
            nullptr);
        // Set before show(), so the first paint already has the right appearance.
        setAppearanceOverride(&window, appearance);
        window.resize(500, 360);
        window.show();
        expectThemedShot(window, "session", "window-empty", appearance, ShotDetail::full);
    }
}

TEST(SessionShots, WindowHoldingASession) {
    const ludrel::testing::ScopedTZ utc("UTC");  // the prompts' times
    for (Appearance appearance : kAppearances) {
        ModelRig rig;
        rig.addReader(AgentID::claude);
        AppModel& app = rig.make();
        SessionSummary s = sample();
        s.updatedAt = std::nullopt;  // "—": the shot does not depend on the day it runs
        s.createdAt = std::nullopt;
        // The feed holds this one session before the window is opened on its id; drain() lets the
        // news through to whoever listens.
        app.feed().publish(AgentID::claude, ludrel::SessionList({s}));
        rig.clock.drain();
        SessionWindow window(
            s.id(),
            [&app](const std::string& id, QWidget* parent) {
                const SessionScreenState::Parts parts{app.feed(), app.operations(), app.appContext()};
                SessionDocument::Services reading;
                // Gives back the sample transcript for whatever session is asked for, so no log
                // file is needed.
                reading.parse = [](const SessionSummary&, const ludrel::ProviderContext&, const std::optional<ludrel::TranscriptCursor>&) {
                    return ludrel::TranscriptRead{sampleTranscript(), std::nullopt};
                };
                auto* state = new SessionScreenState(parts, id, nullptr, {}, std::move(reading));
                SessionScreenView::Tabs tabs = namedTabs();
                tabs.prompts = [](SessionScreenModel& m) { return new PromptsTab(m); };
                auto* view = new SessionScreenView(*state, tabs, parent);
                state->setParent(view);
                // Connects the state to its view, so the transcript that arrives after the window
                // is shown gets drawn.
                QObject::connect(state, &SessionScreenState::changed, view, &SessionScreenView::refresh);
                state->selectTab(DetailTab::prompts);
                return std::make_pair(state, view);
            },
            nullptr);
        setAppearanceOverride(&window, appearance);
        window.show();
        rig.clock.advance(1);  // the transcript's read
        settle();
        ASSERT_FALSE(window.showsEmpty());
        // The three numbers are the sample transcript's prompts. The check proves that the
        // transcript has been read before the shot is taken; the cast holds because the prompts
        // tab was selected in the factory.
        ASSERT_EQ(static_cast<PromptsTab*>(window.screen()->tabContent())->cardNumbers(), (std::vector<int>{1, 2, 3}));
        expectThemedShot(window, "session", "window-session", appearance, ShotDetail::full);
    }
}

TEST(SessionShots, ARealClaudeCodeSessionOfFourPrompts) {
    TOVARIN_NEEDS_REALFILES();
    const ludrel::testing::ScopedTZ utc("UTC");  // the prompts' times
    const std::optional<ludrel::SessionSummary> found = realClaudeSession();
    ASSERT_TRUE(found);
    ludrel::SessionSummary summary = *found;
    summary.artifactCount = 2;
    const ludrel::ClaudeProvider reader;
    const ludrel::ProviderContext ctx;
    for (Appearance appearance : kAppearances) {
        FakeScreen model;
        Summaries ai(model.clock);
        model.set(summary);
        model.snap.agentName = "Claude Code";
        model.snap.terminal = "Terminal";
        model.snap.back = "Claude Code";
        model.transcript = reader.transcript(summary, ctx);
        double last = 0;
        // Takes the latest time over all items, so their order does not matter; an item without a
        // time counts as 0. Setting `now` from it keeps the ages the same on any day.
        for (const auto& item : model.transcript.items) last = std::max(last, item.timestamp.value_or(0));
        model.snap.now = last + 600;  // ten minutes after the session's end
        model.report = reader.artifacts(summary, ctx);
        // Built from the transcript and report just read, not scripted as in fill(), so both have
        // to be in place first.
        model.digest = ludrel::SessionDigest::build(summary, &model.transcript, &model.report, std::nullopt);
        model.load();
        SessionScreenView::Tabs tabs = namedTabs();
        tabs.prompts = [](SessionScreenModel& m) { return new PromptsTab(m); };
        tabs.card = [&ai](SessionScreenModel& m) { return ai.card(static_cast<FakeScreen&>(m)); };
        // Chosen before the view is built, so the view opens on the prompts and needs no refresh.
        model.snap.tab = DetailTab::prompts;
        SessionScreenView view(model, tabs);
        model.clock.drain();
        showThemed(view, Themes::of(AgentID::claude), appearance, QSize(1000, 900));
        ASSERT_EQ(static_cast<PromptsTab*>(view.tabContent())->cardNumbers(), (std::vector<int>{1, 2, 3, 4}));
        // Thumbnails in both appearances: this shot checks layout and colours, not every pixel.
        expectThemedShot(view, "session", "real-long", appearance, ShotDetail::thumbnail);
    }
}

// At 980×640 the summary card gives way once the tab is scrolled from its top, and comes back at
// the top; a tall screen keeps it.
TEST(SessionShots, ASmallScreenGivesTheTabMostOfTheHeight) {
    TOVARIN_NEEDS_REALFILES();
    const ludrel::testing::ScopedTZ utc("UTC");
    const std::optional<ludrel::SessionSummary> found = realClaudeSession();
    ASSERT_TRUE(found);
    const ludrel::SessionSummary& summary = *found;
    const ludrel::ClaudeProvider reader;
    const ludrel::ProviderContext ctx;
    for (Appearance appearance : kAppearances) {
        FakeScreen model;
        Summaries ai(model.clock);
        model.set(summary);
        model.snap.agentName = "Claude Code";
        model.snap.terminal = "Terminal";
        model.transcript = reader.transcript(summary, ctx);
        double last = 0;
        for (const auto& item : model.transcript.items) last = std::max(last, item.timestamp.value_or(0));
        model.snap.now = last + 600;
        model.report = reader.artifacts(summary, ctx);
        model.digest = ludrel::SessionDigest::build(summary, &model.transcript, &model.report, std::nullopt);
        model.load();
        SessionScreenView::Tabs tabs = namedTabs();
        // A long conversation: a scrolling tab much taller than the screen.
        tabs.conversation = [](SessionScreenModel&) {
            auto* area = new QScrollArea;
            auto* lines = new QLabel;
            QStringList text;
            // Even at 10 pixels a line, 120 lines come to 1200 pixels, more than the 640 and the
            // 1000 pixels the view is given. The tab can therefore scroll at both heights; without
            // that, the tall case would prove nothing.
            for (int i = 1; i <= 120; ++i) text << QStringLiteral("Turn %1 of a long conversation.").arg(i);
            lines->setText(text.join("\n"));
            lines->setMargin(24);
            // Comes after the text and margin are set, because the area gives the label its size
            // hint at this moment and does not resize it later. The area also takes ownership of
            // the label.
            area->setWidget(lines);
            area->setFrameShape(QFrame::NoFrame);
            return area;
        };
        tabs.card = [&ai](SessionScreenModel& m) { return ai.card(static_cast<FakeScreen&>(m)); };
        model.snap.tab = DetailTab::conversation;
        SessionScreenView view(model, tabs);
        model.clock.drain();
        showThemed(view, Themes::of(AgentID::claude), appearance, QSize(980, 640));
        // The tab's content may be the scroll area itself or a widget around one, so both are
        // tried.
        auto* area = qobject_cast<QAbstractScrollArea*>(view.tabContent());
        if (!area) area = view.tabContent()->findChild<QAbstractScrollArea*>();
        ASSERT_NE(area, nullptr);
        EXPECT_TRUE(view.cardShown()) << "at the top the card is there";
        // The height with the card on show, against which the gain after scrolling is measured.
        const int before = area->viewport()->height();
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle();
        EXPECT_FALSE(view.cardShown());
        EXPECT_GT(area->viewport()->height(), before) << "the tab took the card's room";
        EXPECT_GT(area->viewport()->height(), 640 / 2) << "the tab keeps most of the height";
        expectThemedShot(view, "session", "small-window-scrolled", appearance, ShotDetail::thumbnail);
        area->verticalScrollBar()->setValue(0);
        settle();
        EXPECT_TRUE(view.cardShown()) << "back at the top";
        view.resize(980, 1000);
        settle();
        // The maximum is read again after the resize has settled: a taller viewport leaves less to
        // scroll, so the earlier value no longer holds.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle();
        EXPECT_TRUE(view.cardShown()) << "a tall screen keeps the card";
    }
}

}  // namespace session_shots_tests

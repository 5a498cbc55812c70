// The session screen's view and tabs over a stand-in model, and the session window over a root state of
// fakes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "Corvane/Store/SessionDocument.h"
#include "Corvane/Store/SessionScreenState.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/FoldHeight.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Components/Segments.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Overlay/PopupScreen.h"
#include "Corvane/Views/Session/ArtifactRows.h"
#include "Corvane/Views/Session/ArtifactsTab.h"
#include "Corvane/Views/Session/FolderLine.h"
#include "Corvane/Views/Session/InsightsTab.h"
#include "Corvane/Views/Session/PromptsTab.h"
#include "Corvane/Views/Session/SessionHeader.h"
#include "Corvane/Views/Session/SessionScreenView.h"
#include "Corvane/Views/Shell/SessionWindow.h"
#include "Support/AppFakes.h"
#if TOVARIN_DEV_TOOLS
#include "Support/HangDetectorOn.h"
#endif
#include "Support/SessionScreenFakes.h"

namespace session_screen_view_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::LiveState;
using ludrel::SessionSummary;

// The snapshot is changed by hand and the view told to refresh, first with a plain finished
// session, then with one that can be resumed, is a favorite and is waiting.
TEST(SessionScreenView, HeaderFollowsTheSnapshotAndTheTabBarTheCounts) {
    FakeScreen model;
    model.set(sample());
    model.snap.terminal = "Terminal";
    model.snap.back = "Claude Code";
    model.snap.agentName = "Claude Code";
    SessionScreenView view(model, namedTabs());
    view.resize(900, 700);
    view.show();
    SessionHeader* header = view.header();
    EXPECT_EQ(header->titleLabel()->text(), "Make the importer skip broken rows and report them");
    // isVisibleTo asks whether the widget would show if the view did, so the answer does not
    // depend on the platform having put the window on screen yet.
    EXPECT_FALSE(header->resumeButton()->isVisibleTo(&view));
    EXPECT_FALSE(header->liveBadge()->isVisibleTo(&view));
    EXPECT_FALSE(header->deletedBadge()->isVisibleTo(&view));
    // Only the first two pills are compared, so further pills may follow without breaking the
    // test.
    EXPECT_EQ(header->pillTexts().mid(0, 2), (QStringList{"fix/broken-rows", "VS Code"}));
    EXPECT_EQ(header->folderLabel()->accessibleDescription(), "/home/user/src/importer");
    EXPECT_EQ(header->starButton()->accessibleDescription(), "Add to Favorites");
    EXPECT_EQ(view.tabBar()->segmentRect(3).isEmpty(), false);
    EXPECT_EQ(view.tabContent()->objectName(), "conversation");

    model.snap.resume = true;
    model.snap.terminal = "Ghostty";
    model.snap.favorite = true;
    model.snap.live = LiveState::waiting;
    // The header reads the snapshot on refresh; the assignments above change nothing on screen by
    // themselves.
    view.refresh();
    settle();
    EXPECT_TRUE(header->resumeButton()->isVisibleTo(&view));
    EXPECT_EQ(header->resumeButton()->accessibleDescription(), "Resume this session in Ghostty");
    EXPECT_EQ(header->resumeItems()[1].title, "Resume in Ghostty");
    EXPECT_EQ(header->starButton()->accessibleDescription(), "Remove from Favorites");
    EXPECT_TRUE(header->liveBadge()->isVisibleTo(&view));

    QTest::mouseClick(header->starButton(), Qt::LeftButton);
    QTest::mouseClick(header->resumeButton(), Qt::LeftButton);
    // The items run in menu order, not in the order the condition names them. The expected calls
    // therefore have "window" before "copyID".
    for (const PopupItem& item : header->moreItems())
        if (item.title == "Copy Session ID" || item.title == "Open in New Window") item.action();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"favorite", "resume", "window", "copyID"}));
}

#if TOVARIN_DEV_TOOLS  // the detector exists with the developer tools only
// The header's menus open under their buttons and stay on the window's screen, however far right the
// buttons sit: a screen that ends where the window ends keeps the "…" menu inside the window.
TEST(SessionScreenView, TheHeadersMenusStayOnTheScreen) {
    FakeScreen model;
    model.set(sample());
    model.snap.resume = true;
    model.snap.canRename = true;
    model.snap.editors = {"Zed", "VS Code"};
    QWidget window;
    // The layout stretches the header over these 640 pixels, which brings its buttons close to the
    // right edge, where a menu would spill over if it were only lined up with its button.
    window.setGeometry(0, 0, 640, 400);
    auto* column = new QVBoxLayout(&window);
    auto* header = new SessionHeader(model, &window);
    column->addWidget(header);
    column->addStretch(1);
    window.show();
    QApplication::setActiveWindow(&window);
    settle();
    // Exactly as wide as the window but 300 pixels taller: there is room for a menu below the
    // header and none to the right of the window.
    const QRect screen(window.mapToGlobal(QPoint(0, 0)), QSize(640, 700));
    // The provider is shared by all popups of the process, so it is reset at the end of the test.
    // The lambda holds its own copy of the rectangle.
    PopupScreen::setProvider([screen](const QWidget*, const QPointF&) { return QRectF(screen); });
    // PopupMenu::current() gives one panel, so each menu is opened, measured and dismissed before
    // the next.
    for (auto open : {&SessionHeader::openMoreMenu, &SessionHeader::openResumeMenu}) {
        (header->*open)();
        MenuPanel* panel = PopupMenu::current();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(screen.contains(panel->geometry())) << panel->geometry().x() << "+" << panel->geometry().width();
        panel->dismiss(false);
    }
    PopupScreen::setProvider({});
}

TEST(SessionScreenView, EachRefreshReportsTheScreenAndItsHeaderToTheHangDetector) {
    FakeScreen model;
    model.set(sample());
    SessionScreenView view(model, namedTabs());
    HangDetectorOn on;
    // The view is built before the detector is switched on and the pass begins, so the counts hold
    // the one refresh below and not the drawing done by the constructor.
    HangDetector::beginPass();
    view.refresh();
    EXPECT_EQ(HangDetector::passCounts(), (std::map<std::string, int, std::less<>>{{"SessionDetailView.body", 1}, {"SessionHeader.body", 1}}));
    // Without a session there is no header to draw.
    model.snap.session.reset();
    // A new pass starts the counts again; without it the screen's entry would carry over the
    // refresh above.
    HangDetector::beginPass();
    view.refresh();
    EXPECT_EQ(HangDetector::passCounts(), (std::map<std::string, int, std::less<>>{{"SessionDetailView.body", 1}}));
}
#endif

TEST(SessionScreenView, OnlyTheChosenTabExistsAndARemovedTranscriptLeavesInsights) {
    FakeScreen model;
    model.set(sample());
    SessionScreenView view(model, namedTabs());
    view.show();
    // A QPointer turns null when its widget is destroyed, so the check after the refresh tells a
    // deleted tab from one that is merely hidden. The events are not run in between, so the old
    // tab must be gone by the time refresh returns.
    QPointer<QWidget> conversation = view.tabContent();
    model.selectTab(DetailTab::prompts);
    view.refresh();
    EXPECT_TRUE(conversation.isNull());
    EXPECT_EQ(view.tabContent()->objectName(), "prompts");

    SessionSummary removed = sample();
    // The prompts tab is still the chosen one. With a removal time set its place is taken by the
    // notice about the deleted transcript, while insights, chosen next, still opens.
    removed.removedAt = 1'749'000'000.0;
    model.set(removed);
    view.refresh();
    EXPECT_EQ(view.tabContent()->objectName(), "transcriptDeleted");
    EXPECT_TRUE(view.header()->deletedBadge()->isVisibleTo(&view));
    model.selectTab(DetailTab::insights);
    view.refresh();
    EXPECT_EQ(view.tabContent()->objectName(), "insights");

    // With no session in the snapshot, the whole screen gives way to the not-found state,
    // whichever tab was chosen.
    model.snap.session.reset();
    view.refresh();
    EXPECT_TRUE(view.showsNotFound());
}

// The folder line wraps a path anywhere, and one too long for two lines keeps its start and its end.
TEST(SessionScreenView, TheFolderLineWrapsAnywhereAndCutsTheMiddleOfALongPath) {
    const QFont font = Fonts::font(12, Weight::regular, FontDesign::monospaced);
    const double width = 200;
    const QString shortPath = "~/src/importer";
    EXPECT_EQ(FolderLine::fit(shortPath, font, width, 2), QStringList{shortPath});
    // 137 characters without a blank, far more than two lines of 200 pixels hold in this font, so
    // something has to be left out.
    const QString path = "~/src/" + QString(40, 'a') + "/" + QString(40, 'b') + "/" + QString(40, 'c') + "/importer";
    const QStringList lines = FolderLine::fit(path, font, width, 2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("~/src/aaa"));
    EXPECT_TRUE(lines[1].endsWith("/importer"));
    EXPECT_TRUE(lines.join("").contains(QChar(0x2026)));
    // The half pixel allows for rounding in the font's measurements.
    for (const QString& line : lines) EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), width + 0.5) << line.toStdString();
    const QString twoLines = "~/" + QString(30, 'x');  // no blank, one line too long: wrapped whole
    // The width is derived from the text itself, so the case holds for whatever font is installed:
    // at 0.6 of the full length one line is too short, and two lines give 1.2 times the room
    // needed.
    const QStringList wrapped = FolderLine::fit(twoLines, font, QFontMetricsF(font).horizontalAdvance(twoLines) * 0.6, 2);
    EXPECT_EQ(wrapped.size(), 2);
    // Joined without a separator the lines give back the path exactly, so wrapping adds no
    // ellipsis or hyphen and loses no character.
    EXPECT_EQ(wrapped.join(""), twoLines);

    // In the header: the folder symbol before the text, the tip the full path, the text at most two lines.
    FakeScreen model;
    SessionSummary s = sample();
    // mid(2) drops the "~/" and the real home folder goes in front, since a session stores its
    // full path. The description must return that full path even though the label is cut.
    s.cwd = ludrel::PathDisplay::home() + "/" + path.mid(2).toStdString();
    model.set(s);
    SessionHeader header(model);
    header.resize(420, 200);
    header.show();
    settle();
    FolderLine* folder = header.folderLabel();
    EXPECT_EQ(folder->accessibleDescription(), QString::fromStdString(*s.cwd));
    // One line break means two lines, the most the label may take.
    EXPECT_EQ(folder->label()->text().count('\n'), 1);
    EXPECT_GT(folder->label()->x(), 12);
    EXPECT_LE(folder->label()->geometry().right(), header.width());
}

// Two windows over one app model, opened before the feed knows either session. This covers the
// change from empty to filled, a dialog staying in its own window and the end of a closed window.
TEST(SessionWindow, TurnsIntoTheScreenWhenTheSessionAppearsAndKeepsItsDialogsToItself) {
    ModelRig rig;
    rig.addReader(AgentID::claude);
    AppModel& app = rig.make();
    // Makes the state and the view for one window. The view keeps working on the state it is
    // given, so the state is made first and then handed to the view as its child: both go together
    // when the window does.
    auto build = [&app](const std::string& id, QWidget* parent) {
        const SessionScreenState::Parts parts{app.feed(), app.operations(), app.appContext()};
        auto* state = new SessionScreenState(parts, id, nullptr, {});
        auto* view = new SessionScreenView(*state, namedTabs(), parent);
        state->setParent(view);
        QObject::connect(state, &SessionScreenState::changed, view, &SessionScreenView::refresh);
        return std::make_pair(state, view);
    };
    SessionWindow* first = SessionWindow::open("claude:one", build, rig.toaster.get());
    SessionWindow* second = SessionWindow::open("claude:two", build, rig.toaster.get());
    // Opening an id that already has a window returns that window instead of making a second one.
    EXPECT_EQ(SessionWindow::open("claude:one", build, rig.toaster.get()), first);
    EXPECT_TRUE(first->showsEmpty());
    EXPECT_EQ(first->size(), QSize(980, 820));

    app.feed().publish(AgentID::claude, ludrel::SessionList({makeSession(AgentID::claude, "one", rig.clock.wall),
                                                             makeSession(AgentID::claude, "two", rig.clock.wall)}));
    // Publishing only hands the list to the feed; the work it queues on the fake clock has to run
    // before the windows can find their sessions.
    rig.clock.drain();
    EXPECT_FALSE(first->showsEmpty());
    EXPECT_FALSE(second->showsEmpty());
    EXPECT_EQ(first->windowTitle(), "prompt of one");
    // The screen was made before its session was known, in its agent's theme all the same.
    const QFont display = Fonts::font(19, Weight::bold, Themes::of(AgentID::claude).displayFont);
    EXPECT_EQ(first->screen()->header()->titleLabel()->font().family(), display.family());

    // The overlay center is looked up from a widget, here the first window's header, so the dialog
    // must land in that window and neither in the second nor in the main one.
    ContextMenus::centerFor(first->screen()->header()).confirm("Sure?", std::nullopt, std::nullopt, "Yes", false, "No", nullptr, {});
    EXPECT_TRUE(first->overlays().dialog().has_value());
    EXPECT_FALSE(second->overlays().dialog().has_value());
    EXPECT_FALSE(OverlayCenter::main().dialog().has_value());
    first->overlays().dismissAll();

    QPointer<SessionWindow> closing = second;
    QTest::keyClick(second, Qt::Key_Escape);
    settle();
    // Deferred deletions stay queued when events are processed outside a running event loop, so
    // they are delivered by hand. Without this the closed window would still exist at the next
    // check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(SessionWindow::find("claude:two"), nullptr);
    // The first window was never closed. It is deleted here, while the rig and the app model its
    // state works on are still alive.
    delete first;
}


// Starts the tab before there is a transcript, to see it wait, then loads one and goes through
// numbering, filter and copying.
TEST(SessionTabs, PromptsAreNumberedFilteredAndCopied) {
    FakeScreen model;
    model.set(sample());
    PromptsTab tab(model);
    EXPECT_TRUE(tab.showsSpinner());
    EXPECT_FALSE(tab.copyAllButton()->isEnabled());
    model.transcript = sampleTranscript();
    model.load();
    EXPECT_FALSE(tab.showsSpinner());
    EXPECT_EQ(tab.cardNumbers(), (std::vector<int>{1, 2, 3}));
    model.newestFirst = true;
    tab.setFilter("");  // the order is read when the list is made again
    tab.setFilter("REPORT");
    // The card keeps the prompt's number in the session: the single match is 2, not 1. The
    // capitals in the query show that case is ignored.
    EXPECT_EQ(tab.cardNumbers(), (std::vector<int>{2}));
    tab.setFilter("nothing like it ");
    // The message quotes the filter as typed, with its trailing blank.
    EXPECT_EQ(tab.emptyMessage(), "No prompt matches “nothing like it ”.");
    // Copying takes the whole session and not the cards in view: the filter matches nothing at
    // this point, yet the prompts are copied. They come oldest first although newestFirst is set.
    tab.copyAll();
    ASSERT_FALSE(model.calls.empty());
    EXPECT_TRUE(QString::fromStdString(model.calls.back()).startsWith("copy:Make the importer skip broken rows\n\n---\n\nAnd report"));
}

TEST(SessionTabs, ArtifactsListRowsAndOpenOnlyTheServicesPages) {
    FakeScreen model;
    model.set(sample());
    model.snap.agentName = "Claude Code";
    ArtifactsTab tab(model);
    EXPECT_EQ(tab.stateTitle(), "Collecting artifacts…");
    model.report = sampleReport();
    model.load();
    // Pages come before files. The toggles below count one memory file that has no row here, so
    // its group starts switched off.
    EXPECT_EQ(tab.rowTitles(), (QStringList{"Import report", "Odd link", "import.py", "NOTES.md"}));
    EXPECT_EQ(tab.toggleTitles(), (QStringList{"Work 2", "Memory 1", "claude.ai 2"}));
    EXPECT_EQ(*tab.leftOut(), "Left out: 2 scratch");

    // Writes a menu as plain texts: a dash for a separator and "(off)" after an item that is shown
    // but disabled.
    auto titles = [](const std::vector<PopupItem>& items) {
        QStringList out;
        for (const auto& i : items) out << (i.kind == PopupItem::Kind::separator ? "—" : i.title + (i.isEnabled ? "" : " (off)"));
        return out;
    };
    // A page whose link is not one of the service's own cannot be opened from here, but its link
    // can still be copied.
    EXPECT_EQ(titles(tab.rowMenu(1)), (QStringList{"Open on claude.ai (off)", "Copy Link"}));
    EXPECT_EQ(titles(tab.rowMenu(3)), (QStringList{"Open File", "Show in File Manager", "Copy Path", "—", "Open on claude.ai"}));
    // Separators carry no action to run, so only pickable items are called, in menu order.
    for (const PopupItem& item : tab.rowMenu(3))
        if (item.pickable()) item.action();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"openFile:/home/user/src/importer/NOTES.md", "revealFile:/home/user/src/importer/NOTES.md",
                                                     "copy:/home/user/src/importer/NOTES.md",
                                                     "openLink:https://claude.ai/public/artifacts/0b1c2d3e-0000-4000-8000-000000000001"}));
    tab.filters().query = "zzz";
    // The query is written straight into the filters, past the text field, so the tab has to be
    // told to build its list again.
    tab.rebuild();
    EXPECT_EQ(tab.stateTitle(), "Nothing to show");
}

// An Artifacts tab alone in a window, over a report read into the document.
struct ArtifactsWindow {
    FakeScreen model;
    QWidget window;
    ArtifactsTab* tab;
    ArtifactsWindow(ludrel::ArtifactReport report, QSize size) {
        model.set(sample());
        model.report = std::move(report);
        auto* column = new QVBoxLayout(&window);
        tab = new ArtifactsTab(model, &window);
        column->addWidget(tab);
        window.resize(size);
        window.show();
        model.load();
        settle();
    }
};

TEST(SessionTabs, AnUnfoldedArtifactRowStaysOpenThroughAKeystrokeAndALiveReport) {
    ArtifactsWindow w(sampleReport(), QSize(900, 900));
    FakeScreen& model = w.model;
    ArtifactsTab* tab = w.tab;
    // The two pages take rows 0 and 1, which puts the first file at 2.
    auto* importer = dynamic_cast<ArtifactRow*>(tab->row(2));
    ASSERT_TRUE(importer);
    EXPECT_EQ(importer->title(), "import.py");
    tab->openRow(2);
    ASSERT_TRUE(importer->isOpen());
    QPointer<ArtifactRow> alive(importer);

    // A keystroke that keeps the file listed keeps its row as it was.
    auto* query = tab->findChild<GlassField*>();
    ASSERT_TRUE(query);
    query->setText("i");
    EXPECT_EQ(tab->rowTitles(), (QStringList{"Import report", "Odd link", "import.py", "NOTES.md"}));
    query->setText("im");
    // "Odd link" drops out and import.py moves from row 2 to row 1. NOTES.md stays without "im" in
    // its title, so the filter looks at more than the title.
    EXPECT_EQ(tab->rowTitles(), (QStringList{"Import report", "import.py", "NOTES.md"}));
    ASSERT_TRUE(alive);
    // The same object at its new index: the tab moved the row instead of building another, which
    // is what keeps it open.
    EXPECT_EQ(tab->row(1), importer);
    EXPECT_TRUE(importer->isOpen());

    // A live report with another edit of the file: the row stays open and shows the new hunk.
    EXPECT_EQ(importer->findChildren<QWidget*>("diffHunk").size(), 1);
    ludrel::ArtifactReport next = sampleReport();
    // The next report is made from a copy of the first artifact with one more hunk, the rest
    // unchanged, so any difference in the list comes from this one file.
    ludrel::Artifact edited = next.artifacts[0];
    edited.edits = 3;
    edited.totalHunks = 3;
    edited.hunks.push_back({"bad = []", "bad = []\nseen = 0", false, false});
    model.report = ludrel::ArtifactReport({edited, next.artifacts[1], next.artifacts[2]}, next.skipped, next.hosted);
    model.doc->readArtifactsNow(*model.snap.session);
    // Time passes on the fake clock, so nothing here waits for real.
    model.clock.advance(5);
    settle();
    // The document is checked before the row, so a failed read is not mistaken for a row that did
    // not update.
    ASSERT_EQ(model.doc->artifacts()->artifacts[0].hunks.size(), 2u);
    ASSERT_TRUE(alive);
    EXPECT_EQ(tab->row(1), importer);
    EXPECT_TRUE(importer->isOpen());
    EXPECT_EQ(importer->findChildren<QWidget*>("diffHunk").size(), 2);

    // Filtered out, the row goes; back again, it starts folded.
    query->setText("notes");
    settle();
    EXPECT_TRUE(alive.isNull());
    query->setText("");
    // The old pointer must not be used any more, so the row is looked up again. The open state
    // lived in the row that was deleted, and its successor knows nothing of it.
    auto* again = dynamic_cast<ArtifactRow*>(tab->row(2));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isOpen());
}

TEST(SessionTabs, AnUnfoldedPageRowShowsItsWholeSubtitle) {
    ludrel::ArtifactReport report = sampleReport();
    // Long enough to overflow one line at the window's 640 pixels, so the folded row has to cut
    // it.
    report.hosted[0].summary = "A report of every broken row the importer skipped, with the line it stood on, the reason it was "
                               "refused and the file it came from, grouped by file and sorted by line";
    ArtifactsWindow w(report, QSize(640, 700));
    ArtifactsTab* tab = w.tab;
    auto* page = dynamic_cast<PageArtifactRow*>(tab->row(0));
    ASSERT_TRUE(page);
    const QStringList folded = page->subtitleLines(page->width());
    ASSERT_EQ(folded.size(), 1);
    EXPECT_TRUE(folded[0].endsWith(QChar(0x2026)));
    const int foldedHeight = page->height();
    tab->openRow(0);
    settle();
    const QStringList open = page->subtitleLines(page->width());
    EXPECT_GE(open.size(), 2);
    // The lines keep the blanks they were broken at, so joining them with nothing in between gives
    // the summary back unchanged.
    EXPECT_EQ(open.join(""), QString::fromStdString(*report.hosted[0].summary));
    // Jumps to the animation's end instead of waiting for it. There may be none, and then the
    // height is already final.
    if (auto* move = page->foldAnimation()) move->setCurrentTime(move->duration());
    settle();
    EXPECT_GT(page->height(), foldedHeight);
    tab->openRow(0);
    EXPECT_EQ(page->subtitleLines(page->width()), folded);
}

// All 300 titles are known from the start, while row widgets are made only near the visible part.
TEST(SessionTabs, ArtifactRowsAreMadeAsTheScrollNearsThem) {
    std::vector<ludrel::Artifact> files;
    for (int i = 0; i < 300; ++i) {
        ludrel::Artifact a;
        a.path = "/home/user/src/importer/part" + std::to_string(i) + ".py";
        a.writes = 1;
        files.push_back(a);
    }
    ArtifactsWindow w(ludrel::ArtifactReport(files, {}, {}), QSize(900, 700));
    ArtifactsTab* tab = w.tab;
    EXPECT_EQ(tab->rowTitles().size(), 300);
    const int first = tab->builtRows();
    // A range and not a number, because how many rows fit depends on the font and the row height.
    EXPECT_GT(first, 8);
    EXPECT_LT(first, 40);
    auto* bar = tab->findChild<QScrollArea*>()->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    EXPECT_GT(tab->builtRows(), first);
    // One jump to the bottom makes more rows but not the whole list.
    EXPECT_LT(tab->builtRows(), 300);
    // Asking for a row builds the list as far as that row, so 299 brings the count to 300. This
    // has to come after the checks on what scrolling alone had built.
    ASSERT_TRUE(tab->row(299));
    EXPECT_EQ(tab->builtRows(), 300);
}

TEST(SessionTabs, FileRowsAndLongPromptsUnfoldInAShortMoveUnlessMotionIsReduced) {
    FakeScreen model;
    model.set(sample());
    model.report = sampleReport();
    ludrel::TranscriptBuilder b;
    std::string words;
    // 400 times 12 characters make 4800, well past the length at which a prompt folds.
    for (int i = 0; i < 400; ++i) words += "broken rows ";
    b.add(ludrel::TranscriptItem::Kind::user, words, {.at = 1'749'990'000.0});
    model.transcript = b.build();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* artifacts = new ArtifactsTab(model, &window);
    auto* prompts = new PromptsTab(model, &window);
    column->addWidget(artifacts, 1);
    column->addWidget(prompts, 1);
    window.resize(900, 1400);
    window.show();
    model.load();
    settle();

    // Each folding widget: the move starts at its old height and ends at the height its new contents
    // ask for; once done it holds that height.
    auto checkMove = [](QWidget* w, const std::function<void()>& toggle) {
        SCOPED_TRACE(w->objectName().toStdString());
        auto* fold = w->findChild<FoldHeight*>();
        ASSERT_TRUE(fold);
        const int before = w->height();
        toggle();
        QVariantAnimation* move = fold->running();
        ASSERT_TRUE(move);
        EXPECT_EQ(move->startValue().toInt(), before);
        EXPECT_GT(move->endValue().toInt(), before);
        EXPECT_EQ(move->duration(), 180);
        // Read before the move is driven to its end, because running() gives nothing afterwards
        // and the animation should not be touched then.
        const int after = move->endValue().toInt();
        // Setting the time to the full duration finishes the move at once, so the test does not
        // wait the 180 milliseconds.
        move->setCurrentTime(move->duration());
        EXPECT_FALSE(fold->running());
        settle();
        EXPECT_EQ(w->height(), after);

        ReduceMotion::setEnabled(true);  // folding back is instant
        toggle();
        EXPECT_FALSE(fold->running());
        settle();
        EXPECT_EQ(w->height(), before);
        // The setting is global: left on, it would take the animation from the second call below
        // and from later tests.
        ReduceMotion::setEnabled(false);
    };
    QWidget* file = artifacts->row(2);  // import.py, with its hunk
    ASSERT_TRUE(file);
    checkMove(file, [&] { artifacts->openRow(2); });
    QWidget* longPrompt = prompts->card(0);
    ASSERT_TRUE(longPrompt);
    // The button is found by its object name, so renaming that in the prompt card breaks this
    // test.
    auto* button = longPrompt->findChild<QAbstractButton*>("foldButton");
    ASSERT_TRUE(button);
    checkMove(longPrompt, [&] { button->click(); });
}

// A scroll area fills the widget it is given with the window colour; the tabs' lists must let the
// backdrop show through, as the bar above them does.
TEST(SessionTabs, TheBackdropShowsThroughEveryTabsList) {
    FakeScreen model;
    model.set(sample());
    model.transcript = sampleTranscript();
    model.report = sampleReport();
    model.load();
    ludrel::PricingTable pricing;
    std::vector<std::pair<const char*, QWidget*>> tabs{{"prompts", new PromptsTab(model)},
                                                       {"artifacts", new ArtifactsTab(model)},
                                                       {"insights", new InsightsTab(model, &pricing)}};
    for (auto& [name, tab] : tabs) {
        SCOPED_TRACE(name);
        // The tabs are made without a parent, so each is owned here and deleted at the end of its
        // turn.
        std::unique_ptr<QWidget> owner(tab);
        auto* scroll = tab->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        ASSERT_TRUE(scroll->widget());
        // QScrollArea::setWidget switches this flag on for the widget it takes, so a tab has to
        // clear it after that call and not before. The viewport has a flag of its own and is
        // checked separately.
        EXPECT_FALSE(scroll->widget()->autoFillBackground());
        EXPECT_FALSE(scroll->viewport()->autoFillBackground());
    }
}

TEST(SessionTabs, InsightsShowTheSectionsTheDataHas) {
    FakeScreen model;
    SessionSummary s = sample();
    model.set(s);
    ludrel::PricingTable pricing;
    {
        // Neither tool counts nor a transcript yet: the sections that depend on them are left out
        // instead of standing empty.
        InsightsTab tab(model, &pricing);
        EXPECT_EQ(tab.sectionTitles(), (QStringList{"Token mix", "By model", "Details"}));
    }
    s.toolCounts = {{"Read", 4}, {"Edit", 2}};
    model.set(s);
    model.transcript = sampleTranscript();
    model.load();
    InsightsTab tab(model, &pricing);
    // Tool counts and a transcript together bring two more sections, which go before Details, so
    // that one stays last.
    EXPECT_EQ(tab.sectionTitles(), (QStringList{"Token mix", "By model", "Tool usage", "Context per model call", "Details"}));
}

}  // namespace session_screen_view_tests

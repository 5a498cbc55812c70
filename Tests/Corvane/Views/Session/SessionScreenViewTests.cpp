// The session screen's view and tabs over a stand-in model, and the session window over a root state of
// fakes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "Corvane/Store/SessionDocument.h"
#include "Corvane/Store/SessionScreenState.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Appearance.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Segments.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Session/ArtifactsTab.h"
#include "Corvane/Views/Session/InsightsTab.h"
#include "Corvane/Views/Session/PromptsTab.h"
#include "Corvane/Views/Session/SessionHeader.h"
#include "Corvane/Views/Session/SessionScreenView.h"
#include "Corvane/Views/Shell/SessionWindow.h"
#include "Support/AppFakes.h"

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::LiveState;
using ludrel::SessionSummary;

namespace {

class FakeScreen final : public SessionScreenModel {
public:
    FakeScheduler clock;
    Snapshot snap;
    std::unique_ptr<SessionDocument> doc;
    std::vector<std::string> calls;
    bool newestFirst = false;
    ludrel::Transcript transcript;
    ludrel::ArtifactReport report;

    FakeScreen() {
        SessionDocument::Services s;
        s.scheduler = &clock;
        s.context = [] { return ludrel::ProviderContext{}; };
        s.parse = [this](const SessionSummary&, const ludrel::ProviderContext&, const std::optional<ludrel::TranscriptCursor>&) {
            return ludrel::TranscriptRead{transcript, std::nullopt};
        };
        s.readArtifacts = [this](const SessionSummary&, const ludrel::ProviderContext&) { return report; };
        s.defer = [](const QString&, std::function<void()> work) { work(); };
        doc = std::make_unique<SessionDocument>("claude:s", std::move(s));
    }
    void set(SessionSummary s) { snap.session = std::make_shared<const SessionSummary>(std::move(s)); }
    // Reads the transcript and the report into the document.
    void load() {
        doc->load(*snap.session);
        doc->readArtifactsNow(*snap.session);
        clock.advance(5);
    }

    const Snapshot& snapshot() const override { return snap; }
    SessionDocument& document() override { return *doc; }
    void setActive(bool active) override { calls.push_back(active ? "active" : "inactive"); }
    void selectTab(DetailTab tab) override {
        snap.tab = tab;
        calls.push_back("tab:" + detailTabTitle(tab).toStdString());
    }
    void back() override { calls.push_back("back"); }
    void resume() override { calls.push_back("resume"); }
    void copyResume() override { calls.push_back("copyResume"); }
    void toggleFavorite() override { calls.push_back("favorite"); }
    void openInWindow() override { calls.push_back("window"); }
    void revealProject() override { calls.push_back("revealProject"); }
    void revealTranscript() override { calls.push_back("revealTranscript"); }
    void openInEditor(size_t editor) override { calls.push_back("editor:" + std::to_string(editor)); }
    void exportMarkdown() override { calls.push_back("export"); }
    void copySessionID() override { calls.push_back("copyID"); }
    std::optional<QString> rename(const std::string& name) override {
        calls.push_back("rename:" + name);
        return std::nullopt;
    }
    void copyText(const QString& text, const std::optional<QString>&) override { calls.push_back("copy:" + text.toStdString()); }
    void toast(const QString& message, ToastKind) override { calls.push_back("toast:" + message.toStdString()); }
    void revealFile(const std::string& path) override { calls.push_back("revealFile:" + path); }
    void openFile(const std::string& path) override { calls.push_back("openFile:" + path); }
    void openLink(const std::string& url) override { calls.push_back("openLink:" + url); }
    bool promptsNewestFirst() const override { return newestFirst; }
    void setPromptsNewestFirst(bool on) override { newestFirst = on; }
};

SessionSummary sample() {
    SessionSummary s = makeSession(AgentID::claude, "s", 1'750'000'000.0, 7);
    s.title = "Make the importer skip broken rows and report them";
    s.cwd = "/home/user/src/importer";
    s.gitBranch = "fix/broken-rows";
    s.source = "VS Code";
    s.artifactCount = 2;
    s.publishedCount = 1;
    return s;
}

// A tab that is only its name, so the screen's own choices show.
SessionScreenView::Tabs namedTabs() {
    auto named = [](const char* name) {
        return [name](SessionScreenModel&) {
            auto* w = new QWidget;
            w->setObjectName(name);
            return w;
        };
    };
    return {named("conversation"), named("prompts"), named("artifacts"), named("insights")};
}

void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

}  // namespace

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
    EXPECT_FALSE(header->resumeButton()->isVisibleTo(&view));
    EXPECT_FALSE(header->liveBadge()->isVisibleTo(&view));
    EXPECT_FALSE(header->deletedBadge()->isVisibleTo(&view));
    EXPECT_EQ(header->pillTexts().mid(0, 2), (QStringList{"fix/broken-rows", "VS Code"}));
    EXPECT_EQ(header->folderLabel()->accessibleDescription(), "/home/user/src/importer");
    EXPECT_EQ(header->starButton()->accessibleDescription(), "Add to Favorites");
    EXPECT_EQ(view.tabBar()->segmentRect(3).isEmpty(), false);
    EXPECT_EQ(view.tabContent()->objectName(), "conversation");

    model.snap.resume = true;
    model.snap.terminal = "Ghostty";
    model.snap.favorite = true;
    model.snap.live = LiveState::waiting;
    view.refresh();
    settle();
    EXPECT_TRUE(header->resumeButton()->isVisibleTo(&view));
    EXPECT_EQ(header->resumeButton()->accessibleDescription(), "Resume this session in Ghostty");
    EXPECT_EQ(header->resumeItems()[1].title, "Resume in Ghostty");
    EXPECT_EQ(header->starButton()->accessibleDescription(), "Remove from Favorites");
    EXPECT_TRUE(header->liveBadge()->isVisibleTo(&view));

    QTest::mouseClick(header->starButton(), Qt::LeftButton);
    QTest::mouseClick(header->resumeButton(), Qt::LeftButton);
    for (const PopupItem& item : header->moreItems())
        if (item.title == "Copy Session ID" || item.title == "Open in New Window") item.action();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"favorite", "resume", "window", "copyID"}));
}

TEST(SessionScreenView, OnlyTheChosenTabExistsAndARemovedTranscriptLeavesInsights) {
    FakeScreen model;
    model.set(sample());
    SessionScreenView view(model, namedTabs());
    view.show();
    QPointer<QWidget> conversation = view.tabContent();
    model.selectTab(DetailTab::prompts);
    view.refresh();
    EXPECT_TRUE(conversation.isNull());
    EXPECT_EQ(view.tabContent()->objectName(), "prompts");

    SessionSummary removed = sample();
    removed.removedAt = 1'749'000'000.0;
    model.set(removed);
    view.refresh();
    EXPECT_EQ(view.tabContent()->objectName(), "transcriptDeleted");
    EXPECT_TRUE(view.header()->deletedBadge()->isVisibleTo(&view));
    model.selectTab(DetailTab::insights);
    view.refresh();
    EXPECT_EQ(view.tabContent()->objectName(), "insights");

    model.snap.session.reset();
    view.refresh();
    EXPECT_TRUE(view.showsNotFound());
}

TEST(SessionWindow, TurnsIntoTheScreenWhenTheSessionAppearsAndKeepsItsDialogsToItself) {
    ModelRig rig;
    rig.addReader(AgentID::claude);
    AppModel& app = rig.make();
    auto build = [&app](const std::string& id) {
        const SessionScreenState::Parts parts{app.feed(), app.operations(), app.appContext()};
        auto* state = new SessionScreenState(parts, id, nullptr, {});
        auto* view = new SessionScreenView(*state, namedTabs());
        state->setParent(view);
        QObject::connect(state, &SessionScreenState::changed, view, &SessionScreenView::refresh);
        return std::make_pair(state, view);
    };
    SessionWindow* first = SessionWindow::open("claude:one", build, rig.toaster.get());
    SessionWindow* second = SessionWindow::open("claude:two", build, rig.toaster.get());
    EXPECT_EQ(SessionWindow::open("claude:one", build, rig.toaster.get()), first);
    EXPECT_TRUE(first->showsEmpty());
    EXPECT_EQ(first->size(), QSize(980, 820));

    app.feed().publish(AgentID::claude, ludrel::SessionList({makeSession(AgentID::claude, "one", rig.clock.wall),
                                                             makeSession(AgentID::claude, "two", rig.clock.wall)}));
    rig.clock.drain();
    EXPECT_FALSE(first->showsEmpty());
    EXPECT_FALSE(second->showsEmpty());
    EXPECT_EQ(first->windowTitle(), "prompt of one");

    ContextMenus::centerFor(first->screen()->header()).confirm("Sure?", std::nullopt, std::nullopt, "Yes", false, "No", nullptr, {});
    EXPECT_TRUE(first->overlays().dialog().has_value());
    EXPECT_FALSE(second->overlays().dialog().has_value());
    EXPECT_FALSE(OverlayCenter::main().dialog().has_value());
    first->overlays().dismissAll();

    QPointer<SessionWindow> closing = second;
    QTest::keyClick(second, Qt::Key_Escape);
    settle();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(SessionWindow::find("claude:two"), nullptr);
    delete first;
}

namespace {

using Kind = ludrel::TranscriptItem::Kind;

ludrel::Transcript sampleTranscript() {
    ludrel::TranscriptBuilder b;
    b.add(Kind::user, "Make the importer skip broken rows", {.at = 1'749'990'000.0});
    b.add(Kind::assistant, "Reading the importer.", {.at = 1'749'990'010.0, .tokens = ludrel::TokenUsage{1200, 300, 40000, 2000, 0}});
    b.add(Kind::user, "And report them **at the end**", {.at = 1'749'990'100.0});
    b.add(Kind::assistant, "Done.", {.at = 1'749'990'200.0, .tokens = ludrel::TokenUsage{800, 500, 52000, 0, 0}});
    b.add(Kind::user, std::string(750, 'w'), {.at = 1'749'990'300.0});
    return b.build();
}

ludrel::ArtifactReport sampleReport() {
    ludrel::Artifact importer;
    importer.path = "/home/user/src/importer/import.py";
    importer.edits = 2;
    importer.totalHunks = 2;
    importer.linesAdded = 12;
    importer.linesRemoved = 3;
    importer.hunks = {{"for row in rows:\n    load(row)", "for row in rows:\n    try:\n        load(row)\n    except BadRow as e:\n        bad.append(e)", false, false}};
    ludrel::Artifact notes;
    notes.path = "/home/user/src/importer/NOTES.md";
    notes.created = true;
    notes.writes = 1;
    notes.content = "# Broken rows\n\nSkipped and reported at the end.\n";
    notes.lines = 3;
    notes.linesAdded = 3;
    ludrel::Artifact memory;
    memory.path = "/home/user/.claude/CLAUDE.md";
    memory.kind = ludrel::ArtifactKind::memory;
    ludrel::HostedArtifact page;
    page.id = "pg";
    page.url = "https://claude.ai/public/artifacts/0b1c2d3e-0000-4000-8000-000000000001";
    page.title = "Import report";
    page.source = "/home/user/src/importer/NOTES.md";
    page.versions = {{1, std::nullopt, 1'749'990'400.0}, {2, "with totals", 1'749'990'500.0}};
    ludrel::HostedArtifact hostile;
    hostile.id = "bad";
    hostile.url = "javascript:alert(1)";
    hostile.title = "Odd link";
    return ludrel::ArtifactReport({importer, notes, memory}, {{"scratch", 2}}, {page, hostile});
}

}  // namespace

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
    EXPECT_EQ(tab.cardNumbers(), (std::vector<int>{2}));
    tab.setFilter("nothing like it ");
    EXPECT_EQ(tab.emptyMessage(), "No prompt matches “nothing like it ”.");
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
    EXPECT_EQ(tab.rowTitles(), (QStringList{"Import report", "Odd link", "import.py", "NOTES.md"}));
    EXPECT_EQ(tab.toggleTitles(), (QStringList{"Work 2", "Memory 1", "claude.ai 2"}));
    EXPECT_EQ(*tab.leftOut(), "Left out: 2 scratch");

    auto titles = [](const std::vector<PopupItem>& items) {
        QStringList out;
        for (const auto& i : items) out << (i.kind == PopupItem::Kind::separator ? "—" : i.title + (i.isEnabled ? "" : " (off)"));
        return out;
    };
    EXPECT_EQ(titles(tab.rowMenu(1)), (QStringList{"Open on claude.ai (off)", "Copy Link"}));
    EXPECT_EQ(titles(tab.rowMenu(3)), (QStringList{"Open File", "Show in File Manager", "Copy Path", "—", "Open on claude.ai"}));
    for (const PopupItem& item : tab.rowMenu(3))
        if (item.pickable()) item.action();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"openFile:/home/user/src/importer/NOTES.md", "revealFile:/home/user/src/importer/NOTES.md",
                                                     "copy:/home/user/src/importer/NOTES.md",
                                                     "openLink:https://claude.ai/public/artifacts/0b1c2d3e-0000-4000-8000-000000000001"}));
    tab.filters().query = "zzz";
    tab.rebuild();
    EXPECT_EQ(tab.stateTitle(), "Nothing to show");
}

TEST(SessionTabs, InsightsShowTheSectionsTheDataHas) {
    FakeScreen model;
    SessionSummary s = sample();
    model.set(s);
    ludrel::PricingTable pricing;
    {
        InsightsTab tab(model, &pricing);
        EXPECT_EQ(tab.sectionTitles(), (QStringList{"Token mix", "By model", "Details"}));
    }
    s.toolCounts = {{"Read", 4}, {"Edit", 2}};
    model.set(s);
    model.transcript = sampleTranscript();
    model.load();
    InsightsTab tab(model, &pricing);
    EXPECT_EQ(tab.sectionTitles(), (QStringList{"Token mix", "By model", "Tool usage", "Context per model call", "Details"}));
}

// The update sheet over the updater's state, opened from File ▸ "Check for Updates…", and the sidebar
// footer and What's New card that follow the updater; screenshots of each in light and dark, compared
// with their baselines (Support/ShotBaseline.h), the dark ones as thumbnails.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "Corvane/App/AppCommands.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/Updater.h"
#include "CorvaneTheme/Appearance.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Components/UpdateLineRow.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Corvane/Views/Shell/SidebarFooter.h"
#include "Corvane/Views/Shell/SidebarView.h"
#include "Corvane/Views/Shell/WhatsNew.h"
#include "Corvane/Views/Shell/UpdateView.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Update/UpdateFixtures.h"
#include "Support/AppFakes.h"
#include "Support/EventLoopWait.h"
#include "Support/ShotBaseline.h"

namespace corvane::update_view_tests {
namespace {

using A = Updater::Activity::Kind;
using N = Updater::Notice::Kind;

using testing_support::waitFor;

struct Rig {
    ludrel::testing::TempDir root;
    std::shared_ptr<ludrel::testing::FakeUpdateEnvironment> env = std::make_shared<ludrel::testing::FakeUpdateEnvironment>();
    Updater updater{env, Updater::Options{true}, [this] {
                        ludrel::UpdateEngine e(env.get());
                        e.folder = root.path() + "/updates";
                        e.links = ludrel::UpdateLinks::of("https://example.test");
                        return e;
                    }()};
};

UpdateView* shownSheet() {
    const auto& sheet = OverlayCenter::main().sheet();
    if (!sheet || sheet->tag != QStringLiteral("update")) return nullptr;
    return qobject_cast<UpdateView*>(sheet->content.data());
}

TEST(UpdateView, CheckForUpdatesMenuShowsTheSheetChecking) {
    testing::ModelRig rig;
    AppModel& model = rig.make();
    ludrel::testing::TempDir root;
    auto env = std::make_shared<ludrel::testing::FakeUpdateEnvironment>();
    env->location = root.path() + "/opt/tovarin";  // an install: a failed check is a failed check
    ludrel::UpdateEngine engine(env.get());
    engine.folder = root.path() + "/updates";
    engine.links = ludrel::UpdateLinks::of("https://example.test");
    Updater updater(env, {}, engine);
    AppContext context = model.appContext();
    context.updater = &updater;
    QMainWindow window;
    AppCommands::Hooks hooks;
    hooks.showUpdateSheet = [&] { UpdateWindow::show(updater); };
    new AppCommands(model.navigation(), model.feed(), context, window, hooks);
    QAction* check = nullptr;
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu())
            for (QAction* a : menu->menu()->actions())
                if (a->text() == QStringLiteral("Check for Updates…")) check = a;
    ASSERT_NE(check, nullptr);
    check->trigger();
    UpdateView* view = shownSheet();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), "Checking for updates…");
    EXPECT_EQ(view->buttonTitles(), QStringList{"Hide"});
    // No feed answers: the sheet follows the failed check.
    ASSERT_TRUE(waitFor([&] { return updater.activity().kind == A::idle; }));
    view = shownSheet();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), "Software update");
    EXPECT_EQ(view->buttonTitles(), (QStringList{"Close", "Try Again"}));
    OverlayCenter::main().dismissAll();
}

// ---- screenshots: each sheet state, the footer's update rows and the What's New card, light and dark,
// against Tests/fixtures/shots/update/ ----

// The fake environment whose feed can be held, so that a check stays running for its shot.
struct HeldFeed : ludrel::testing::FakeUpdateEnvironment {
    std::atomic<bool> hold{false};
    std::optional<std::string> data(const std::string& url) override {
        while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return FakeUpdateEnvironment::data(url);
    }
};

constexpr const char* kSite = "https://example.test";

// The main window over an empty home, following one updater the way the application wires it.
struct ShotWindow {
    testing::ModelRig rig;
    AppModel* model = nullptr;
    std::unique_ptr<RootView> window;

    explicit ShotWindow(Updater& updater) {
        model = &rig.make();
        model->prefs().setOnboarded(true);
        model->start();
        window.reset(makeMainWindow(*model));
        window->resize(1100, 760);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        UpdateWindow::attach(updater, *window, [&updater] { UpdateWindow::show(updater); });
        settle();
    }
    ~ShotWindow() {
        OverlayCenter::main().dismissAll();
        window.reset();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    void setAppearance(Appearance a) {
        model->prefs().setAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
        settle();
    }
    // `part` of the window, in the window's coordinates, grabbed still and compared.
    void shoot(QWidget* part, const QString& name, Appearance a, int margin = 0) {
        ASSERT_NE(part, nullptr) << name.toStdString();
        settle();
        const QRect area = QRect(part->mapTo(window.get(), QPoint(0, 0)), part->size()).adjusted(-margin, -margin, margin, margin);
        QImage shot = corvane::testing::stillShot(window.get()).copy(area);
        // A spinner's frame follows the clock: its box takes the ground beside it.
        for (Spinner* spin : part->findChildren<Spinner*>()) {
            if (!spin->isVisible()) continue;
            const QRect box(spin->mapTo(window.get(), QPoint(0, 0)) - area.topLeft(), spin->size());
            QPainter(&shot).fillRect(box, shot.pixelColor(std::max(0, box.left() - 2), box.center().y()));
        }
        EXPECT_TRUE(corvane::testing::matchesBaseline(
            shot, "update", name + (a == Appearance::dark ? "-dark" : "-light"),
            a == Appearance::light ? corvane::testing::ShotDetail::full : corvane::testing::ShotDetail::thumbnail));
    }
    // Opens the sheet over the updater's state and compares it with its baseline in both appearances.
    void shootSheet(Updater& updater, const QString& name, const QString& title, const QStringList& buttons) {
        for (Appearance a : {Appearance::light, Appearance::dark}) {
            setAppearance(a);
            UpdateWindow::show(updater);
            settle();
            UpdateView* view = shownSheet();
            ASSERT_NE(view, nullptr) << name.toStdString();
            EXPECT_EQ(view->title(), title) << name.toStdString();
            EXPECT_EQ(view->buttonTitles(), buttons) << name.toStdString();
            shoot(view, "sheet-" + name, a, 16);
        }
        OverlayCenter::main().dismissAll();
        settle();
    }
    SidebarFooter* footer() const { return window->sidebar()->footer(); }
};

QAbstractButton* sheetButton(const QString& title) {
    // A rebuilt sheet's old buttons wait for deletion until the event loop comes round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UpdateView* view = shownSheet();
    if (!view) return nullptr;
    for (auto* b : view->findChildren<QAbstractButton*>())
        if (b->text() == title) return b;
    return nullptr;
}

// The diagnostics' sample states: a staged update with notes, a download at 42 %, a release this copy
// cannot install; in the footer the restart card, the available row and the line once put off; and
// the What's New card.
TEST(UpdateScreenshots, SampleStatesInTheSheetTheFooterAndTheCard) {
    Rig rig;
    ShotWindow w(rig.updater);
    rig.updater.debugShow("ready");
    w.shootSheet(rig.updater, "ready", "Tovarin 1.0.2 is ready", {"Later", "Restart"});
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        w.setAppearance(a);
        EXPECT_TRUE(w.footer()->showsRestartCard());
        w.shoot(w.footer(), "footer-restart", a);
    }
    rig.updater.setLaterFor(std::string("1.0.2"));
    EXPECT_FALSE(w.footer()->showsRestartCard());
    EXPECT_EQ(w.footer()->statusText(), "Index up to date");  // no check has read the feed
    w.shoot(w.footer(), "footer-later", Appearance::dark);
    rig.updater.setLaterFor(std::nullopt);

    rig.updater.debugShow("downloading");
    w.shootSheet(rig.updater, "downloading", "Downloading Tovarin 1.0.2", {"Hide"});

    rig.updater.debugShow("manual");
    w.shootSheet(rig.updater, "manual", "Tovarin 1.0.2 is available", {"Close", "Download"});
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        w.setAppearance(a);
        EXPECT_TRUE(w.footer()->showsAvailableRow());
        w.shoot(w.footer(), "footer-available", a);
    }

    rig.updater.debugShow("whatsnew");
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        w.setAppearance(a);
        w.shoot(w.window->whatsNewHost()->card(), "whats-new-card", a, 12);
    }
}

// The states a real check and restart pass through: checking, up to date, a failed check, and the
// restart pressed in the sheet, which leaves one disabled button while the install runs.
TEST(UpdateScreenshots, CheckAndRestartStatesInTheSheet) {
    ludrel::testing::TempDir root;
    const std::string install = root.path() + "/opt/tovarin";
    ludrel::testing::makeInstall(install, "1.0", 100);
    const std::string src = root.path() + "/src/tovarin";
    ludrel::testing::makeInstall(src, "1.1", 101);
    const std::string zip = root.path() + "/release.zip";
    ludrel::testing::writeArchive(zip, ludrel::testing::entriesOf(src, "tovarin"));

    auto env = std::make_shared<HeldFeed>();
    env->location = install;
    env->facts = std::optional<ludrel::InstallFacts>(ludrel::InstallFacts{install, false, true, true});
    ludrel::UpdateEngine engine(env.get());
    engine.folder = root.path() + "/updates";
    engine.links = ludrel::UpdateLinks::of(kSite);
    engine.publicKey = ludrel::testing::testKey().publicKey;
    Updater updater(env, {}, engine);
    ShotWindow w(updater);
    const std::string feed = std::string(kSite) + "/appcast.json";

    // The footer says "Up to date" only once a check has read the feed.
    EXPECT_EQ(w.footer()->statusText(), "Index up to date");
    env->hold = true;
    updater.checkNow();
    w.shootSheet(updater, "checking", "Checking for updates…", {"Hide"});
    env->hold = false;
    // No feed answers: the check fails.
    ASSERT_TRUE(waitFor([&] { return updater.activity().kind == A::idle; }));
    ASSERT_TRUE(updater.notice());
    EXPECT_EQ(updater.notice()->kind, N::checkFailed);
    w.shootSheet(updater, "check-failed", "Software update", {"Close", "Try Again"});
    EXPECT_EQ(w.footer()->statusText(), "Index up to date");

    env->bodies[feed] = R"({"version":"1.0","build":100,"url":"https://example.test/tovarin.zip","signature":"AAAA"})";
    updater.checkNow();
    ASSERT_TRUE(waitFor([&] { return updater.activity().kind == A::idle && updater.notice(); }));
    EXPECT_EQ(updater.notice()->kind, N::upToDate);
    w.shootSheet(updater, "up-to-date", "Tovarin is up to date", {"OK"});
    ShotWindow::settle();
    EXPECT_EQ(w.footer()->statusText(), "Up to date");

    env->files[std::string(kSite) + "/tovarin.zip"] = zip;
    env->bodies[feed] = R"({"version":"1.1","build":101,"url":"https://example.test/tovarin.zip","signature":")" +
                        ludrel::testing::signatureOf(zip) + R"("})";
    updater.checkNow();
    ASSERT_TRUE(waitFor([&] { return updater.staged().has_value() && updater.activity().kind == A::idle; }));
    w.setAppearance(Appearance::light);
    UpdateWindow::show(updater);
    ShotWindow::settle();
    QAbstractButton* restart = sheetButton("Restart");
    ASSERT_NE(restart, nullptr);
    restart->click();
    // The install runs and asks to quit; the sheet stays with the restart until the process ends.
    ASSERT_TRUE(waitFor([&] { return env->quits == 1; }));
    EXPECT_EQ(env->relaunched, std::vector<std::string>{install});
    EXPECT_EQ(updater.activity().kind, A::restarting);
    QAbstractButton* disabled = sheetButton("Restart");
    ASSERT_NE(disabled, nullptr);
    EXPECT_FALSE(disabled->isEnabled());
    w.shootSheet(updater, "restarting", "Restarting…", {"Restart"});
}

}  // namespace
}  // namespace corvane::update_view_tests

// A change of the footer's line shows the new line alone at once: the old one, deleted later by the
// event loop, must not paint under it meanwhile, nor the new one wait for a later turn of the loop (a
// shot or a frame between the two read both lines, or the old alone).
TEST(SidebarFooterLine, TheOldLineIsGoneBeforeTheEventLoopDeletesIt) {
    corvane::SidebarFooter footer;
    footer.resize(236, 28);
    footer.show();
    footer.setState(corvane::UpdateStatus{}, true, QString());
    QApplication::processEvents();  // the indexing line on view (posted events, not deferred deletes)
    footer.setState(corvane::UpdateStatus{}, false, QString());
    int shown = 0, spinners = 0;
    for (QWidget* w : footer.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisibleTo(&footer)) continue;
        ++shown;
        spinners += !w->findChildren<corvane::Spinner*>().isEmpty();
    }
    EXPECT_EQ(shown, 1) << "lines shown for \"" << footer.statusText().toStdString() << "\"";
    EXPECT_EQ(spinners, 0) << "the indexing line still shows";
}

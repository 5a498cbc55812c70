// The update sheet over the updater's state, opened from File ▸ "Check for Updates…", and the sidebar
// footer and What's New card that follow the updater; screenshots of each in light and dark.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include "Corvane/App/AppCommands.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/Updater.h"
#include "Corvane/Theme/Appearance.h"
#include "Corvane/Views/Components/UpdateLineRow.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Shell/UpdateView.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Update/UpdateFixtures.h"
#include "Support/AppFakes.h"

namespace corvane {
namespace {

using A = Updater::Activity::Kind;
using N = Updater::Notice::Kind;

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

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

// The sheet in each state, light and dark, written under build/artifacts/update/.
TEST(UpdateView, Screenshots) {
    Rig rig;
    const QString out = QStringLiteral(TOVARIN_ARTIFACTS) + "/update";
    QDir().mkpath(out);
    struct Scene {
        const char* name;
        std::function<void(Updater&)> set;
        QString title;
    } scenes[] = {
        {"ready", [](Updater& u) { u.debugShow("ready"); }, "Tovarin 1.0.2 is ready"},
        {"downloading", [](Updater& u) { u.debugShow("downloading"); }, "Downloading Tovarin 1.0.2"},
        {"manual", [](Updater& u) { u.debugShow("manual"); }, "Tovarin 1.0.2 is available"},
    };
    for (const auto& scene : scenes) {
        scene.set(rig.updater);
        for (Appearance a : {Appearance::light, Appearance::dark}) {
            UpdateView view(rig.updater);
            setAppearanceOverride(&view, a);
            view.adjustSize();
            EXPECT_EQ(view.title(), scene.title) << scene.name;
            const QImage shot = view.grab().toImage();
            EXPECT_FALSE(shot.isNull());
            shot.save(out + "/sheet-" + scene.name + (a == Appearance::dark ? "-dark" : "-light") + ".png");
        }
    }
}

}  // namespace
}  // namespace corvane

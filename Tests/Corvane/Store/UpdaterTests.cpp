// The update controller over a fake environment, and end to end against a loopback feed with the
// live environment: check, download, stage, restart, the next launch's confirmation and What's New.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <chrono>
#include <thread>

#include "Corvane/Store/LiveUpdateEnvironment.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/UpdateLine.h"
#include "Corvane/Store/Updater.h"
#include "CorvaneTheme/WorkerPool.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Update/UpdateFixtures.h"
#include "Support/EventLoopWait.h"
#include "Support/TestServer.h"

namespace corvane::updater_tests {
namespace {

namespace fs = std::filesystem;
using ludrel::testing::TempDir;
using A = Updater::Activity::Kind;
using N = Updater::Notice::Kind;

using testing_support::waitFor;

// The engine gets a raw environment pointer, so the shared pointer a test took it from has to
// outlive the engine. The public key is that of the test key pair, which makes signatures from
// signatureOf the ones that verify, and the links are derived from one site address.
ludrel::UpdateEngine engineIn(ludrel::UpdateEnvironment* env, const std::string& folder, const std::string& site) {
    ludrel::UpdateEngine e(env);
    e.folder = folder;
    e.publicKey = ludrel::testing::testKey().publicKey;
    e.links = ludrel::UpdateLinks::of(site);
    return e;
}

std::string readAll(const std::string& path) {
    std::string s;
    ludrel::FS::readWhole(path, s, int64_t(1) << 30);
    return s;
}

// Automatic checks turned off: a download the updater started by itself stops; one the user asked for
// goes on.
TEST(Updater, TurningAutomaticChecksOffCancelsOnlyItsOwnDownload) {
    TempDir root;
    // Keeps a download open for as long as the test needs, so that the downloading state can be
    // observed. It ends as cancelled when the cancel flag is set, even if release is set too, and
    // otherwise as failed. It never delivers a file.
    struct Held : ludrel::testing::FakeUpdateEnvironment {
        // Atomic because the test sets it while download polls it from another thread.
        std::atomic<bool> release{false};
        ludrel::DownloadResult download(const std::string&, const std::string&, int64_t, const Progress&,
                                        const std::atomic<bool>& cancel) override {
            while (!cancel && !release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return cancel ? ludrel::DownloadResult::cancelled : ludrel::DownloadResult::failed;
        }
    };
    auto env = std::make_shared<Held>();
    // Inside the temporary folder: the engine stages beside the install, which must go with the test.
    const std::string install = root.path() + "/tovarin";
    env->location = install;
    // These facts make the copy count as an install. Without them the check would end in a
    // cantReplace notice before any download, as the test for copies outside an install shows.
    env->facts = std::optional<ludrel::InstallFacts>(ludrel::InstallFacts{install, false, true, true});
    env->bodies["https://example.test/appcast.json"] =
        R"({"version":"1.1","build":101,"url":"https://example.test/a.zip","signature":"AAAA"})";
    Updater updater(env, {}, engineIn(env.get(), root.path() + "/updates", "https://example.test"));
    std::vector<bool> stored;
    auto store = [&](bool on) { stored.push_back(on); };

    bool done = false;
    // The first argument tells who asked: false for a check the updater makes by itself, true for
    // one the user requested. The callback runs when the whole check has ended, including the
    // download it led to.
    updater.check(false, [&] { done = true; });
    // The download has to be running before the setting changes, or there would be nothing to
    // cancel.
    ASSERT_TRUE(waitFor([&] { return updater.downloading(); }));
    updater.setAutoCheck(false, store);
    ASSERT_TRUE(waitFor([&] { return done; }));
    // The braces build a vector with one element, false, so this also proves that the callback
    // stored the setting exactly once.
    EXPECT_EQ(stored, std::vector<bool>{false});
    EXPECT_EQ(updater.activity().kind, A::idle);
    EXPECT_FALSE(updater.notice()) << "a cancelled automatic download tells nothing";

    // Both checks report through the same flag. Without this reset the last wait for done would
    // succeed at once.
    done = false;
    updater.check(true, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return updater.downloading(); }));
    updater.setAutoCheck(false, store);
    // The fake looks at its cancel flag about every 2 ms, so 50 ms of running event loop is ample
    // for a mistaken cancellation to show.
    QTest::qWait(50);
    EXPECT_TRUE(updater.downloading()) << "the user's download goes on";
    // Release ends the download as failed, not cancelled. The downloadFailed notice below
    // therefore also proves that the cancel flag stayed unset.
    env->release = true;
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(updater.notice());
    EXPECT_EQ(updater.notice()->kind, N::downloadFailed);
}

TEST(Updater, ProgressIsPublishedInWholePercentSteps) {
    TempDir root;
    auto env = std::make_shared<ludrel::testing::FakeUpdateEnvironment>();
    // The download reports fractions and then fails, so nothing else happens.
    struct Reporting : ludrel::testing::FakeUpdateEnvironment {
        // Reports its steps in one go, with no pause between them, so the test depends on the size
        // of the steps and not on timing.
        ludrel::DownloadResult download(const std::string&, const std::string&, int64_t, const Progress& p,
                                        const std::atomic<bool>&) override {
            for (int64_t w : {4, 9, 11, 500, 505, 1000}) p(w, 1000);
            return ludrel::DownloadResult::failed;
        }
    };
    auto reporting = std::make_shared<Reporting>();
    reporting->location = root.path() + "/tovarin";  // an install, so the release is downloadable
    reporting->facts = std::optional<ludrel::InstallFacts>(ludrel::InstallFacts{root.path() + "/tovarin", false, true, true});
    reporting->bodies["https://example.test/appcast.json"] =
        R"({"version":"1.1","build":101,"url":"https://example.test/a.zip","signature":"AAAA"})";
    Updater updater(reporting, {}, engineIn(reporting.get(), root.path() + "/updates", "https://example.test"));
    std::vector<std::optional<double>> published;
    // Connected before the check starts so that the first step is not missed. The filter drops the
    // signals for other activities and those sent while no progress is known yet.
    QObject::connect(&updater, &Updater::activityChanged, [&] {
        if (updater.activity().kind == A::downloading && updater.activity().progress)
            published.push_back(updater.activity().progress);
    });
    bool done = false;
    updater.check(true, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // Steps count from the last published value, not from whole-percent marks. 0.004 goes out
    // first; 0.009 and 0.011 are less than 0.01 above it and are dropped, although 0.011 passes
    // the 1% mark. 0.5 goes out, 0.505 is again too close, and 1.0 goes out.
    EXPECT_EQ(published, (std::vector<std::optional<double>>{0.004, 0.5, 1.0}));
    ASSERT_TRUE(updater.notice());
    EXPECT_EQ(updater.notice()->kind, N::downloadFailed);
    // The failure is remembered for the back-off; an automatic retry now waits.
    ASSERT_TRUE(updater.state().failed);
    EXPECT_EQ(updater.state().failed->failures, 1);
    (void)env;
}

TEST(Updater, EqualWritesStaySilentAndDismissalsKeepTwenty) {
    TempDir root;
    auto env = std::make_shared<ludrel::testing::FakeUpdateEnvironment>();
    // The running version equals the banner's version and lastLaunched below, so this launch is
    // not an upgrade and any banner must come from the saved state.
    env->running = {"2.0", 200, std::nullopt};
    auto engine = engineIn(env.get(), root.path() + "/updates", "https://example.test");
    ludrel::UpdaterState saved;
    // Fills the list to its limit of twenty, oldest first, from 1.1 to 1.20.
    for (int i = 1; i <= 20; ++i) saved.dismissed.push_back("1." + std::to_string(i));
    saved.banner = ludrel::WhatsNew::Banner{"2.0", std::string("1.20"), ludrel::WhatsNew::sample()};
    saved.lastLaunched = "2.0";
    // The state has to be on disk before the updater is built and launched, since that is where it
    // finds the banner and the dismissals.
    ludrel::UpdateEngine::write(ludrel::toJSON(saved), engine.statePath());

    Updater updater(env, {}, engine);
    // The spy is attached before the first write. The second write carries the same value and must
    // not emit again.
    QSignalSpy later(&updater, &Updater::laterForChanged);
    updater.setLaterFor(std::string("2.1"));
    updater.setLaterFor(std::string("2.1"));
    EXPECT_EQ(later.count(), 1);

    updater.didLaunch(0);
    ASSERT_TRUE(updater.whatsNew());  // the saved banner of this version
    // Dismissing adds 2.0 to the list and clears the banner. With twenty entries already there,
    // the oldest, 1.1, drops out, so the list then runs from 1.2 to 2.0 and still has twenty.
    updater.dismissWhatsNew();
    EXPECT_FALSE(updater.whatsNew());
    // Read back from the file rather than asked of the updater, so the checks below cover what a
    // later launch would find.
    const auto state = ludrel::stateFrom(*ludrel::readStateFile(engine.statePath()));
    ASSERT_TRUE(state);
    ASSERT_EQ(state->dismissed.size(), 20u);
    EXPECT_EQ(state->dismissed.front(), "1.2");
    EXPECT_EQ(state->dismissed.back(), "2.0");
    EXPECT_FALSE(state->banner);

    // A garbage state file reads as empty and is replaced at launch.
    ludrel::testing::writeFile(engine.statePath(), "{\"dismissed\": 7");
    Updater again(env, {}, engine);
    again.didLaunch(0);
    EXPECT_TRUE(ludrel::stateFrom(*ludrel::readStateFile(engine.statePath())));
}

TEST(Updater, ScriptedRunsAndCopiesOutsideAnInstallStartNothing) {
    TempDir root;
    auto env = std::make_shared<ludrel::testing::FakeUpdateEnvironment>();
    auto engine = engineIn(env.get(), root.path() + "/updates", "https://example.test");
    // The first option marks a scripted run. Launch, automatic checks and a manual check must all
    // do nothing in it, and not even a state file may be written.
    Updater scripted(env, Updater::Options{true}, engine);
    scripted.didLaunch(0);
    scripted.startAutomaticChecks();
    scripted.checkNow();
    EXPECT_FALSE(scripted.loopStarted());
    // Can be checked without waiting: in a normal run checkNow switches to the checking activity
    // before it returns, as the end-to-end test shows.
    EXPECT_EQ(scripted.activity().kind, A::idle);
    EXPECT_FALSE(fs::exists(engine.statePath()));
    // A scripted run may be put into a made-up display state by name. The ordinary updater below
    // ignores the same call, so that \"ready\" leaves nothing staged.
    scripted.debugShow("downloading");
    EXPECT_EQ(scripted.activity(), (Updater::Activity{A::downloading, "1.0.2", 0.42}));

    Updater plain(env, {}, engine);
    plain.debugShow("ready");
    EXPECT_FALSE(plain.staged());

    // The build tree: no loop, and a check the user asks for says the copy cannot replace itself,
    // also when the feed cannot be read (not that the connection failed), and names no release then.
    {
        // The fake has no body for the feed address yet, so this check cannot read a feed. That is
        // why the notice carries an empty version.
        bool failed = false;
        plain.check(true, [&] { failed = true; });
        ASSERT_TRUE(waitFor([&] { return failed; }));
        ASSERT_TRUE(plain.notice());
        EXPECT_EQ(*plain.notice(), (Updater::Notice{N::cantReplace, "", {}, ludrel::InstallProblem::missing}));
        const auto line = UpdateLine::make(plain.activity(), plain.staged(), plain.notice());
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->text.startsWith("This copy of Tovarin doesn’t update itself."));
        EXPECT_FALSE(line->detail);
        // A check that could not read the feed leaves neither a release nor a time of last check
        // behind.
        EXPECT_FALSE(plain.available());
        EXPECT_FALSE(plain.lastChecked());
    }
    env->bodies["https://example.test/appcast.json"] =
        R"({"version":"1.1","build":101,"url":"https://example.test/a.zip","signature":"AAAA"})";
    plain.startAutomaticChecks();
    EXPECT_FALSE(plain.loopStarted());
    bool done = false;
    plain.check(true, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(plain.notice());
    // The feed can be read now, so the notice names 1.1. The copy still cannot replace itself, but
    // the release is kept in available() all the same.
    EXPECT_EQ(*plain.notice(), (Updater::Notice{N::cantReplace, "1.1", {}, ludrel::InstallProblem::missing}));
    ASSERT_TRUE(plain.available());
    EXPECT_EQ(plain.available()->version, "1.1");
}

TEST(Updater, InstallsAtQuitOnlyByTheExchange) {
    TempDir root;
    const std::string install = root.path() + "/opt/tovarin";
    ludrel::testing::makeInstall(install, "1.0", 100);
    const std::string src = root.path() + "/src/tovarin";
    ludrel::testing::makeInstall(src, "1.1", 101);
    const std::string zip = root.path() + "/release.zip";
    // The entries sit under a top folder named tovarin, the same name as the installed folder.
    ludrel::testing::writeArchive(zip, ludrel::testing::entriesOf(src, "tovarin"));
    auto env = std::make_shared<ludrel::testing::FakeUpdateEnvironment>();
    env->location = install;
    // The fake serves this archive for the address, which must match the url in the feed below
    // exactly. The signature there is made over the finished archive, so the archive has to be
    // written first.
    env->files["https://example.test/a.zip"] = zip;
    env->bodies["https://example.test/appcast.json"] = R"({"version":"1.1","build":101,"url":"https://example.test/a.zip","signature":")" +
                                                       ludrel::testing::signatureOf(zip) + R"("})";
    auto engine = engineIn(env.get(), root.path() + "/updates", "https://example.test");
    {
        // Without the one-step exchange the quit installs nothing and the update stays staged.
        auto noExchange = engine;
        // Changed on a copy, so the second updater below still gets the engine with its default
        // setting.
        noExchange.atomicSwap = false;
        Updater updater(env, {}, noExchange);
        bool done = false;
        updater.check(true, [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_TRUE(updater.staged());
        updater.applyOnQuit();
        EXPECT_TRUE(updater.staged());
        EXPECT_EQ(ludrel::BundleInfo::read(install)->version, "1.0");
    }
    Updater updater(env, {}, engine);
    // This updater downloads nothing. It finds the update that the first one staged on disk, which
    // shows that a staged update outlives the updater that fetched it.
    updater.didLaunch(0);
    ASSERT_TRUE(updater.staged());
    updater.applyOnQuit();
    EXPECT_FALSE(updater.staged());
    EXPECT_EQ(ludrel::BundleInfo::read(install)->version, "1.1");
    // The user is quitting, so the new version is put in place but not started.
    EXPECT_TRUE(env->relaunched.empty());
}

// The whole road with the live environment: a feed on 127.0.0.1, an install in a temporary folder.
TEST(Updater, EndToEndAgainstALoopbackFeed) {
    TempDir root;
    const std::string install = root.path() + "/opt/tovarin";
    const std::string updates = root.path() + "/updates";
    ludrel::testing::makeInstall(install, "1.0", 100);

    const std::string src = root.path() + "/src/tovarin";
    ludrel::testing::makeInstall(src, "1.1", 101);
    const std::string zip = root.path() + "/release.zip";
    ludrel::testing::writeArchive(zip, ludrel::testing::entriesOf(src, "tovarin"));

    testing::TestServer server;
    // The feed is put together at run time because it needs the server's address and the archive's
    // signature. Its notes hold a single bullet, which is the one note expected on the staged
    // update.
    server.routes["/appcast.json"] = {200, R"({"version":"1.1","build":101,"url":")" + server.base() +
                                               R"(/tovarin.zip","signature":")" + ludrel::testing::signatureOf(zip) +
                                               R"(","notes":"- New: Self-update"})"};
    server.routes["/tovarin.zip"] = {200, readAll(zip)};
    server.routes["/updates.json"] = {200, R"({"updates":[{"version":"1.1","title":"Updates","changes":[{"kind":"new","text":"It updates itself"}]}]})"};

    // These stand outside the blocks below because the seams capture them by reference and each
    // environment must not outlive them.
    std::vector<std::string> relaunched;
    int quits = 0;
    // Makes a fresh environment for each simulated launch, so the running version is read anew
    // from the install on disk: 1.0 at first, build 101 after the swap. The seams record the
    // relaunch and the quit, which would otherwise end the test process.
    auto live = [&] {
        LiveUpdateEnvironment::Options o;
        o.publicKey = ludrel::testing::testKey().publicKey;
        o.executable = install + "/bin/tovarin";
        o.relaunchSeam = [&](const std::string& exe) { relaunched.push_back(exe); };
        o.quitSeam = [&] { ++quits; };
        return std::make_shared<LiveUpdateEnvironment>(nullptr, o);
    };
    {
        // Each block stands for one process life. Its updater is gone before the next begins, so
        // only files carry anything over.
        auto env = live();
        EXPECT_EQ(env->runningApp().version, "1.0");
        EXPECT_EQ(env->bundleLocation(), install);
        Updater updater(env, {}, engineIn(env.get(), updates, server.base()));
        updater.didLaunch(0);
        updater.checkNow();
        // The activity changes inside checkNow itself, before the event loop runs.
        EXPECT_EQ(updater.activity().kind, A::checking);
        // Waits for both conditions, so that restart begins from a settled updater and not from
        // one still finishing its check.
        ASSERT_TRUE(waitFor([&] { return updater.staged().has_value() && updater.activity().kind == A::idle; }))
            << (updater.notice() ? int(updater.notice()->kind) : -1);
        EXPECT_EQ(updater.staged()->version, "1.1");
        ASSERT_EQ(updater.staged()->notes.size(), 1u);
        updater.restart();
        ASSERT_TRUE(waitFor([&] { return quits == 1; }));
        EXPECT_EQ(relaunched, (std::vector<std::string>{install + "/bin/tovarin"}));
        // The activity stays at restarting after the quit request, since the process is expected
        // to end here.
        EXPECT_EQ(updater.activity().kind, A::restarting);
    }
    EXPECT_EQ(ludrel::BundleInfo::read(install)->version, "1.1");
    // The record of a swap that no launch has confirmed yet. The next didLaunch removes it.
    EXPECT_TRUE(fs::exists(updates + "/applied.json"));

    // The next launch runs 1.1: it confirms the install and shows What's New once.
    int reloads = 0;
    {
        auto env = live();
        EXPECT_EQ(env->runningApp().build, 101);
        Updater::Options o;
        o.reloadWidgets = [&] { ++reloads; };
        Updater updater(env, o, engineIn(env.get(), updates, server.base()));
        updater.didLaunch(0);
        EXPECT_EQ(reloads, 1);
        EXPECT_FALSE(fs::exists(updates + "/applied.json"));
        EXPECT_FALSE(fs::exists(root.path() + "/opt/.tovarin.updates/Previous"));
        ASSERT_TRUE(updater.whatsNew() && updater.whatsNew()->entries);
        EXPECT_EQ(updater.whatsNew()->from, "1.0");
        // This title comes from /updates.json. The feed's own note reads Self-update, so the two
        // sources cannot be confused.
        EXPECT_EQ(updater.whatsNew()->entries->front().title, "Updates");
        // The dismissal is saved, which is why the third launch below shows no banner.
        updater.dismissWhatsNew();
    }
    {
        auto env = live();
        Updater updater(env, {}, engineIn(env.get(), updates, server.base()));
        updater.didLaunch(0);
        EXPECT_FALSE(updater.whatsNew());
    }
}

// A pending What's New banner (the first launch of a new version) over the live environment, with
// the site on 127.0.0.1: a launch with automatic checks off, a copy in a build tree and a scripted
// run ask it for nothing; an install with checks on asks for the notes at each launch while the banner
// still waits for them.
TEST(Updater, LaunchesAskTheSiteNothingUnasked) {
    testing::TestServer server;
    // With the notes answering 404 the banner cannot be filled, so it is still waiting at the
    // second launch.
    server.routes["/updates.json"] = {404, "", {}};
    server.routes["/appcast.json"] = {404, "", {}};
    struct Case {
        const char* name;
        bool installed, checksOn, scripted, asks;
    };
    const Case cases[] = {
        {"checks off", true, false, false, false},
        {"a build tree", false, true, false, false},
        {"a scripted run", true, true, true, false},
        {"an install with checks on", true, true, false, true},
    };
    auto idle = [] { return workerPool().activeThreadCount() == 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One server serves all cases, so requests from the case before must be dropped first.
        server.requests.clear();
        TempDir root;
        const std::string install = root.path() + "/opt/tovarin";
        if (c.installed) ludrel::testing::makeInstall(install, "1.1", 101);
        const std::string updates = root.path() + "/updates";
        // A last launch of 0.0.1 makes the current version look new, which is what raises the
        // banner.
        ludrel::testing::writeFile(updates + "/state.json", R"({"dismissed":[],"lastLaunched":"0.0.1"})");
        Preferences prefs(QString::fromStdString(root.path() + "/prefs.ini"), false);
        prefs.setAutoCheckUpdates(c.checksOn);
        LiveUpdateEnvironment::Options o;
        o.executable = c.installed ? install + "/bin/tovarin" : root.path() + "/build/Sources/tovarin";
        // Runs one complete launch and returns once the workers are idle. The callers drop the
        // returned updater at once, and a second call works on the same folder, so it starts from
        // the state the first one saved.
        auto launch = [&] {
            auto env = std::make_shared<LiveUpdateEnvironment>(&prefs, o);
            Updater::Options options{c.scripted};
            options.priorInstall = [] { return true; };
            // No delay, so a request for the notes starts within the few event rounds below rather
            // than after the test has looked.
            options.fillDelaySeconds = 0;
            auto updater = std::make_unique<Updater>(env, options, engineIn(env.get(), updates, server.base()));
            updater->didLaunch(0);
            if (!c.scripted) EXPECT_TRUE(updater->whatsNew());
            // Whatever the launch started has begun once the loop ran; once the workers are done,
            // every request it made has reached the server.
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            EXPECT_TRUE(waitFor(idle));
            return updater;
        };
        launch();
        if (!c.asks) {
            // The message is evaluated only when the expectation fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(server.requests.empty()) << server.paths().front();
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return !server.requests.empty() && idle(); }));
        EXPECT_EQ(server.paths().front(), "/updates.json");
        // The notes were not found: the banner stays pending, and the next launch asks again.
        server.requests.clear();
        launch();
        ASSERT_TRUE(waitFor([&] { return !server.requests.empty() && idle(); }));
        EXPECT_EQ(server.paths().front(), "/updates.json");
    }
}

TEST(LiveUpdateEnvironment, DownloadLimitsAndFailures) {
    TempDir root;
    testing::TestServer server;
    LiveUpdateEnvironment::Options o;
    // One second keeps the stalled reply below short.
    o.idleSeconds = 1;
    LiveUpdateEnvironment env(nullptr, o);
    std::atomic<bool> cancel{false};
    const std::string dest = root.path() + "/update.zip";
    // Serves one reply and downloads it on a worker thread while this thread waits. The
    // destination is the same for every call, so a failed call can be checked against the file an
    // earlier one left.
    auto get = [&](const testing::TestServer::Reply& reply, int64_t max = 1000) {
        server.routes["/a"] = reply;
        ludrel::DownloadResult result{};
        bool done = false;
        workerPool().start([&] {
            result = env.download(server.base() + "/a", dest, max, {}, cancel);
            done = true;
        });
        waitFor([&] { return done; });
        return result;
    };
    // The limit is inclusive: 1000 bytes pass with a maximum of 1000, and 1001 do not.
    EXPECT_EQ(get({200, std::string(1000, 'x')}), ludrel::DownloadResult::ok);
    EXPECT_EQ(fs::file_size(dest), 1000u);
    EXPECT_EQ(get({200, std::string(1001, 'x')}), ludrel::DownloadResult::tooLarge);
    EXPECT_EQ(get({200, "x", {}, false, 1001}), ludrel::DownloadResult::tooLarge);  // announced only
    EXPECT_EQ(get({404, "error page"}), ludrel::DownloadResult::failed);
    EXPECT_EQ(fs::file_size(dest), 1000u);  // the earlier file stays; no error page reaches it
    EXPECT_EQ(get({200, "", {}, true}), ludrel::DownloadResult::failed);  // stalls past the idle time-out
    // The target is plain http outside the loopback, so the redirect is not followed to a result.
    EXPECT_EQ(get({301, "", {"Location: http://example.test/b"}}), ludrel::DownloadResult::failed);
    // Kept for last because the flag is not reset. The reply is the same stalled one as above, but
    // the result is cancelled instead of failed, so a cancellation can be told apart from a
    // time-out.
    cancel = true;
    EXPECT_EQ(get({200, "", {}, true}), ludrel::DownloadResult::cancelled);
    for (const auto& e : fs::directory_iterator(root.path()))
        EXPECT_EQ(e.path().filename(), "update.zip") << "a temporary file was left behind";
    EXPECT_FALSE(env.data("http://example.test/appcast.json"));  // plain http off the loopback
}

TEST(UpdateLine, MakeTitlesAndButtons) {
    using K = UpdateLine::Kind;
    const ludrel::StagedUpdate staged{"1.2", 120, {}, "tovarin", {}, "1.1", {}};
    // The rows fix two rules. Percentages are cut, not rounded: 0.4278 gives 42% and 0.999 gives
    // 99%, so 100% appears only at 1.0. A running activity hides a staged update, and a staged
    // update hides the upToDate notice.
    struct Case {
        Updater::Activity activity;
        std::optional<Updater::Notice> notice;
        bool withStaged;
        QString text;
        K kind;
        std::optional<UpdateLine::Action> action;
    } cases[] = {
        {{A::downloading, "1.2", 0.4278}, {}, false, "Downloading Tovarin 1.2… 42%", K::working, {}},
        {{A::downloading, "1.2", 0.999}, {}, false, "Downloading Tovarin 1.2… 99%", K::working, {}},
        {{A::downloading, "1.2", 1.0}, {}, false, "Downloading Tovarin 1.2… 100%", K::working, {}},
        {{A::downloading, "1.2", {}}, {}, false, "Downloading Tovarin 1.2…", K::working, {}},
        {{A::verifying, "1.2", {}}, {}, true, "Checking Tovarin 1.2…", K::working, {}},
        {{A::checking}, {}, false, "Checking for updates…", K::working, {}},
        {{A::restarting}, {}, true, "Restarting…", K::working, {}},
        {{}, Updater::Notice{N::upToDate}, true, "Restart to update · Tovarin 1.2", K::ready, UpdateLine::Action::restart},
        {{}, Updater::Notice{N::needsMacOS, "1.2", "2.40"}, false, "Tovarin 1.2 needs glibc 2.40 or later.", K::problem, {}},
        {{}, Updater::Notice{N::diskFull, "1.2"}, false, "Not enough disk space to download Tovarin 1.2.", K::problem, {}},
        {{}, Updater::Notice{N::upToDate}, false, "Tovarin is up to date.", K::done, {}},
        {{}, Updater::Notice{N::restartFailed}, false,
         "Couldn’t install the update. Try Restart again, or download it from the website.", K::problem, UpdateLine::Action::download},
        {{}, Updater::Notice{N::cantReplace, "1.2", {}, ludrel::InstallProblem::notWritable}, false,
         "Tovarin can’t update itself in this folder. Download the update from the website.", K::problem, UpdateLine::Action::download},
    };
    for (const auto& c : cases) {
        const auto line = UpdateLine::make(c.activity, c.withStaged ? std::optional(staged) : std::nullopt, c.notice);
        ASSERT_TRUE(line) << c.text.toStdString();
        EXPECT_EQ(line->text, c.text);
        EXPECT_EQ(line->kind, c.kind) << c.text.toStdString();
        EXPECT_EQ(line->action, c.action) << c.text.toStdString();
    }
    // With no activity, no staged update and no notice there is no line at all.
    EXPECT_FALSE(UpdateLine::make({}, std::nullopt, std::nullopt));

    const ludrel::UpdateRelease release{"1.3", 130, "https://x", {}, "s", {}, {}};
    auto titles = [](const std::vector<UpdateSheetButton>& b) {
        QStringList out;
        for (const auto& x : b) out << x.title;
        return out;
    };
    EXPECT_EQ(updateSheetTitle({A::restarting}, staged, {}, {}), "Restarting…");
    // Unlike the line, the sheet keeps announcing the staged update while a check runs. Only
    // restarting takes its place.
    EXPECT_EQ(updateSheetTitle({A::checking}, staged, {}, {}), "Tovarin 1.2 is ready");
    // The sheet treats verifying as part of the download, while the line has its own text for it.
    EXPECT_EQ(updateSheetTitle({A::verifying, "1.3"}, {}, {}, {}), "Downloading Tovarin 1.3");
    EXPECT_EQ(updateSheetTitle({}, {}, release, {}), "Tovarin 1.3 is available");
    EXPECT_EQ(updateSheetTitle({}, {}, {}, Updater::Notice{N::checkFailed}), "Software update");
    EXPECT_EQ(updateSheetTitle({}, {}, {}, Updater::Notice{N::upToDate}), "Tovarin is up to date");
    EXPECT_EQ(titles(updateSheetButtons({A::restarting}, staged, {}, {})), QStringList{"Restart"});
    // While restarting, the button stays visible but disabled, so the restart cannot be requested
    // twice.
    EXPECT_FALSE(updateSheetButtons({A::restarting}, staged, {}, {})[0].enabled);
    EXPECT_EQ(titles(updateSheetButtons({}, staged, {}, {})), (QStringList{"Later", "Restart"}));
    EXPECT_EQ(titles(updateSheetButtons({A::downloading, "1.3"}, {}, {}, {})), QStringList{"Hide"});
    EXPECT_EQ(titles(updateSheetButtons({}, {}, release, {})), (QStringList{"Close", "Download"}));
    // The failures lead to different buttons: a failed restart offers the download, a failed check
    // offers another try. The lists are compared in order, with the closing button first.
    EXPECT_EQ(titles(updateSheetButtons({}, {}, {}, Updater::Notice{N::restartFailed})), (QStringList{"Close", "Download"}));
    EXPECT_EQ(titles(updateSheetButtons({}, {}, {}, Updater::Notice{N::checkFailed})), (QStringList{"Close", "Try Again"}));
    EXPECT_EQ(titles(updateSheetButtons({}, {}, {}, Updater::Notice{N::upToDate})), QStringList{"OK"});
}

}  // namespace
}  // namespace corvane::updater_tests

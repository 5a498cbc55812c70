// Staging, installing and the swap lock, in temporary folders with a key pair and archives made
// here.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "Ludrel/TestSupport.h"
#include "Ludrel/Update/UpdateFixtures.h"

namespace ludrel::update_engine_tests {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::TempDir;
using Refusal = UpdatePolicy::Refusal::Kind;
using Kind = UpdateFailure::Kind;

// Gives each test its own folder with an install of version 1.0, build 100, and an engine whose
// downloads come from a fake environment. A test usually calls publish() to make a signed release,
// stage() to fetch and check it, then engine.apply() to swap it in. The engine reads env at each
// step, so a test changes the world around it by setting fields of env between calls.
class UpdateEngineTest : public ::testing::Test {
protected:
    // `updatesBase`: a folder on another filesystem for the updates folder, when it can be written.
    explicit UpdateEngineTest(const std::string& updatesBase = "")
        : updatesRoot_(!updatesBase.empty() && ::access(updatesBase.c_str(), W_OK) == 0 ? new TempDir(updatesBase) : nullptr) {
        // Without a usable second base the updates folder lies in root like everything else, so
        // the same tests run on one filesystem.
        engine.folder = (updatesRoot_ ? updatesRoot_->path() : root.path()) + "/updates";
        engine.publicKey = testing::testKey().publicKey;
        engine.links = UpdateLinks::of("https://example.test");
        install = root.path() + "/opt/tovarin";
        // Build 100 is the base line: publish() makes build 101 unless told otherwise, which is
        // just enough to count as newer.
        testing::makeInstall(install, "1.0", 100);
        env.location = install;
    }

    // The release 1.1 (build 101) as an archive of one top folder, with the feed entry for it.
    UpdateRelease publish(const std::function<void(const std::string& src)>& change = {},
                          const std::function<void(std::vector<ArchiveEntry>&)>& editEntries = {},
                          const std::string& version = "1.1", int64_t build = 101) {
        // The counter gives each call its own source folder, archive and URL (src1, release1.zip,
        // tovarin-1.zip), so one test can publish several releases without overwriting an earlier
        // one.
        const std::string src = root.path() + "/src" + std::to_string(++published_) + "/tovarin";
        testing::makeInstall(src, version, build);
        // The install is already signed here, so an edit made by this callback breaks its manifest
        // unless the callback signs the folder again.
        if (change) change(src);
        auto entries = testing::entriesOf(src, "tovarin");
        // Works on the list of entries rather than on the disk, which allows archives no real
        // folder could produce, such as one with a ".." path.
        if (editEntries) editEntries(entries);
        const std::string zip = root.path() + "/release" + std::to_string(published_) + ".zip";
        testing::writeArchive(zip, entries);
        const std::string url = "https://example.test/tovarin-" + std::to_string(published_) + ".zip";
        env.files[url] = zip;
        // The signature covers the finished zip. A case that alters the archive afterwards must
        // sign it again, or it is refused for its signature before the change is looked at.
        return {version, build, url, std::nullopt, testing::signatureOf(zip), std::nullopt, std::nullopt};
    }

    StagedUpdate stage(const UpdateRelease& r) { return engine.stage(r, progress, {}, cancel); }

    // Returns the failure as a value, so tests can compare it with the expected one. If nothing is
    // thrown the test is marked failed and an empty failure comes back; an exception of another
    // type passes through to the test framework.
    UpdateFailure failureOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const UpdateFailure& e) {
            return e;
        }
        ADD_FAILURE() << "no failure";
        return {};
    }

    // Gives "(none)" when the folder has no readable release record, so a missing install shows up
    // as a plain mismatch in the test output.
    std::string releaseVersionAt(const std::string& folder) {
        auto info = BundleInfo::read(folder);
        return info ? info->version : "(none)";
    }

    std::unique_ptr<TempDir> updatesRoot_;
    TempDir root;
    testing::FakeUpdateEnvironment env;
    // Declared after env because it is built with its address, and after both temporary folders,
    // so it is destroyed before them.
    UpdateEngine engine{&env};
    std::string install;
    std::atomic<bool> cancel{false};
    std::vector<double> reported;
    std::function<void(double)> progress = [this](double f) { reported.push_back(f); };
    int published_ = 0;
};

TEST_F(UpdateEngineTest, StagesAVerifiedReleaseAndFindsItAgain) {
    UpdateRelease r = publish();
    std::string bytes;
    FS::readWhole(env.files[r.url], bytes, int64_t(1) << 30);
    r.sha256 = UpdateEngine::sha256(bytes);
    for (char& c : *r.sha256) c = char(std::toupper(c));  // compared without regard to case
    // The path is saved before the URL changes, since the fake environment finds files by exact
    // URL and the new spelling needs an entry of its own. The engine must accept the scheme in
    // capitals as https.
    const std::string file = env.files[r.url];
    r.url.replace(0, 5, "HTTPS");
    env.files[r.url] = file;
    r.notes = "- New: Something";
    bool verifying = false;
    // Called on the spot so that s can be const. The failure is described before it is thrown on,
    // as the framework could not say what was in it.
    const StagedUpdate s = [&] {
        try {
            return engine.stage(r, progress, [&] { verifying = true; }, cancel);
        } catch (const UpdateFailure& f) {
            ADD_FAILURE() << describe(f);
            throw;
        }
    }();
    EXPECT_TRUE(verifying);
    EXPECT_EQ(reported.back(), 1.0);
    EXPECT_EQ(s.version, "1.1");
    EXPECT_EQ(s.build, 101);
    EXPECT_EQ(s.app, "tovarin");
    // The version installed at the time of staging, not the staged one.
    EXPECT_EQ(s.from, "1.0");
    // The record holds the digest as sha256() spells it, although the feed gave it in capitals.
    EXPECT_EQ(s.sha256, UpdateEngine::sha256(bytes));
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_EQ(s.notes[0].changes[0].text, "Something");
    EXPECT_EQ(releaseVersionAt(engine.stageFolder(s) + "/tovarin"), "1.1");
    // Unpacking must keep links as links and carry over the execute bit, or the installed program
    // could not start.
    EXPECT_TRUE(fs::is_symlink(engine.stageFolder(s) + "/tovarin/bin/tovarin-link"));
    EXPECT_EQ(fs::status(engine.stageFolder(s) + "/tovarin/bin/tovarin").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // Staged beside the install, on its filesystem.
    EXPECT_EQ(engine.stagingFolder(), root.path() + "/opt/.tovarin.updates");
    EXPECT_EQ(engine.stageFolder(s), engine.stagingFolder() + "/Ready/Tovarin-1.1-101");
    // The work folder is emptied once the release has moved to Ready.
    EXPECT_TRUE(fs::is_empty(engine.stagingFolder() + "/Incoming"));
    // This copy is read back from the disk, so it also shows that the stage record keeps every
    // field that is compared.
    EXPECT_EQ(engine.currentStage(), s);
}

TEST_F(UpdateEngineTest, RefusesEveryBadReleaseAndLeavesNothing) {
    // The release is made by a function, so each case publishes its own inside the loop, after the
    // case before it has been refused and checked.
    struct Case {
        const char* name;
        std::function<UpdateRelease()> make;
        UpdateFailure expected;
    };
    const auto refused = [](Refusal r, std::string minimum = "") { return UpdateFailure::refused(r, minimum); };
    // Each case spoils one thing and expects the reason that belongs to it. Where a change would
    // trip another check first, the case repairs that part by signing again.
    std::vector<Case> cases = {
        {"plain http", [&] { auto r = publish(); r.url = "http://example.test/a.zip"; return r; }, refused(Refusal::insecureURL)},
        {"file url", [&] { auto r = publish(); r.url = "file:///tmp/a.zip"; return r; }, refused(Refusal::insecureURL)},
        {"bad signature", [&] {
             // The right key, but over other bytes; the next case is the reverse, the right bytes
             // under a key the engine does not know.
             auto r = publish();
             r.signature = Ed25519::base64Encode(*Ed25519::sign(testing::testKey().privateKey, "other bytes"));
             return r; }, refused(Refusal::signature)},
        {"signed with another key", [&] {
             auto r = publish();
             std::string bytes;
             FS::readWhole(env.files[r.url], bytes);
             r.signature = Ed25519::base64Encode(*Ed25519::sign(Ed25519::generate()->privateKey, bytes));
             return r; }, refused(Refusal::signature)},
        {"signature not base64", [&] { auto r = publish(); r.signature = "not*base64"; return r; }, refused(Refusal::signature)},
        {"wrong sha256", [&] { auto r = publish(); r.sha256 = std::string(64, 'a'); return r; }, refused(Refusal::checksum)},
        {"two top folders", [&] { return publish({}, [](auto& e) { e.push_back({"second", "", ArchiveEntry::folder}); }); }, refused(Refusal::archive)},
        {"top file, no folder", [&] { return publish({}, [](auto& e) { e = {{"tovarin", "x"}}; }); }, refused(Refusal::archive)},
        {"dot-dot entry", [&] { return publish({}, [](auto& e) { e.push_back({"tovarin/../../evil", "x"}); }); }, refused(Refusal::archive)},
        {"absolute entry", [&] { return publish({}, [&](auto& e) { e.push_back({root.path() + "/abs-evil", "x"}); }); }, refused(Refusal::archive)},
        {"symlink escape", [&] { return publish({}, [](auto& e) { e.push_back({"tovarin/lib/out", "", ArchiveEntry::link, "../../../.."}); }); }, refused(Refusal::archive)},
        {"write through a link", [&] { return publish({}, [](auto& e) {
             // A link that stays inside the folder is allowed, as the install's own
             // bin/tovarin-link shows. What is refused is the entry after it, whose path runs
             // through the link.
             e.push_back({"tovarin/up", "", ArchiveEntry::link, "bin"});
             e.push_back({"tovarin/up/x", "y"}); }); }, refused(Refusal::archive)},
        {"another identifier", [&] { return publish([](const std::string& src) {
             // Signed again after the edit, so the manifest holds and only the identifier is
             // wrong.
             testing::writeFile(src + "/release.json", testing::releaseJSON("1.1", "101", "org.other.App"));
             Manifest::sign(src, "org.other.App", testing::testKey().privateKey); }); }, refused(Refusal::otherApp)},
        {"version unlike the feed's", [&] { auto r = publish(); r.version = "1.2"; return r; }, refused(Refusal::disagreesWithFeed)},
        {"build unlike the feed's", [&] { auto r = publish(); r.build = 102; return r; }, refused(Refusal::disagreesWithFeed)},
        {"same build", [&] { return publish({}, {}, "1.1", 100); }, refused(Refusal::notNewer)},
        {"lower version", [&] { return publish({}, {}, "0.9", 101); }, refused(Refusal::notNewer)},
        {"needs a newer glibc", [&] { auto r = publish(); r.minimumSystemVersion = "2.99"; return r; }, refused(Refusal::needsMacOS, "2.99")},
        {"file changed after signing", [&] { return publish([](const std::string& src) { testing::writeFile(src + "/bin/tovarin", "changed", 0755); }); }, refused(Refusal::codeSignature)},
        {"extra file", [&] { return publish([](const std::string& src) { testing::writeFile(src + "/lib/extra.so", "x"); }); }, refused(Refusal::codeSignature)},
        {"unsigned folder", [&] { return publish([](const std::string& src) { fs::remove(src + "/manifest.sig"); }); }, refused(Refusal::codeSignature)},
        {"truncated archive", [&] {
             // Half of the archive is signed anew, so the signature matches the bytes and the
             // refusal comes from unpacking.
             auto r = publish();
             std::string bytes;
             FS::readWhole(env.files[r.url], bytes);
             testing::writeFile(env.files[r.url], bytes.substr(0, bytes.size() / 2));
             r.signature = testing::signatureOf(env.files[r.url]);
             return r; }, refused(Refusal::archive)},
        {"not downloadable", [&] { auto r = publish(); r.url = "https://example.test/missing.zip"; return r; }, UpdateFailure::of(Kind::offline)},
    };
    for (auto& c : cases) {
        const UpdateRelease r = c.make();
        const UpdateFailure got = failureOf([&] { stage(r); });
        EXPECT_EQ(got, c.expected) << c.name << ": " << describe(got);
        const std::string staging = engine.stagingFolder();
        // Ready must not even be created, whereas Incoming may stay behind as long as it is empty.
        EXPECT_FALSE(fs::exists(staging + "/Ready")) << c.name;
        EXPECT_TRUE(!fs::exists(staging + "/Incoming") || fs::is_empty(staging + "/Incoming")) << c.name;
    }
    // A refusal alone would not show that nothing was written first, so the places outside the
    // staging folder are checked as well.
    EXPECT_FALSE(fs::exists(root.path() + "/abs-evil"));
    EXPECT_FALSE(fs::exists(root.path() + "/evil"));
}

TEST_F(UpdateEngineTest, SpaceSizeAndCancellation) {
    UpdateRelease r = publish();
    env.freeKnown = true;
    // The download needs 200 MiB, 209,715,200 bytes: one byte less is a full disk, and exactly
    // that amount passes.
    env.free = (int64_t(200) << 20) - 1;
    EXPECT_EQ(failureOf([&] { stage(r); }), UpdateFailure::of(Kind::diskFull));
    env.free = int64_t(200) << 20;  // enough to download, not the three times the archive after it
    EXPECT_EQ(stage(r).build, 101);
    env.freeKnown = false;

    // The flag is already up when staging begins, so the call has to end as cancelled although the
    // release itself is good.
    cancel = true;
    EXPECT_EQ(failureOf([&] { stage(publish({}, {}, "1.2", 102)); }), UpdateFailure::of(Kind::cancelled));
    cancel = false;

    // Contents that outgrow the cap the engine gives (three times the archive) are refused.
    const std::string zip = root.path() + "/bomb.zip";
    // 50,000 zero bytes pack into less than 1000, so three times the archive is under 3000 and the
    // contents overrun it. The second call shows that the archive itself is sound and that a cap
    // equal to the contents is enough.
    testing::writeArchive(zip, {{"tovarin", "", ArchiveEntry::folder}, {"tovarin/zeros", std::string(50000, '\0')}});
    EXPECT_LT(fs::file_size(zip), 1000u);
    EXPECT_EQ(Unpack::archive(zip, root.folder("bomb"), 3 * int64_t(fs::file_size(zip))), Unpack::Result::corrupt);
    EXPECT_EQ(Unpack::archive(zip, root.folder("fine"), 50000), Unpack::Result::ok);
}

// A staged folder put straight into "Ready".
StagedUpdate plant(UpdateEngine& engine, const std::string& version, int64_t build, const std::string& folderName = "") {
    // Skips download and checks. The time is fixed, so records made here differ only in version
    // and build.
    StagedUpdate s{version, build, std::nullopt, "tovarin", {}, "1.0", UpdateTime(std::chrono::seconds(1'900'000'000))};
    // A given name replaces the one derived from version and build, to make a folder that
    // contradicts its own record.
    const std::string dir = folderName.empty() ? engine.stageFolder(s) : engine.stagingFolder() + "/Ready/" + folderName;
    testing::makeInstall(dir + "/tovarin", version, build);
    // This record is what currentStage() finds the release by; the folder name must agree with it.
    UpdateEngine::write(toJSON(s), dir + "/stage.json");
    return s;
}

TEST_F(UpdateEngineTest, CurrentStagePrunesReady) {
    // Sound in itself, but dropped all the same, because only the highest build is kept.
    const StagedUpdate older = plant(engine, "1.1", 101);
    const StagedUpdate newer = plant(engine, "1.2", 102);
    plant(engine, "0.9", 99);                        // not above the running build
    // Build 103 would win over 102, but the folder name says 999, so it is removed instead of
    // chosen.
    plant(engine, "1.3", 103, "Tovarin-1.3-999");  // name unlike its record
    const std::string ready = engine.stagingFolder() + "/Ready";
    testing::writeFile(ready + "/stray-file", "x");
    fs::create_directories(ready + "/garbage");
    testing::writeFile(ready + "/garbage/stage.json", "{not json");

    // Looking up the current stage also cleans the folder, so Ready is listed only after this
    // call.
    EXPECT_EQ(engine.currentStage(), newer);
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(ready)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"Tovarin-1.2-102"}));
    (void)older;

    engine.discard(newer);
    // Nothing takes the place of the discarded release, as the older one was removed by the lookup
    // above.
    EXPECT_FALSE(engine.currentStage());
}

TEST_F(UpdateEngineTest, InstallsByExchangeAndConfirmsAtTheNextLaunch) {
    struct Case {
        const char* name;
        bool atomic;
        InstallMoment moment;
    };
    // One environment serves all three passes and its counter is not reset, so the expected count
    // rises to 1, 2 and 3.
    int loginsEnabled = 0;
    for (const Case& c : {Case{"exchange at restart", true, InstallMoment::restart},
                          Case{"two renames at restart", false, InstallMoment::restart},
                          Case{"exchange at quit", true, InstallMoment::quit}}) {
        SCOPED_TRACE(c.name);
        // The pass before left 1.1 in place, and the same release would be refused as not newer,
        // so each pass starts from 1.0 again.
        fs::remove_all(install);
        testing::makeInstall(install, "1.0", 100);
        // Stands for an install that was broken off. It must not block the new one, and the check
        // after apply() expects it gone.
        fs::create_directories(fs::path(install).parent_path() / ".tovarin.incoming");  // a leftover
        // Switching this off makes the engine take the path of two renames even where the
        // filesystem could exchange the folders in one step.
        engine.atomicSwap = c.atomic;
        env.login = true;
        const StagedUpdate s = stage(publish());
        const AppliedUpdate a = engine.apply(s, c.moment);
        EXPECT_EQ(releaseVersionAt(install), "1.1");
        EXPECT_TRUE(Manifest::verify(install, testing::testKey().publicKey));
        // The old version is kept until the new one has started once; confirmLaunch() is what
        // removes it.
        EXPECT_EQ(a.backup, engine.stagingFolder() + "/Previous/tovarin");
        EXPECT_EQ(releaseVersionAt(*a.backup), "1.0");
        EXPECT_EQ(a.app, install);
        EXPECT_TRUE(a.loginItem);
        EXPECT_FALSE(a.pending);
        // The record on disk must equal the returned one, because the next launch knows of the
        // swap only through the file.
        EXPECT_EQ(appliedFrom(*readStateFile(engine.appliedPath())), a);
        EXPECT_FALSE(fs::exists(engine.stageFolder(s)));
        EXPECT_FALSE(fs::exists(fs::path(install).parent_path() / ".tovarin.incoming"));

        // The login item was on when the update was applied and is off now. Confirming has to
        // switch it on again, as loginItem in the record asks.
        env.login = false;
        engine.confirmLaunch(a, true);
        // Once the launch is confirmed, both the backup and the record go, so the swap is not
        // confirmed a second time.
        EXPECT_FALSE(fs::exists(engine.stagingFolder() + "/Previous"));
        EXPECT_FALSE(fs::exists(engine.appliedPath()));
        EXPECT_EQ(env.loginEnabled, ++loginsEnabled);
    }
}

TEST_F(UpdateEngineTest, AtQuitOnlyTheExchangeInstalls) {
    // A filesystem without the one-step exchange: quitting leaves everything as it was, and the
    // restart the next run offers installs by the two renames.
    engine.atomicSwap = false;
    const StagedUpdate s = stage(publish());
    EXPECT_EQ(failureOf([&] { engine.apply(s, InstallMoment::quit); }), UpdateFailure::of(Kind::storage));
    EXPECT_EQ(releaseVersionAt(install), "1.0");
    EXPECT_TRUE(Manifest::verify(install, testing::testKey().publicKey));
    // The stage must outlive the refusal, since the restart below installs from the same folder.
    EXPECT_EQ(engine.currentStage(), s);
    EXPECT_EQ(releaseVersionAt(engine.stageFolder(s) + "/tovarin"), "1.1");
    EXPECT_FALSE(fs::exists(engine.appliedPath()));
    // Neither temporary name beside the install may be left, or half of a swap would show.
    EXPECT_FALSE(fs::exists(fs::path(install).parent_path() / ".tovarin.incoming"));
    EXPECT_FALSE(fs::exists(fs::path(install).parent_path() / ".tovarin.previous"));

    // Without a moment given, apply() works as at a restart, where the two renames are allowed.
    EXPECT_EQ(engine.apply(s).toBuild, 101);
    EXPECT_EQ(releaseVersionAt(install), "1.1");
}

TEST_F(UpdateEngineTest, InstallRefusals) {
    // A staged copy changed after staging is refused by the second manifest check.
    StagedUpdate s = stage(publish());
    // Staging has already checked this file, so only a check made again by apply() can notice the
    // change.
    testing::writeFile(engine.stageFolder(s) + "/tovarin/bin/tovarin", "tampered", 0755);
    EXPECT_EQ(failureOf([&] { engine.apply(s); }), UpdateFailure::refused(Refusal::codeSignature));
    // A damaged copy is thrown away, unlike the cases below where the update is good and only the
    // place is wrong.
    EXPECT_FALSE(fs::exists(engine.stageFolder(s)));
    EXPECT_EQ(releaseVersionAt(install), "1.0");

    // A place that cannot be replaced keeps the staged update.
    s = stage(publish({}, {}, "1.2", 102));
    // Overrides what the engine would find out about the install's place, until reset() below
    // gives the word back to env.location.
    env.facts = std::optional<InstallFacts>(InstallFacts{install, true, true, true});
    EXPECT_EQ(failureOf([&] { engine.apply(s); }), UpdateFailure::cantReplace(InstallProblem::readOnly));
    env.facts.reset();
    env.location.reset();
    EXPECT_EQ(failureOf([&] { engine.apply(s); }), UpdateFailure::cantReplace(InstallProblem::missing));
    env.location = install;
    // Both refusals concern the place, not the update, so the staged copy stays for a later try.
    EXPECT_TRUE(fs::exists(engine.stageFolder(s)));

    // The user installed that build by hand meanwhile.
    fs::remove_all(install);
    // The install now has build 102, the same as the staged one. An equal build is not newer, so
    // the stage has no use left and is removed.
    testing::makeInstall(install, "1.2", 102);
    EXPECT_EQ(failureOf([&] { engine.apply(s); }), UpdateFailure::refused(Refusal::notNewer));
    EXPECT_FALSE(fs::exists(engine.stageFolder(s)));
}

TEST_F(UpdateEngineTest, FeedFetchFailuresAreOffline) {
    // No body is set for the feed yet, so the request itself fails.
    EXPECT_EQ(failureOf([&] { engine.fetchFeed(); }), UpdateFailure::of(Kind::offline));
    // An array, a cut-off object, an object without build and signature, and an empty answer: a
    // reply that cannot be used is reported like no reply.
    for (const char* body : {"[]", "{", R"({"version":"1.1","url":"https://x"})", ""}) {
        env.bodies[engine.links.feed] = body;
        EXPECT_EQ(failureOf([&] { engine.fetchFeed(); }), UpdateFailure::of(Kind::offline)) << body;
    }
    env.bodies[engine.links.feed] = std::string(int64_t(10) << 20, ' ');
    EXPECT_EQ(failureOf([&] { engine.fetchFeed(); }), UpdateFailure::of(Kind::offline));
    env.bodies[engine.links.feed] = R"({"version":"1.1","build":101,"url":"https://x/a.zip","signature":"s"})";
    EXPECT_EQ(engine.fetchFeed().build, 101);

    // Plain http is accepted for the machine itself and for no other host here.
    EXPECT_TRUE(UpdateEngine::secureURL("http://127.0.0.1:8080/a"));
    EXPECT_TRUE(UpdateEngine::secureURL("http://localhost/a"));
    // The host has to match as a whole; this one merely begins with the local address.
    EXPECT_FALSE(UpdateEngine::secureURL("http://127.0.0.1.evil.test/a"));
    // Everything before the last @ is user information, so the host is evil.test although a local
    // address comes first.
    EXPECT_FALSE(UpdateEngine::secureURL("http://user@127.0.0.1:1@evil.test/a"));
    EXPECT_FALSE(UpdateEngine::secureURL("https://"));
}

TEST_F(UpdateEngineTest, NotesForAStagedRelease) {
    env.bodies[engine.links.updatesList] =
        R"({"updates":[{"version":"1.0","title":"a","changes":[]},{"version":"1.2","title":"b","changes":[]},{"version":"1.4","title":"c","changes":[]}]})";
    // Running 1.1 and moving to 1.3, the user sees what lies between: 1.0 is old and 1.4 is beyond
    // the release, so the list adds only 1.2 to the release's own notes.
    UpdateRelease r{"1.3", 103, "https://x", {}, "s", std::string("- New: x"), {}};
    const RunningApp running{"1.1", 101, {}};
    auto notes = engine.whatsNew(r, running);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].version, "1.3");  // from the feed's notes, first
    EXPECT_EQ(notes[1].version, "1.2");
    // When the list cannot be fetched, the notes carried by the feed entry are still shown.
    env.bodies.clear();
    EXPECT_EQ(engine.whatsNew(r, running).size(), 1u);
}

// Runs `body` in a child process; its exit status.
int inChild(const std::function<int()>& body) {
    // The child leaves through _exit, so it runs no destructors; otherwise its copy of the fixture
    // would delete the folders the parent still uses.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives 128, which a test expecting 0 cannot take for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(UpdateEngineTest, SwapLockExcludesOtherProcesses) {
    // A folder serves as the sign that someone is inside: mkdir either makes it or fails because
    // it exists, in one step, so two workers cannot both succeed.
    const std::string marker = root.path() + "/held";
    auto worker = [&] {
        // Two workers with thirty rounds of about 2 ms hold the lock for some 120 ms in all, far
        // below the time a caller waits before giving up. Exit code 3 means that both were inside,
        // 4 that the lock was not obtained.
        for (int i = 0; i < 30; ++i) {
            try {
                engine.withSwapLock([&] {
                    if (::mkdir(marker.c_str(), 0700) != 0) ::_exit(3);  // someone else is inside
                    ::usleep(2000);
                    ::rmdir(marker.c_str());
                });
            } catch (const UpdateFailure&) {
                return 4;
            }
        }
        return 0;
    };
    pid_t a = ::fork();
    if (a == 0) ::_exit(worker());
    pid_t b = ::fork();
    if (b == 0) ::_exit(worker());
    int sa = 0, sb = 0;
    ::waitpid(a, &sa, 0);
    ::waitpid(b, &sb, 0);
    EXPECT_EQ(WEXITSTATUS(sa), 0);
    EXPECT_EQ(WEXITSTATUS(sb), 0);

    // A holder killed inside its body frees the lock at once; a live holder makes others busy.
    int ready[2];
    // The holder writes a byte once it is inside, and the parent's read waits for it. Without this
    // the parent could take the lock first and the busy check would mean nothing.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        engine.withSwapLock([&] {
            ::write(ready[1], "x", 1);
            ::pause();
        });
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] { engine.withSwapLock([] {}); }), UpdateFailure::of(Kind::busy));
    // A caller keeps trying for about two seconds before it reports busy; the bound of 1900 ms
    // leaves a little room for timing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    bool ran = false;
    // The wait above makes sure that the killed process is really gone. The lock must end with its
    // holder, with nothing left behind that needs cleaning up.
    engine.withSwapLock([&] { ran = true; });
    EXPECT_TRUE(ran);
    ::close(ready[0]);
    ::close(ready[1]);

    // A body that throws releases the lock and its error reaches the caller.
    EXPECT_EQ(failureOf([&] { engine.withSwapLock([] { throw UpdateFailure::of(Kind::storage); }); }), UpdateFailure::of(Kind::storage));
    // Asked from another process, which would find the lock busy if this one still held it after
    // the throw.
    EXPECT_EQ(inChild([&] {
                  try {
                      engine.withSwapLock([] {});
                      return 0;
                  } catch (...) {
                      return 1;
                  }
              }),
              0);
}

// The support folder on another filesystem (/dev/shm) than the install.
class UpdateEngineAcrossFilesystems : public UpdateEngineTest {
protected:
    // If /dev/shm cannot be written, the base falls back to root; apart() is then false and the
    // tests are skipped.
    UpdateEngineAcrossFilesystems() : UpdateEngineTest("/dev/shm") {}

    // Compares device numbers. It looks at the parent of the updates folder because the folder
    // itself may not exist yet, and a stat of a missing path would fill in nothing.
    bool apart() {
        struct stat a {}, b {};
        ::stat(fs::path(engine.folder).parent_path().c_str(), &a);
        ::stat(root.path().c_str(), &b);
        return updatesRoot_ && a.st_dev != b.st_dev;
    }
};

TEST_F(UpdateEngineAcrossFilesystems, StagesOnTheInstallsFilesystem) {
    if (!apart()) GTEST_SKIP() << "No writable /dev/shm on another filesystem than the temporary folder.";
    const StagedUpdate s = stage(publish());
    struct stat staged {}, installed {};
    ASSERT_EQ(::stat(engine.stageFolder(s).c_str(), &staged), 0);
    ::stat(install.c_str(), &installed);
    // Folders can be renamed or exchanged only within one filesystem, so the stage has to lie
    // where the install is, not where the updates folder is.
    EXPECT_EQ(staged.st_dev, installed.st_dev);
    EXPECT_FALSE(fs::exists(engine.folder + "/Ready"));
    // Quitting allows the exchange alone, so success here shows that the stage could be swapped in
    // one step.
    const AppliedUpdate applied = engine.apply(s, InstallMoment::quit);
    EXPECT_EQ(releaseVersionAt(install), "1.1");
    EXPECT_EQ(applied.backup, engine.stagingFolder() + "/Previous/tovarin");
    EXPECT_EQ(releaseVersionAt(*applied.backup), "1.0");
    EXPECT_EQ(appliedFrom(*readStateFile(engine.appliedPath())), applied);
}

TEST_F(UpdateEngineAcrossFilesystems, AStagingFolderMovedElsewhereIsCopiedOnlyAtRestart) {
    if (!apart()) GTEST_SKIP() << "No writable /dev/shm on another filesystem than the temporary folder.";
    // The user made the staging folder a link to another filesystem.
    const std::string elsewhere = updatesRoot_->folder("staging");
    // Made before staging, so the engine finds the link in place and writes through it to the
    // other filesystem.
    fs::create_directory_symlink(elsewhere, engine.stagingFolder());
    const StagedUpdate s = stage(publish());
    EXPECT_TRUE(fs::exists(elsewhere + "/Ready/Tovarin-1.1-101/tovarin"));

    // The exchange cannot cross filesystems and quitting does not fall back to copying, so the
    // install, the stage and the missing record all stay as they were.
    EXPECT_EQ(failureOf([&] { engine.apply(s, InstallMoment::quit); }), UpdateFailure::of(Kind::storage));
    EXPECT_EQ(releaseVersionAt(install), "1.0");
    EXPECT_EQ(engine.currentStage(), s);
    EXPECT_FALSE(fs::exists(engine.appliedPath()));

    // At a restart the engine may copy the release over first. The manifest check below shows that
    // the copy is complete and unchanged.
    const AppliedUpdate applied = engine.apply(s);
    EXPECT_EQ(releaseVersionAt(install), "1.1");
    EXPECT_TRUE(Manifest::verify(install, testing::testKey().publicKey));
    EXPECT_EQ(releaseVersionAt(*applied.backup), "1.0");
}

}  // namespace
}  // namespace ludrel::update_engine_tests

// Claude Code's retention over temporary account roots: which roots are read, managed values that win
// and are never written, equal days that write nothing, failures in the order of the roots asked for,
// the re-read after a write, a scripted run that writes nothing, overlapping reads, and the wording of
// the choices.
#include "Corvane/Store/RetentionService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "Corvane/Store/AccountsService.h"
#include "Support/AppFakes.h"

namespace retention_service_tests {

using namespace corvane;
using ludrel::AgentID;

namespace {

struct Roots {
    // This has to stay the first member: `home` and `managed` are worked out from its path when
    // the struct is built.
    QTemporaryDir dir;
    std::string home = dir.path().toStdString();
    std::string managed = home + "/managed-settings.json";

    // Without settings the folder is made but stays empty, which is how an account that never
    // changed a setting looks.
    std::string root(const char* name, const char* settings = nullptr) {
        QDir(dir.path()).mkpath(name);
        const std::string r = home + "/" + name;
        if (settings) write(r + "/settings.json", settings);
        return r;
    }
    // An ASSERT returns only from this function, so after a failed open the test records a failure
    // and carries on. The folder has to exist already, because QFile does not create it.
    static void write(const std::string& path, const std::string& text) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
    }
    static std::string read(const std::string& path) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<none>");
    }
};

ludrel::AgentAccount claudeAt(const std::string& root, bool primary) {
    ludrel::AgentAccount a;
    a.agent = AgentID::claude;
    a.root = root;
    a.isPrimary = primary;
    return a;
}

}  // namespace

TEST(RetentionService, RootsStatusesAndShortLived) {
    Roots t;
    // The arguments are the accounts, the scheduler, the home, the flag for a scripted run and the
    // path of the managed settings. No folder has been made yet, so the expected root is formed
    // from the home without looking at the disk.
    RetentionService none({nullptr, nullptr, t.home, false, t.managed});
    EXPECT_EQ(none.roots(), std::vector<std::string>{t.home + "/.claude"}) << "no tracked account: the home's";

    const std::string plain = t.root(".claude");  // no settings.json
    const std::string long_ = t.root(".claude-long", R"({"cleanupPeriodDays": 365})");
    const std::string array = t.root(".claude-array", "[1, 2]");
    const std::string remote = t.root(".claude-remote", R"({"cleanupPeriodDays": 5})");
    // Both files in this folder give a number, 5 and 14. The remote one wins, and the root then
    // counts as managed.
    Roots::write(remote + "/remote-settings.json", R"({"cleanupPeriodDays": 14})");
    AccountsService accounts;
    accounts.setFoundForTesting(AgentID::claude, {{claudeAt(plain, true), claudeAt(long_, false),
                                                   claudeAt(array, false), claudeAt(remote, false)}, {}});
    RetentionService service({&accounts, nullptr, t.home, false, t.managed});
    EXPECT_EQ(service.roots(), (std::vector<std::string>{plain, long_, array, remote}));
    // This call has to come before the first look at statuses(), as it is what triggers the read.
    // Without a scheduler the read is done when it returns.
    const auto shortLived = service.shortLived();
    ASSERT_EQ(service.statuses().size(), 4u) << "the first ask fills the list";
    // A list is valid JSON but can't hold the setting, so the root is marked unreadable and not
    // taken to be on the default.
    EXPECT_TRUE(service.statuses()[2].unreadable);
    EXPECT_TRUE(service.statuses()[3].managed);
    EXPECT_EQ(service.statuses()[3].days, 14);
    ASSERT_EQ(shortLived.size(), 1u) << "365 keeps long; unreadable and managed roots are not asked about";
    // A root without any settings file is on Claude Code's default of 30 days, and so it is the
    // one to ask about.
    EXPECT_EQ(shortLived[0].root, plain);
}

TEST(RetentionService, SetWritesOnlyWhatMustChangeAndReportsInOrder) {
    Roots t;
    const std::string plain = t.root(".claude");
    const std::string thirty = t.root(".claude-thirty", "{\n  \"theme\": \"dark\"\n}\n");
    const std::string broken = t.root(".claude-broken", "{ // not plain\n}");
    const std::string broken2 = t.root(".claude-broken2", "[]");
    const std::string managed = t.root(".claude-managed", R"({"cleanupPeriodDays": 7})");
    Roots::write(managed + "/remote-settings.json", R"({"cleanupPeriodDays": 14})");
    AccountsService accounts;
    accounts.setFoundForTesting(AgentID::claude, {{claudeAt(plain, true), claudeAt(thirty, false),
                                                   claudeAt(broken, false), claudeAt(broken2, false),
                                                   claudeAt(managed, false)}, {}});
    corvane::testing::FakeScheduler clock;
    RetentionService service({&accounts, &clock, t.home, false, t.managed});

    // Equal days write nothing, not even a new file.
    EXPECT_TRUE(service.set(30, {plain, thirty}).empty());
    // Neither root names a number, so both already stand at the default of 30, and asking for 30
    // changes nothing.
    EXPECT_EQ(Roots::read(plain + "/settings.json"), "<none>");
    EXPECT_EQ(Roots::read(thirty + "/settings.json"), "{\n  \"theme\": \"dark\"\n}\n");

    // The order differs on purpose from that of the accounts, so the failures can be seen to
    // follow the request. The managed root is passed over without a sentence of its own. A broken
    // root does not stop those after it: `plain` and `thirty` are still written.
    const auto failures = service.set(365, {broken, plain, managed, broken2, thirty});
    // The read that follows a write goes through the scheduler, so the statuses checked below are
    // up to date only after this.
    clock.drain();
    ASSERT_EQ(failures.size(), 2u) << "one sentence per failing root, in the order asked";
    EXPECT_EQ(failures[0].toStdString(), "~/.claude-broken/settings.json isn't plain JSON, so Tovarin didn't change it. "
                                         "Add \"cleanupPeriodDays\": 365 to it yourself.");
    EXPECT_TRUE(failures[1].startsWith("~/.claude-broken2/settings.json isn't plain JSON"));
    EXPECT_EQ(Roots::read(plain + "/settings.json"), "{\n  \"cleanupPeriodDays\": 365\n}\n");
    EXPECT_EQ(Roots::read(managed + "/settings.json"), R"({"cleanupPeriodDays": 7})") << "a managed root is never written";
    EXPECT_EQ(Roots::read(broken + "/settings.json"), "{ // not plain\n}");
    // Every root is read again after the write.
    ASSERT_EQ(service.statuses().size(), 5u);
    // The statuses follow the order of the accounts, not of the request: index 0 is `plain`, index
    // 1 is `thirty`.
    EXPECT_EQ(service.statuses()[0].days, 365);
    EXPECT_EQ(service.statuses()[1].days, 365);
    EXPECT_TRUE(service.shortLived().empty());

    // A failure of the file system is said with the file's name, not the system's words alone.
    const std::string odd = t.root(".claude-odd");
    // A folder with the file's name makes the read fail on every run, even for a user whom file
    // permissions would not stop.
    std::filesystem::create_directory(odd + "/settings.json");
    const auto oddFailures = service.set(365, {odd});
    ASSERT_EQ(oddFailures.size(), 1u);
    EXPECT_TRUE(oddFailures[0].startsWith("Couldn't read ~/.claude-odd/settings.json: ")) << oddFailures[0].toStdString();
    EXPECT_TRUE(oddFailures[0].endsWith("."));
}

TEST(RetentionService, AScriptedRunWritesNothingAndTheNewestReadWins) {
    Roots t;
    const std::string root = t.root(".claude");
    RetentionService scripted({nullptr, nullptr, t.home, true, t.managed});
    // No failure is reported either: a scripted run acts as if the change had been made.
    EXPECT_TRUE(scripted.set(365, {root}).empty());
    EXPECT_EQ(Roots::read(root + "/settings.json"), "<none>");

    corvane::testing::FakeScheduler clock;
    // Background work is held from here on, so the first refresh starts but does not read yet.
    clock.holdBackground = true;
    RetentionService service({nullptr, &clock, t.home, false, t.managed});
    service.refresh();  // will read 30 days
    ASSERT_EQ(clock.heldBackground(), 1u);
    Roots::write(root + "/settings.json", R"({"cleanupPeriodDays": 90})");
    clock.holdBackground = false;
    service.refresh();  // reads 90 at once
    clock.drain();
    ASSERT_EQ(service.statuses().size(), 1u);
    EXPECT_EQ(service.statuses()[0].days, 90);
    // The file changes once more, so that the late read finds 60. Had it found 90 again, the check
    // below could not tell a dropped result from an accepted one.
    Roots::write(root + "/settings.json", R"({"cleanupPeriodDays": 60})");
    clock.releaseBackground();  // the older read ends last, reading 60 now
    ASSERT_EQ(service.statuses().size(), 1u);
    EXPECT_EQ(service.statuses()[0].days, 90) << "the older read ended last and was dropped";
    // A fresh refresh is accepted again: only reads overtaken by a newer one are dropped.
    service.refresh();
    clock.drain();
    EXPECT_EQ(service.statuses()[0].days, 60);
}

TEST(RetentionChoice, MenusAndWording) {
    struct Case {
        int days;
        const char* spoken;
        const char* shortLabel;
        const char* longLabel;
    };
    // Whole years are spoken as years, so 730 = 2 * 365 gives "2 years", while 90 stays in days
    // and 1 takes the singular. A number outside the three standard ones is marked as the user's
    // own setting.
    const Case cases[] = {
        {3650, "10 years", "10 years", "Keep for 10 years"},
        {365, "1 year", "1 year (recommended)", "Keep for 1 year (recommended)"},
        {30, "30 days", "30 days (Claude Code's default)", "Claude Code's default: delete after 30 days"},
        {730, "2 years", "2 years (your setting)", "Keep for 2 years (your setting)"},
        {90, "90 days", "90 days (your setting)", "Keep for 90 days (your setting)"},
        {1, "1 day", "1 day (your setting)", "Keep for 1 day (your setting)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RetentionChoice::spoken(c.days), c.spoken);
        EXPECT_EQ(RetentionChoice::label(c.days, true), c.shortLabel);
        EXPECT_EQ(RetentionChoice::label(c.days, false), c.longLabel);
    }
    // The menu holds 3650, 365 and 30, and a different current setting is put in its place from
    // long to short: 90 goes between 365 and 30. A setting that is already there, such as 365, is
    // not listed twice.
    EXPECT_EQ(RetentionChoice::menuDays(90), (std::vector<int>{3650, 365, 90, 30}));
    EXPECT_EQ(RetentionChoice::menuDays(365), (std::vector<int>{3650, 365, 30}));
    EXPECT_EQ(RetentionChoice::menuDays(std::nullopt), (std::vector<int>{3650, 365, 30}));
}

}  // namespace retention_service_tests

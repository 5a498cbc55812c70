// The "Keep history" rows over temporary Claude Code roots: the control each status gets (a menu with
// the user's own count listed, the organisation's value, "Show File" for a file that isn't plain
// JSON), a change that writes and says so, a failure that stays under the rows as plain text, and the
// note on Claude Code's dashboard.
#include "Corvane/Views/Settings/RetentionSection.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QTemporaryDir>
#include <array>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/RetentionService.h"
#include "Corvane/Store/SettingsChoices.h"
#include "CorvaneTheme/Appearance.h"
#include "Corvane/Views/Agent/RetentionNote.h"
#include "Corvane/Views/Overlay/DropdownPicker.h"
#include "Support/ShotBaseline.h"

namespace retention_section_tests {

using namespace corvane;
using ludrel::AgentID;

namespace {

struct Rig {
    QTemporaryDir dir;
    std::string home = dir.path().toStdString();
    AccountsService accounts;
    std::unique_ptr<RetentionService> service;
    std::vector<QString> toasts, revealed;
    std::unique_ptr<RetentionSection> section;

    std::string root(const char* name, const char* settings) {
        QDir(dir.path()).mkpath(name);
        const std::string r = home + "/" + name;
        QFile f(QString::fromStdString(r + "/settings.json"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(settings);
        return r;
    }
    // A root under a year, one of two years, a settings file that isn't plain JSON and one whose value
    // the organisation sets, made into the service.
    std::array<std::string, 4> fourKinds() {
        std::array<std::string, 4> roots{root(".claude", R"({"cleanupPeriodDays": 90})"),
                                         root(".claude-long", R"({"cleanupPeriodDays": 730})"),
                                         root(".claude-broken", "not json"), root(".claude-org", "{}")};
        QFile remote(QString::fromStdString(roots[3] + "/remote-settings.json"));
        EXPECT_TRUE(remote.open(QIODevice::WriteOnly));
        remote.write(R"({"cleanupPeriodDays": 14})");
        remote.close();
        make({roots.begin(), roots.end()});
        return roots;
    }
    void make(const std::vector<std::string>& roots) {
        std::vector<ludrel::AgentAccount> list;
        for (const auto& r : roots) {
            ludrel::AgentAccount a;
            a.agent = AgentID::claude;
            a.root = r;
            a.isPrimary = list.empty();
            list.push_back(a);
        }
        accounts.setFoundForTesting(AgentID::claude, {list, {}});
        service = std::make_unique<RetentionService>(
            RetentionService::Options{&accounts, nullptr, home, false, home + "/managed.json"});
        RetentionSection::Hooks hooks{&accounts, home, [this](const QString& m, ToastKind) { toasts.push_back(m); },
                                      [this](const QString& p) { revealed.push_back(p); }};
        section = std::make_unique<RetentionSection>(*service, hooks);
        section->resize(640, 400);
        section->show();
    }
};

}  // namespace

TEST(RetentionSection, EachStatusGetsItsControl) {
    Rig rig;
    const auto [ninety, twoYears, broken, managed] = rig.fourKinds();

    DropdownPickerBase* picker = rig.section->pickerFor(ninety);
    ASSERT_NE(picker, nullptr);
    QStringList titles;
    for (const PopupItem& item : picker->items()) titles << item.title;
    EXPECT_EQ(titles.join("|"), "10 years|1 year (recommended)|90 days (your setting)|30 days (Claude Code's default)");
    EXPECT_EQ(picker->currentTitle(), "90 days (your setting)");
    EXPECT_EQ(rig.section->controlText(twoYears), "2 years (your setting)");
    EXPECT_EQ(rig.section->controlText(managed), "Set by your organization");
    EXPECT_EQ(rig.section->controlText(broken), "Show File");
    EXPECT_EQ(rig.section->pathLine(broken),
              "~/.claude-broken · settings.json isn't plain JSON; set cleanupPeriodDays there yourself");

    for (QAbstractButton* b : rig.section->findChildren<QAbstractButton*>())
        if (b->text() == "Show File") b->click();
    EXPECT_EQ(rig.revealed, std::vector<QString>{QString::fromStdString(broken + "/settings.json")});

    // Choosing a year writes it and says so; the row follows what is on disk.
    picker->items()[1].action();
    EXPECT_EQ(rig.service->statuses()[0].days, 365);
    EXPECT_EQ(rig.section->controlText(ninety), "1 year (recommended)");
    ASSERT_EQ(rig.toasts.size(), 1u);
    EXPECT_TRUE(rig.toasts[0].endsWith("'s sessions for 1 year")) << rig.toasts[0].toStdString();
    EXPECT_EQ(rig.section->error(), "");
}

TEST(RetentionSection, AFailedWriteStaysUnderTheRowsAsPlainText) {
    Rig rig;
    const std::string root = rig.root(".claude", R"({"cleanupPeriodDays": 90})");
    rig.make({root});
    // The folder turns read-only: the write fails with the system's sentence.
    QFile::setPermissions(QString::fromStdString(root), QFile::ReadOwner | QFile::ExeOwner);
    QFile::setPermissions(QString::fromStdString(root + "/settings.json"), QFile::ReadOwner);
    if (QFileInfo(QString::fromStdString(root + "/settings.json")).isWritable()) GTEST_SKIP() << "running as root";
    rig.section->pickerFor(root)->items()[0].action();
    QFile::setPermissions(QString::fromStdString(root), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(rig.section->error().isEmpty());
    EXPECT_TRUE(rig.toasts.empty());
    EXPECT_EQ(rig.section->controlText(root), "90 days (your setting)") << "the change snaps back";
}

// The dashboard's note: the smallest count of the short-lived roots, "Keep for 1 Year" over all of
// them, and a dismissal that lasts.
TEST(RetentionNote, KeepsEveryShortLivedRootAndStaysDismissed) {
    Rig rig;
    const std::string thirty = rig.root(".claude", "{}");
    const std::string ninety = rig.root(".claude-work", R"({"cleanupPeriodDays": 90})");
    const std::string managed = rig.root(".claude-org", R"({"cleanupPeriodDays": 7})");
    QFile remote(QString::fromStdString(managed + "/remote-settings.json"));
    ASSERT_TRUE(remote.open(QIODevice::WriteOnly));
    remote.write(R"({"cleanupPeriodDays": 7})");
    remote.close();
    rig.make({thirty, ninety, managed});
    Preferences prefs(rig.dir.filePath("s.ini"), false);
    QWidget host;
    int optionsOpened = 0;
    auto* note = new RetentionNote(*rig.service, prefs,
                                   {[&] { ++optionsOpened; }, [&](const QString& m, ToastKind) { rig.toasts.push_back(m); }},
                                   &host);
    host.resize(800, 80);
    host.show();
    EXPECT_EQ(note->title(), "Claude Code deletes sessions after 30 days");
    note->keep();
    EXPECT_EQ(rig.toasts.back(), "Claude Code now keeps your sessions for 1 year");
    EXPECT_EQ(rig.service->statuses()[0].days, 365);
    EXPECT_EQ(rig.service->statuses()[1].days, 365);
    EXPECT_EQ(rig.service->statuses()[2].days, 7) << "the organisation's value is left alone";
    EXPECT_TRUE(note->isHidden());

    // Short-lived again, then dismissed: hidden for good, and the choice is stored.
    rig.service->set(30, {ninety});
    EXPECT_FALSE(note->isHidden());
    auto* close = note->findChild<QAbstractButton*>("dismiss");
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_TRUE(note->isHidden());
    EXPECT_TRUE(Preferences(rig.dir.filePath("s.ini"), false).retentionNoteDismissed());
}

// The rows for a root under a year, one of two years, a file that isn't plain JSON and an
// organisation's value, and the dashboard's note, light and dark.
TEST(SettingsScreenshots, KeepHistoryRowsAndTheDashboardNote) {
    Rig rig;
    const auto [ninety, twoYears, broken, managed] = rig.fourKinds();
    Preferences prefs(rig.dir.filePath("s.ini"), false);
    QWidget host;
    new RetentionNote(*rig.service, prefs, {[] {}, [](const QString&, ToastKind) {}}, &host);
    host.resize(800, 80);
    host.show();
    const int fitted = rig.section->layout()->totalHeightForWidth(640);
    rig.section->resize(640, fitted > 0 ? fitted : rig.section->sizeHint().height());
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        applyAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        const QString tag = a == Appearance::dark ? "dark" : "light";
        const auto detail = a == Appearance::light ? corvane::testing::ShotDetail::full : corvane::testing::ShotDetail::thumbnail;
        EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(rig.section.get()), "settings",
                                                      "keep-history-" + tag, detail));
        EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(&host), "settings",
                                                      "retention-note-" + tag, detail));
    }
}

}  // namespace retention_section_tests

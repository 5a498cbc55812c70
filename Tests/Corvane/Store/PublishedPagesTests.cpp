// The record of published pages: its file, the search and grouping, the known accounts, entries added
// and removed by hand, what sessions publish, and the one rule for page links.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "Corvane/Store/PublishedPages.h"
#include "Support/AppFakes.h"

using namespace corvane;
using namespace corvane::testing;
using Entry = PublishedPages::Entry;

namespace {

std::string fixture() { return std::string(TOVARIN_FIXTURES) + "/published-pages/published-pages.json"; }

PublishedPages::Store fixtureStore() {
    QFile f(QString::fromStdString(fixture()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return PublishedPages::decode(f.readAll().toStdString());
}

QStringList titles(const std::vector<PublishedPages::Group>& groups) {
    QStringList out;
    for (const auto& g : groups) {
        QStringList pages;
        for (const auto& e : g.pages) pages << QString::fromStdString(e.title.value_or("-"));
        out << QString::fromStdString(g.account.value_or("none")).left(12) + ":" + pages.join(",");
    }
    return out;
}

Entry page(const std::string& url, std::optional<double> lastAt, std::optional<std::string> uuid = std::nullopt) {
    Entry e;
    e.url = url;
    e.title = url.substr(url.size() - 2);
    e.lastAt = lastAt;
    e.accountUUID = uuid;
    return e;
}

}  // namespace

TEST(PublishedPagesStore, ReadsItsFileAndWritesTheSameRecordBack) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("sub/published-pages.json").toStdString();
    PublishedPages written(file);
    written.setStore(fixtureStore());
    ASSERT_TRUE(written.save());
    PublishedPages read(file);
    EXPECT_EQ(read.store(), fixtureStore());
    EXPECT_EQ(read.store().pages.size(), 6u);
    const Entry& deck = read.store().pages.at("https://claude.ai/public/artifacts/dd44");
    EXPECT_TRUE(deck.isManual());
    EXPECT_EQ(deck.note, "from Ana");
    EXPECT_FALSE(read.store().pages.at("https://claude.ai/public/artifacts/cc33").firstAt);

    // A file that is not JSON, or not there, is an empty record, never a failure.
    QFile bad(dir.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"pages\": [1, 2");
    bad.close();
    PublishedPages fromBad(dir.filePath("bad.json").toStdString());
    EXPECT_TRUE(fromBad.store().pages.empty());
    EXPECT_TRUE(PublishedPages(dir.filePath("none.json").toStdString()).store().pages.empty());
    // The damaged file is kept aside, so the next save does not destroy what it held.
    ASSERT_TRUE(fromBad.add(PublishedPages::manualEntry("https://claude.ai/artifacts/x", "", std::nullopt, "", "", 1)));
    QFile aside(dir.filePath("bad.json.damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{\"pages\": [1, 2"));
    EXPECT_EQ(PublishedPages(dir.filePath("bad.json").toStdString()).store().pages.size(), 1u);
}

TEST(PublishedPagesStore, GroupsByAccountNewestFirstWithStableTies) {
    PublishedPages pages;
    PublishedPages::Store s;
    for (const Entry& e : {page("https://claude.ai/artifacts/b2", 10, "u1"), page("https://claude.ai/artifacts/a1", 10, "u1"),
                           page("https://claude.ai/artifacts/c3", std::nullopt, "u1"), page("https://claude.ai/artifacts/d4", 30, "u2"),
                           page("https://claude.ai/artifacts/e5", 20)})
        s.pages[e.url] = e;
    Entry mailed = page("https://claude.ai/artifacts/f6", 25);
    mailed.accountEmail = "Ana@Example.com";
    s.pages[mailed.url] = mailed;
    pages.setStore(s);
    // Equal times: by link, so a1 before b2, whatever order they were added in; no time: last.
    EXPECT_EQ(titles(pages.groups("")), (QStringList{"u2:d4", "email:ana@ex:f6", "none:e5", "u1:a1,b2,c3"}));
    EXPECT_EQ(titles(pages.groups(" \t ")), titles(pages.groups("")));
    EXPECT_TRUE(pages.groups("nothing like it").empty());
}

TEST(PublishedPagesStore, SearchLooksAtTitlesSessionsAccountsAndNotesNotLinks) {
    PublishedPages pages;
    pages.setStore(fixtureStore());
    struct Case {
        const char* query;
        int found;
    };
    for (const Case& c : {Case{"sales", 1}, Case{"  SALES\t", 1}, Case{"plan the", 1}, Case{"dev@EXAMPLE", 2}, Case{"ana@example.com", 1},
                          Case{"from ana", 1}, Case{"artifacts", 0}, Case{"aa11", 0}}) {
        size_t n = 0;
        for (const auto& g : pages.groups(c.query)) n += g.pages.size();
        EXPECT_EQ(int(n), c.found) << c.query;
    }
    // A line break is not trimmed: it is part of what is searched for.
    EXPECT_TRUE(pages.groups("sales\n").empty());
}

TEST(PublishedPagesStore, KnownAccountsManualEntriesAndRemoval) {
    QTemporaryDir dir;
    PublishedPages pages(dir.filePath("p.json").toStdString());
    pages.setStore(fixtureStore());
    const auto known = pages.knownAccounts();
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known[0].second, "Boss@example.com");  // plain string order: capitals first

    const Entry e = PublishedPages::manualEntry("https://claude.ai/artifacts/x", "  ", std::nullopt, " a@b.c ", " why \n", 100);
    EXPECT_FALSE(e.title);
    EXPECT_EQ(e.note, "why");
    EXPECT_EQ(e.accountEmail, "a@b.c");
    EXPECT_FALSE(e.accountConfirmed);
    EXPECT_TRUE(e.isManual());
    EXPECT_EQ(e.firstAt, 100);
    const Entry withAccount = PublishedPages::manualEntry("https://claude.ai/artifacts/y", "T", std::string("u1"), "a@b.c", "", 100);
    EXPECT_TRUE(withAccount.accountConfirmed);
    EXPECT_FALSE(withAccount.accountEmail);

    QSignalSpy changed(&pages, &PublishedPages::changed);
    // A page found in a session stays; a hand-added one goes, and the file follows.
    EXPECT_FALSE(pages.remove("https://claude.ai/public/artifacts/aa11"));
    EXPECT_FALSE(pages.remove("https://claude.ai/public/artifacts/none"));
    EXPECT_EQ(changed.count(), 0);
    bool saved = false;
    auto removed = pages.remove("https://claude.ai/public/artifacts/ee55", &saved);
    ASSERT_TRUE(removed);
    EXPECT_TRUE(saved);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(PublishedPages(dir.filePath("p.json").toStdString()).store().pages.count(removed->url), 0u);
}

TEST(PublishedPagesStore, AFailedSaveIsReported) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The record's folder is a plain file: nothing can be written under it.
    PublishedPages pages(dir.filePath("file/published-pages.json").toStdString());
    EXPECT_FALSE(pages.add(PublishedPages::manualEntry("https://claude.ai/artifacts/x", "", std::nullopt, "", "", 1)));
    EXPECT_TRUE(PublishedPages().save());
}

TEST(PublishedPagesStore, SessionsPagesAreRecordedWithTheirAccountsAndOnlySiteLinks) {
    PublishedPages pages;
    ludrel::AgentAccount primary;
    primary.agent = ludrel::AgentID::claude;
    primary.root = "/home/u/.claude";
    primary.isPrimary = true;
    primary.email = "dev@example.com";
    primary.accountUUID = "u-primary";
    auto s = makeSession(ludrel::AgentID::claude, "s1", 1000);
    ludrel::PublishedPage confirmed{"https://www.claude.ai/public/artifacts/one?x=1", "One", std::nullopt, 900, 950, "u-other", true,
                                    "chart", std::nullopt};
    ludrel::PublishedPage unknown{"https://claude.ai/public/artifacts/two", "Two", std::nullopt, 900, 960, std::nullopt, false,
                                  std::nullopt, "Slides"};
    ludrel::PublishedPage elsewhere{"javascript:alert(1)//claude.ai/artifact", "Bad", std::nullopt, 900, 970, std::nullopt, false,
                                    std::nullopt, std::nullopt};
    s.published = std::vector<ludrel::PublishedPage>{confirmed, unknown, elsewhere};
    pages.note({s}, {primary});
    const auto& rec = pages.store().pages;
    ASSERT_EQ(rec.size(), 2u);
    const Entry& one = rec.at("https://claude.ai/public/artifacts/one");
    EXPECT_EQ(one.accountUUID, "u-other");
    EXPECT_TRUE(one.accountConfirmed);
    EXPECT_EQ(one.sessionID, s.id());
    EXPECT_EQ(one.sessionTitle, s.title);
    const Entry& two = rec.at("https://claude.ai/public/artifacts/two");
    EXPECT_EQ(two.accountUUID, "u-primary");
    EXPECT_TRUE(two.accountFromFolder);
    EXPECT_FALSE(two.accountConfirmed);
    EXPECT_EQ(pages.store().emails.at("u-primary"), "dev@example.com");

    // A hand-added link of the same page is the user's: a session never overwrites it.
    PublishedPages::Store withManual = pages.store();
    withManual.pages.at("https://claude.ai/public/artifacts/two").manual = true;
    withManual.pages.at("https://claude.ai/public/artifacts/two").note = "mine";
    pages.setStore(withManual);
    pages.note({s}, {primary});
    EXPECT_EQ(pages.store().pages.at("https://claude.ai/public/artifacts/two").note, "mine");
}

TEST(PublishedPagesStore, OnlySecurePageLinksOfTheSiteAreNormalised) {
    struct Case {
        const char* text;
        const char* expected;  // nullptr: refused
    };
    for (const Case& c : {
             Case{"https://claude.ai/public/artifacts/abc", "https://claude.ai/public/artifacts/abc"},
             Case{"  http://WWW.Claude.AI/public/Artifacts/AbC?x=1#top \n", "https://claude.ai/public/Artifacts/AbC"},
             Case{"claude.ai/artifact/x", "https://claude.ai/artifact/x"},
             Case{"https://claude.ai:8443/artifacts/x", "https://claude.ai/artifacts/x"},
             Case{"https://user:pw@claude.ai/artifacts/x", "https://claude.ai/artifacts/x"},
             Case{"https://claude.ai/chat/abc", nullptr},
             Case{"https://evil.example/claude.ai/artifacts/x", nullptr},
             Case{"https://claude.ai.evil.example/artifacts/x", nullptr},
             Case{"javascript:alert(1)", nullptr},
             Case{"file:///etc/passwd?claude.ai/artifact", nullptr},
             Case{"", nullptr},
         }) {
        const auto got = PublishedPages::normalizedLink(c.text);
        if (c.expected) EXPECT_EQ(got.value_or("<none>"), c.expected) << c.text;
        else EXPECT_FALSE(got) << c.text << " gave " << got.value_or("");
    }
}

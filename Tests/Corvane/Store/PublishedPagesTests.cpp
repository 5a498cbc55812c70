// The record of published pages: its file, the search and grouping, the known accounts, entries added
// and removed by hand, what sessions publish, and the one rule for page links.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "Corvane/Store/PublishedPages.h"
#include "Support/AppFakes.h"

namespace published_pages_tests {

using namespace corvane;
using namespace corvane::testing;
using Entry = PublishedPages::Entry;

namespace {

// TOVARIN_FIXTURES has to be defined by the build as text a std::string can be made from.
std::string fixture() { return std::string(TOVARIN_FIXTURES) + "/published-pages/published-pages.json"; }

// EXPECT_TRUE is used here because ASSERT_TRUE returns without a value and so doesn't compile in a
// function that returns one. If the fixture is missing, the failure is recorded and decode then
// gets an empty text, so the checks in the calling test fail as well.
PublishedPages::Store fixtureStore() {
    QFile f(QString::fromStdString(fixture()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return PublishedPages::decode(f.readAll().toStdString());
}

// Each group becomes one string, "account:title,title", so a single comparison checks the order of
// the groups and of the pages inside them. The account is cut to 12 characters: an entry known
// only by its address shows as "email:ana@ex". A page without a title shows as "-", a group
// without an account as "none".
QStringList titles(const std::vector<PublishedPages::Group>& groups) {
    QStringList out;
    for (const auto& g : groups) {
        QStringList pages;
        for (const auto& e : g.pages) pages << QString::fromStdString(e.title.value_or("-"));
        out << QString::fromStdString(g.account.value_or("none")).left(12) + ":" + pages.join(",");
    }
    return out;
}

// The title is the last two characters of the link, so a link ending in "/b2" is shown as "b2" by
// titles(). The link must have at least two characters, since otherwise the subtraction wraps
// round and substr throws.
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
    // The folder "sub" does not exist yet, so saveNow has to create it before it can write.
    const std::string file = dir.filePath("sub/published-pages.json").toStdString();
    PublishedPages written(file);
    written.setStore(fixtureStore());
    ASSERT_TRUE(written.saveNow());
    // A second object on the same path has nothing in memory from the first, so what it holds can
    // only have come from the file.
    PublishedPages read(file);
    EXPECT_EQ(read.store(), fixtureStore());
    EXPECT_EQ(read.store().pages.size(), 6u);
    const Entry& deck = read.store().pages.at("https://claude.ai/public/artifacts/dd44");
    EXPECT_TRUE(deck.isManual());
    EXPECT_EQ(deck.note, "from Ana");
    // A time the fixture leaves out must come back as absent, not as 0, which would be a real
    // point in time.
    EXPECT_FALSE(read.store().pages.at("https://claude.ai/public/artifacts/cc33").firstAt);

    // A file that is not JSON, or not there, is an empty record, never a failure.
    QFile bad(dir.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The text breaks off inside an array, as a half-written file would.
    bad.write("{\"pages\": [1, 2");
    bad.close();
    PublishedPages fromBad(dir.filePath("bad.json").toStdString());
    EXPECT_TRUE(fromBad.store().pages.empty());
    EXPECT_TRUE(PublishedPages(dir.filePath("none.json").toStdString()).store().pages.empty());
    // The damaged file is kept aside, so the next save does not destroy what it held.
    bool saved = false;
    // No scheduler was passed, so the save and its callback finish before add returns. The check
    // of `saved` just below depends on that.
    fromBad.add(PublishedPages::manualEntry("https://claude.ai/artifacts/x", "", std::nullopt, "", "", 1),
                [&](bool written) { saved = written; });
    ASSERT_TRUE(saved);
    QFile aside(dir.filePath("bad.json.damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{\"pages\": [1, 2"));
    // Only the entry just added is in the new file. Nothing of the damaged text is carried into
    // it.
    EXPECT_EQ(PublishedPages(dir.filePath("bad.json").toStdString()).store().pages.size(), 1u);
}

// Groups are ordered by their newest page: u2 has 30, the mailed page 25, the page without an
// account 20, and u1 only 10. An account therefore moves up as soon as one of its pages gets a
// later time, however old its other pages are.
TEST(PublishedPagesStore, GroupsByAccountNewestFirstWithStableTies) {
    PublishedPages pages;
    PublishedPages::Store s;
    for (const Entry& e : {page("https://claude.ai/artifacts/b2", 10, "u1"), page("https://claude.ai/artifacts/a1", 10, "u1"),
                           page("https://claude.ai/artifacts/c3", std::nullopt, "u1"), page("https://claude.ai/artifacts/d4", 30, "u2"),
                           page("https://claude.ai/artifacts/e5", 20)})
        s.pages[e.url] = e;
    // This page has an address but no account id. It gets a group of its own, keyed by "email:"
    // and the address in lower case, and does not fall in with the pages that have no account.
    Entry mailed = page("https://claude.ai/artifacts/f6", 25);
    mailed.accountEmail = "Ana@Example.com";
    s.pages[mailed.url] = mailed;
    pages.setStore(s);
    // Equal times: by link, so a1 before b2, whatever order they were added in; no time: last.
    EXPECT_EQ(titles(pages.groups("")), (QStringList{"u2:d4", "email:ana@ex:f6", "none:e5", "u1:a1,b2,c3"}));
    // A query of blanks only is trimmed to nothing and so shows everything, just as the empty
    // query does.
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
    // Blanks and tabs at the ends are trimmed and case is ignored, so "  SALES\t" finds the same
    // single page as "sales". The two zeros are words that occur in the fixture's links:
    // "artifacts" would match several pages if links were searched, and "aa11" is the end of one.
    for (const Case& c : {Case{"sales", 1}, Case{"  SALES\t", 1}, Case{"plan the", 1}, Case{"dev@EXAMPLE", 2}, Case{"ana@example.com", 1},
                          Case{"from ana", 1}, Case{"artifacts", 0}, Case{"aa11", 0}}) {
        size_t n = 0;
        // Hits can be spread over several accounts, so the pages of all groups are added up. The
        // number of groups alone would say too little.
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
    // Each known account is a pair whose second part is the text shown, and the list is sorted by
    // it. Byte order puts "B" (66) before any lower-case letter (97 and up).
    const auto known = pages.knownAccounts();
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known[0].second, "Boss@example.com");  // plain string order: capitals first

    // The blank title becomes no title at all, while the address and the note are trimmed at both
    // ends; for the note that includes the line break. An address typed by hand names an account
    // but does not confirm it.
    const Entry e = PublishedPages::manualEntry("https://claude.ai/artifacts/x", "  ", std::nullopt, " a@b.c ", " why \n", 100);
    EXPECT_FALSE(e.title);
    EXPECT_EQ(e.note, "why");
    EXPECT_EQ(e.accountEmail, "a@b.c");
    EXPECT_FALSE(e.accountConfirmed);
    EXPECT_TRUE(e.isManual());
    EXPECT_EQ(e.firstAt, 100);
    // When an account id is given it decides: the entry counts as confirmed and the typed address
    // is dropped, so one entry never carries two answers to whose page it is.
    const Entry withAccount = PublishedPages::manualEntry("https://claude.ai/artifacts/y", "T", std::string("u1"), "a@b.c", "", 100);
    EXPECT_TRUE(withAccount.accountConfirmed);
    EXPECT_FALSE(withAccount.accountEmail);

    // The spy is attached after setStore, so the counts below cover the removals alone.
    QSignalSpy changed(&pages, &PublishedPages::changed);
    // A page found in a session stays; a hand-added one goes, and the file follows.
    EXPECT_FALSE(pages.remove("https://claude.ai/public/artifacts/aa11"));
    EXPECT_FALSE(pages.remove("https://claude.ai/public/artifacts/none"));
    // A refused removal, whether the page came from a session or is unknown, must not announce a
    // change, or views would rebuild for nothing.
    EXPECT_EQ(changed.count(), 0);
    bool saved = false;
    // remove hands back the entry it took out, and its link is used below to look in the file. An
    // empty result means that nothing was removed.
    auto removed = pages.remove("https://claude.ai/public/artifacts/ee55", [&](bool written) { saved = written; });
    ASSERT_TRUE(removed);
    EXPECT_TRUE(saved);
    EXPECT_EQ(changed.count(), 1);
    // The file is read through a fresh object, since the object in memory would show the removal
    // even if the save had written nothing.
    EXPECT_EQ(PublishedPages(dir.filePath("p.json").toStdString()).store().pages.count(removed->url), 0u);
}

TEST(PublishedPagesStore, AFailedSaveIsReported) {
    QTemporaryDir dir;
    // Opening for writing creates the file, which is all that is needed. A plain file in place of
    // a folder stops the save whatever rights the user running the tests has.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The record's folder is a plain file: nothing can be written under it.
    PublishedPages pages(dir.filePath("file/published-pages.json").toStdString());
    // The optional keeps three outcomes apart: empty means the callback never ran, false that it
    // reported a failure, true that it reported success. A plain bool starting at false would pass
    // even if nothing were reported.
    std::optional<bool> saved;
    pages.add(PublishedPages::manualEntry("https://claude.ai/artifacts/x", "", std::nullopt, "", "", 1),
              [&](bool written) { saved = written; });
    EXPECT_EQ(saved, false);
    EXPECT_EQ(pages.store().pages.size(), 1u) << "the change stays in memory for the next save";
    // A record made without a path has no file to write, and saving it counts as success, not as a
    // failure.
    EXPECT_TRUE(PublishedPages().saveNow());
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
    // These structs are filled by position, so a field added or moved in ludrel::PublishedPage
    // shifts the values here. The sixth is the account id and the seventh says whether it is
    // confirmed.
    ludrel::PublishedPage confirmed{"https://www.claude.ai/public/artifacts/one?x=1", "One", std::nullopt, 900, 950, "u-other", true,
                                    "chart", std::nullopt};
    ludrel::PublishedPage unknown{"https://claude.ai/public/artifacts/two", "Two", std::nullopt, 900, 960, std::nullopt, false,
                                  std::nullopt, "Slides"};
    // The site's name and a page path do appear in this text, but only behind another scheme, so a
    // plain search for them would let it through.
    ludrel::PublishedPage elsewhere{"javascript:alert(1)//claude.ai/artifact", "Bad", std::nullopt, 900, 970, std::nullopt, false,
                                    std::nullopt, std::nullopt};
    s.published = std::vector<ludrel::PublishedPage>{confirmed, unknown, elsewhere};
    // The session brings three pages and the account list one primary account. note turns each
    // link into its normal form first, and that form becomes the key in the record.
    pages.note({s}, {primary});
    const auto& rec = pages.store().pages;
    ASSERT_EQ(rec.size(), 2u);
    const Entry& one = rec.at("https://claude.ai/public/artifacts/one");
    EXPECT_EQ(one.accountUUID, "u-other");
    EXPECT_TRUE(one.accountConfirmed);
    EXPECT_EQ(one.sessionID, s.id());
    EXPECT_EQ(one.sessionTitle, s.title);
    // The page names no account itself, so it is put down to the account whose folder the session
    // belongs to. That is an inference, hence accountFromFolder is set and accountConfirmed is
    // not.
    const Entry& two = rec.at("https://claude.ai/public/artifacts/two");
    EXPECT_EQ(two.accountUUID, "u-primary");
    EXPECT_TRUE(two.accountFromFolder);
    EXPECT_FALSE(two.accountConfirmed);
    EXPECT_EQ(pages.store().emails.at("u-primary"), "dev@example.com");

    // A hand-added link of the same page is the user's: a session never overwrites it.
    PublishedPages::Store withManual = pages.store();
    // The changes are made on a copy of the record and take effect only with setStore.
    withManual.pages.at("https://claude.ai/public/artifacts/two").manual = true;
    withManual.pages.at("https://claude.ai/public/artifacts/two").note = "mine";
    pages.setStore(withManual);
    pages.note({s}, {primary});
    // The same session is noted a second time. Without the manual mark its values would be taken
    // over again. The record is asked for afresh here because setStore has replaced its contents
    // since `rec` was taken.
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

// Hands back background work and posted results for the test to run in the order it picks.
struct HandScheduler final : Scheduler {
    // Functions gather here in the order they were handed over and run only when the test calls
    // them, so work[0] is the first save and work[1] the second.
    std::vector<std::function<void()>> work, posted;
    double now() const override { return 0; }
    double uptime() const override { return 0; }
    // The callback is dropped, so a timer never fires under this scheduler. It suits only tests
    // that wait for none.
    TimerHandle after(double, std::function<void()>) override { return std::make_shared<TimerToken>(); }
    void post(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
    void background(std::function<void()> fn) override { work.push_back(std::move(fn)); }
    bool appActive() const override { return true; }
    // The list is moved out before anything runs, so a function that posts another does not
    // disturb the loop; the new one waits for the next call. The clear is needed because a
    // moved-from vector may hold anything.
    void runPosted() {
        auto fns = std::move(posted);
        posted.clear();
        for (auto& fn : fns) fn();
    }
};

TEST(PublishedPagesStore, SavesAreWrittenOffTheCallingThreadInOrderAndReportBack) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("p.json").toStdString();
    // The scheduler is declared outside the inner block so that it outlives the record, whose last
    // save is still waiting in it when the block ends.
    HandScheduler hand;
    std::vector<std::string> results;
    {
        PublishedPages pages(file, &hand);
        pages.add(PublishedPages::manualEntry("https://claude.ai/artifacts/a", "A", std::nullopt, "", "", 1),
                  [&](bool ok) { results.push_back(std::string("a ") + (ok ? "saved" : "failed")); });
        pages.add(PublishedPages::manualEntry("https://claude.ai/artifacts/b", "B", std::nullopt, "", "", 2),
                  [&](bool ok) { results.push_back(std::string("b ") + (ok ? "saved" : "failed")); });
        EXPECT_EQ(pages.store().pages.size(), 2u) << "the record changes at once";
        EXPECT_FALSE(QFile::exists(dir.filePath("p.json"))) << "nothing is written on the calling thread";
        // This must stop the test on failure, because the next lines index into the list.
        ASSERT_EQ(hand.work.size(), 2u);
        // The newer save runs first; the older one, overtaken, must not put back a record without B.
        hand.work[1]();
        // The overtaken save still reports success further down: the newer file already holds A,
        // so the change it stood for is on disk.
        hand.work[0]();
        EXPECT_EQ(PublishedPages(file).store().pages.size(), 2u);
        EXPECT_TRUE(results.empty()) << "results come back through the main thread";
        hand.runPosted();
        // Results arrive in the order in which the saves ended, not in which they were asked for,
        // so b comes before a.
        EXPECT_EQ(results, (std::vector<std::string>{"b saved", "a saved"}));

        // A record gone before its save reports back hears nothing (and nothing crashes).
        pages.remove("https://claude.ai/artifacts/a", [&](bool) { results.push_back("late"); });
    }
    // The record is destroyed by now, so the waiting save must own all that it writes: the path
    // and its copy of the pages.
    hand.work.back()();
    hand.runPosted();
    EXPECT_EQ(results.size(), 2u);
    // One entry is left because A was removed and B was kept.
    EXPECT_EQ(PublishedPages(file).store().pages.size(), 1u) << "the write itself still happened";
}

}  // namespace published_pages_tests

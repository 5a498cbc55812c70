// The published-pages screen over the real root state and record: the account blocks and their texts,
// the search field's threshold, the empty states, the page rows' symbols, badges, menus and actions
// (only site links ever open; a removed hand-added link comes back with Undo), and the add-link form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/PublishedPagesState.h"
#include "Corvane/Store/SessionActions.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/PublishedPageIcon.h"
#include "Corvane/Views/Agent/AddLinkCard.h"
#include "Corvane/Views/Agent/PublishedPagesPage.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Support/AppFakes.h"

namespace published_pages_page_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using Entry = PublishedPages::Entry;

namespace {

// Reads and decodes the file afresh on each call, so a caller may change its copy freely. A file
// that won't open fails the test but does not stop it, since an ASSERT cannot be used in a
// function that returns a value; decode then gets empty text.
PublishedPages::Store fixtureStore() {
    QFile f(QStringLiteral(TOVARIN_FIXTURES) + "/published-pages/published-pages.json");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return PublishedPages::decode(f.readAll().toStdString());
}

// The session actions' clipboard, recorded; restored when the test ends.
struct DesktopRecorder {
    // Copied while the members are initialised, before the constructor's body replaces the two
    // functions, so it holds what was there before.
    SessionActions::Desktop saved = SessionActions::desktop();
    QString clipboard;
    DesktopRecorder() {
        auto& d = SessionActions::desktop();
        // Both functions capture this object, so they must not stay in the shared desktop after it
        // is gone; the destructor puts the saved ones back.
        d.setClipboard = [this](const QString& t) { clipboard = t; };
        d.clipboardText = [this] { return clipboard; };
    }
    ~DesktopRecorder() { SessionActions::desktop() = saved; }
};

class PagesTest : public ::testing::Test {
protected:
    PagesTest() {
        // The reader is added before make(), and the record is filled with the six fixture pages
        // last. Each test then builds its own state and page on top.
        rig.addReader(AgentID::claude);
        rig.make();
        rig.pages.setStore(fixtureStore());
    }
    ModelRig rig;
    // Declared after the rig, so it is destroyed first and the desktop functions are restored
    // while the rig still exists.
    DesktopRecorder desk;
};

// Gives the first row with exactly this title, or null when there is none.
PageRow* rowTitled(PublishedPagesPage& page, const QString& title) {
    for (PageRow* r : page.rows())
        if (r->title() == title) return r;
    return nullptr;
}

}  // namespace

TEST(PublishedPageIcon, KindsWinThenWholeIconWordsElseGlobe) {
    using PublishedPageIcon::symbol;
    auto s = [](std::optional<std::string> icon, std::optional<std::string> kind) { return std::string(symbol(icon, kind)); };
    // The table sizes are pinned, so an entry added to or dropped from either table must be
    // matched here.
    EXPECT_EQ(PublishedPageIcon::kinds().size(), 7u);
    EXPECT_EQ(PublishedPageIcon::words().size(), 132u);
    EXPECT_EQ(s(std::nullopt, "Slides"), "rectangle.on.rectangle.angled");
    EXPECT_EQ(s(" Chart ", "report"), "chart.bar.xaxis");
    // The icon text has to match as a whole: a known word inside a longer phrase does not count.
    EXPECT_EQ(s("bar chart", std::nullopt), "globe");
    // The two tables are separate: "docs" is a book as an icon word but a text document as a kind.
    EXPECT_EQ(s("docs", std::nullopt), "book");
    EXPECT_EQ(s(std::nullopt, "docs"), "doc.text");
    // With both given the kind decides, so "map" is ignored here. The same "dashboard" given as an
    // icon word, below, has a different symbol.
    EXPECT_EQ(s("map", "dashboard"), "chart.bar.xaxis");
    EXPECT_EQ(s("dashboard", std::nullopt), "gauge.with.needle");
    // Case, tabs and spaces around the word are ignored, but a newline is not stripped, so
    // "chart\n" below falls through to the globe.
    EXPECT_EQ(s("\tTravel ", std::nullopt), "airplane");
    EXPECT_EQ(s("chart\n", std::nullopt), "globe");
    EXPECT_EQ(s(std::nullopt, std::nullopt), "globe");
    Entry manual;
    manual.manual = true;
    // A hand-added page falls back to the bookmark instead of the globe, and a known kind still
    // wins over that.
    EXPECT_EQ(PageRow::symbolOf(manual), "bookmark");
    manual.kind = "slides";
    EXPECT_EQ(PageRow::symbolOf(manual), "rectangle.on.rectangle.angled");
    EXPECT_EQ(PageRow::symbolOf(Entry{}), "globe");
}

TEST_F(PagesTest, BlocksNamesHintsAndDots) {
    // Declared before the page built on it, so it outlives the page.
    PublishedPagesState state(rig.model->feed(), rig.model->dashboards().of(AgentID::claude), rig.model->appContext(),
                              AgentID::claude);
    PublishedPagesPage page(state);
    // A block is named by its account's e-mail when there is one, otherwise by the last six
    // characters of the account's UUID. Pages with no account at all share the last block.
    EXPECT_EQ(page.blockNames(), (QStringList{"Ana@Example.com", "dev@example.com", "An account not signed in here (…6789ab)",
                                              "Account not known"}));
    const auto& blocks = state.snapshot().blocks;
    EXPECT_EQ(blocks[0].hint, "Sign in to claude.ai as Ana@Example.com to open these.");
    EXPECT_EQ(blocks[2].hint, "No account recorded for these; try the accounts you use.");
    EXPECT_EQ(blocks[2].openSiteHelp, "Opens claude.ai in your browser");
    EXPECT_FALSE(blocks[1].dot);  // no tracked Claude Code account has that UUID
    // A tracked account's UUID colours the dot; a UUID shorter than six characters shows whole.
    PublishedPages::Group g{std::string("abc"), {Entry{}}};
    g.pages[0].accountUUID = "abc";
    // Calls the grouping step directly with a made-up colour lookup. It answers red only for "abc"
    // and blue for anything else, so red shows that the lookup was given the right id.
    const auto made = PublishedPagesState::blocks({g}, {}, [](const std::string& id) { return std::optional<QColor>(id == "abc" ? Qt::red : Qt::blue); });
    EXPECT_EQ(made[0].name, "An account not signed in here (…abc)");
    EXPECT_EQ(made[0].dot, QColor(Qt::red));
    EXPECT_TRUE(page.subtitle().startsWith("6 pages: what Claude Code sessions published"));
    EXPECT_TRUE(page.searchField()->isHidden());  // six pages: no field
}

TEST_F(PagesTest, SearchFieldSubtitleAndEmptyStates) {
    PublishedPagesState state(rig.model->feed(), rig.model->dashboards().of(AgentID::claude), rig.model->appContext(),
                              AgentID::claude);
    PublishedPagesPage page(state);
    // Connected before the record changes: the checks below read the page straight after each
    // setStore or setText, without refreshing it by hand.
    QObject::connect(&state, &PublishedPagesState::changed, &page, &PublishedPagesPage::refresh);
    // A copy, edited and then set back whole, so that the change goes through setStore.
    PublishedPages::Store s = rig.pages.store();
    Entry extra;
    extra.url = "https://claude.ai/artifacts/seventh";
    s.pages[extra.url] = extra;
    rig.pages.setStore(s);
    // The seventh page crosses the threshold; with the fixture's six the field is hidden.
    EXPECT_FALSE(page.searchField()->isHidden());
    page.searchField()->setText("no such page");
    EXPECT_EQ(page.emptyTitle(), "No page matches “no such page”");
    // The subtitle counts the pages in the record, not the matches: it still says seven although
    // the search finds none.
    EXPECT_TRUE(page.subtitle().startsWith("7 pages"));
    // Blank text filters nothing, so the rows are back and there is no empty title. Once the
    // record is emptied, though, the same three spaces still count as a search and are quoted as
    // typed.
    page.searchField()->setText("   ");
    EXPECT_EQ(page.emptyTitle(), "");
    rig.pages.setStore({});
    EXPECT_EQ(page.emptyTitle(), "No page matches “   ”");
    page.searchField()->setText("");
    EXPECT_EQ(page.emptyTitle(), "Nothing published yet");
    Entry one;
    one.url = "https://claude.ai/artifacts/1";
    // A record of one page, to check the singular wording.
    rig.pages.setStore({{{one.url, one}}, {}});
    EXPECT_TRUE(page.subtitle().startsWith("1 page:"));
}

TEST_F(PagesTest, RowsBadgesMenusAndSessionLinks) {
    // The session that published the sales page. It has to be in the feed, and the clock drained,
    // before the state is built for that row's session link to work.
    rig.model->feed().publish(AgentID::claude, {makeSession(AgentID::claude, "s1", rig.clock.wall)});
    rig.clock.drain();
    PublishedPagesState state(rig.model->feed(), rig.model->dashboards().of(AgentID::claude), rig.model->appContext(),
                              AgentID::claude);
    PublishedPagesPage page(state);
    EXPECT_EQ(rowTitled(page, "Untitled page") != nullptr, true);
    PageRow* sales = rowTitled(page, "Sales dashboard");
    PageRow* trip = rowTitled(page, "Trip plan");
    PageRow* notes = rowTitled(page, "Team notes");
    PageRow* deck = rowTitled(page, "Shared deck");
    // Stops the test here if a row is missing, because the pointers are dereferenced from now on.
    ASSERT_TRUE(sales && trip && notes && deck);
    // Three kinds of row: a session that is in the feed adds Show Session, one that is not leaves
    // the link shown but disabled, and a hand-added page has no session link but can be removed.
    EXPECT_EQ(sales->menuTitles(), (QStringList{"Open in Browser", "Copy Link", "Show Session"}));
    EXPECT_EQ(notes->menuTitles(), (QStringList{"Open in Browser", "Copy Link"}));
    EXPECT_EQ(deck->menuTitles(), (QStringList{"Open in Browser", "Copy Link", "—", "Remove from List"}));
    ASSERT_TRUE(sales->sessionLink() && notes->sessionLink());
    EXPECT_TRUE(sales->sessionLink()->isEnabled());
    EXPECT_FALSE(notes->sessionLink()->isEnabled());
    EXPECT_EQ(deck->sessionLink(), nullptr);
    // The question mark: unconfirmed with an account; the folder's wording when taken from the folder.
    // Both name the agent the screen is of, as its row names it.
    const auto question = [](const char* url, const QString& agent) {
        // The decoded store is a temporary that lives only until this statement ends, so the
        // answer must not refer to the entry. A URL missing from the fixture throws.
        return PageRow::accountQuestion(fixtureStore().pages.at(url), agent);
    };
    EXPECT_FALSE(question("https://claude.ai/public/artifacts/aa11", "Claude Code"));
    EXPECT_EQ(question("https://claude.ai/public/artifacts/bb22", "Claude Code"),
              "Claude Code didn't record the account for this page: this is the account signed in to its session's folder "
              "when Tovarin found it.");
    EXPECT_EQ(question("https://claude.ai/public/artifacts/cc33", "Claude Code"),
              "Likely account: the one its session used just before publishing. Claude Code didn't confirm it afterwards.");
    EXPECT_TRUE(question("https://claude.ai/public/artifacts/bb22", "Other Agent")->startsWith("Other Agent didn't record"));
    EXPECT_TRUE(question("https://claude.ai/public/artifacts/cc33", "Other Agent")->endsWith("Other Agent didn't confirm it afterwards."));
    EXPECT_FALSE(question("https://claude.ai/public/artifacts/dd44", "Claude Code"));

    sales->sessionLink()->click();
    // The path's last element joins agent and session id, here "claude" and "s1".
    EXPECT_EQ(rig.model->dashboards().of(AgentID::claude).path().back(), "claude:s1");
    sales->copyButton()->click();
    EXPECT_EQ(desk.clipboard, "https://claude.ai/public/artifacts/aa11");
    ASSERT_FALSE(rig.toasts.empty());
    EXPECT_EQ(rig.toasts.back().first, "Link copied");
}

TEST_F(PagesTest, APageDateIsWrittenInTheUsersLocale) {
    // A default-constructed QLocale takes the current default, so it has to be made before the
    // loop changes it.
    const QLocale saved;
    PublishedPagesState state(rig.model->feed(), rig.model->dashboards().of(AgentID::claude), rig.model->appContext(),
                              AgentID::claude);
    std::map<QString, QString> dates;
    for (const char* name : {"en_US", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        // Built anew for each locale, after the default is set, so its rows are written under that
        // locale. The state is shared by both.
        PublishedPagesPage page(state);
        PageRow* sales = rowTitled(page, "Sales dashboard");
        ASSERT_TRUE(sales);
        const double lastAt = *fixtureStore().pages.at("https://claude.ai/public/artifacts/aa11").lastAt;
        EXPECT_EQ(sales->shownDate(), Fmt::mediumDate(lastAt, QLocale(QString::fromLatin1(name))));
        // Kept for the checks after the loop. The comparison above uses the same formatter as the
        // row, so it would still pass if the formatter ignored its locale.
        dates[name] = sales->shownDate();
        // A page without a date shows none.
        EXPECT_EQ(rowTitled(page, "Untitled page")->shownDate(), QString());
    }
    QLocale::setDefault(saved);
    // October 2025: the month's name first in the US, the day first with a dot in German.
    EXPECT_TRUE(dates["en_US"].startsWith("Oct ")) << dates["en_US"].toStdString();
    EXPECT_TRUE(dates["de_DE"].contains(". Okt")) << dates["de_DE"].toStdString();
}

TEST_F(PagesTest, OnlySiteLinksOpenAndARemovedLinkComesBackWithUndo) {
    PublishedPagesState state(rig.model->feed(), rig.model->dashboards().of(AgentID::claude), rig.model->appContext(),
                              AgentID::claude);
    // A reference to the live record, so it shows removals as they happen.
    const auto& pages = rig.pages.store().pages;
    state.open(pages.at("https://claude.ai/public/artifacts/aa11"));
    // The record says the key is a site link but its own link is a script: it never opens.
    state.open(pages.at("https://claude.ai/public/artifacts/ff66"));
    // The path looks like a page's but the host is not the site's; the second try is a local file.
    Entry other;
    other.url = "https://evil.example/artifact/x";
    state.open(other);
    other.url = "file:///home/u/.ssh/id_rsa";
    state.open(other);
    state.openSite();
    // Five opening calls, two links opened: the page on the site and the site itself.
    ASSERT_EQ(rig.opened.size(), 2u);
    EXPECT_EQ(rig.opened[0].toString(), "https://claude.ai/public/artifacts/aa11");
    EXPECT_EQ(rig.opened[1].toString(), "https://claude.ai/");

    // Copied, because the removal below erases the entry that the reference leads to, and the copy
    // is compared with what Undo puts back.
    const Entry deck = pages.at("https://claude.ai/public/artifacts/dd44");
    state.remove(pages.at("https://claude.ai/public/artifacts/aa11"));  // found in a session: stays
    EXPECT_EQ(rig.pages.store().pages.size(), 6u);
    state.remove(deck);
    EXPECT_EQ(rig.pages.store().pages.count(deck.url), 0u);
    EXPECT_EQ(rig.toasts.back().first, "Removed “Shared deck”");
    ASSERT_TRUE(rig.toaster->action());
    EXPECT_EQ(rig.toaster->action()->title, "Undo");
    // Runs the toast's action as a press on Undo would. The entry must come back equal to the
    // copy, not merely under the same link.
    rig.toaster->runAction();
    EXPECT_EQ(rig.pages.store().pages.at(deck.url), deck);
}

TEST_F(PagesTest, AddLinkNormalisesRefusesAndResolvesTheAccount) {
    PublishedPagesState state(rig.model->feed(), rig.model->dashboards().of(AgentID::claude), rig.model->appContext(),
                              AgentID::claude);
    desk.clipboard = "  https://www.claude.ai/public/artifacts/new?ref=x \n";
    bool closed = false;
    AddLinkCard form(state, &state, [&] { closed = true; });
    EXPECT_EQ(form.linkField()->text(), "https://www.claude.ai/public/artifacts/new?ref=x");
    EXPECT_EQ(form.accountPicker()->currentText(), "Not sure");
    QStringList items;
    for (int i = 0; i < form.accountPicker()->count(); ++i) items << form.accountPicker()->itemText(i);
    // The empty item sits between the known accounts and the two fixed choices.
    EXPECT_EQ(items, (QStringList{"Boss@example.com", "dev@example.com", "", "Another account…", "Not sure"}));

    // Another account typed in another case: stored under the known account, confirmed, no e-mail.
    form.accountPicker()->setCurrentIndex(form.accountPicker()->findData("other"));
    EXPECT_FALSE(form.emailField()->isHidden());
    form.emailField()->setText(" DEV@example.com ");
    form.titleField()->setText("   ");
    form.add();
    EXPECT_TRUE(closed);
    const Entry& added = rig.pages.store().pages.at("https://claude.ai/public/artifacts/new");
    EXPECT_EQ(added.accountUUID, "0b1c2d3e-4f50-6789-abcd-ef0123456789ab");
    EXPECT_TRUE(added.accountConfirmed);
    EXPECT_FALSE(added.accountEmail);
    EXPECT_FALSE(added.title);
    EXPECT_EQ(rig.toasts.back().first, "Link added");

    struct Case {
        const char* link;
        const char* problem;
    };
    // The first case relies on the link added above: with the scheme and host case evened out and
    // "#x" dropped, it becomes the same key. The other three are a wrong path, a wrong host and a
    // script.
    for (const Case& c : {Case{"http://CLAUDE.ai/public/artifacts/new#x", "That page is already in the list."},
                          Case{"https://claude.ai/chat/abc", "That isn't a claude.ai page link (claude.ai/artifact/…)."},
                          Case{"https://example.com/artifact/1", "That isn't a claude.ai page link (claude.ai/artifact/…)."},
                          Case{"javascript:alert(1)", "That isn't a claude.ai page link (claude.ai/artifact/…)."}}) {
        closed = false;
        AddLinkCard again(state, &state, [&] { closed = true; });
        // Replaces the link that the form took from the clipboard, which is still set from
        // earlier.
        again.linkField()->setText(c.link);
        again.add();
        EXPECT_FALSE(closed) << c.link;
        EXPECT_EQ(again.problem().toStdString(), c.problem) << c.link;
    }
    AddLinkCard blank(state, &state, [&] { closed = true; });
    blank.linkField()->setText(" \t ");
    EXPECT_FALSE(blank.addButton()->isEnabled());
}

// A form whose add fails (the record could not be written) stays open with the reason, and Add can be
// pressed again.
TEST(AddLinkCardTest, AFailedAddKeepsTheFormOpenWithTheProblem) {
    // A model whose addLink reports failure before it returns, so the form has to cope with a
    // result that arrives during its own add(). The count shows how many attempts got through.
    struct Failing final : PublishedPagesModel {
        Snapshot snap;
        int tries = 0;
        const Snapshot& snapshot() const override { return snap; }
        void setQuery(const QString&) override {}
        bool sessionFound(const std::string&) const override { return false; }
        void back() override {}
        void open(const Entry&) override {}
        void openSite() override {}
        void copyLink(const Entry&, bool) override {}
        void showSession(const Entry&) override {}
        void remove(const Entry&) override {}
        std::vector<std::pair<std::string, std::string>> knownAccounts() const override { return {}; }
        std::string preselectedAccount() const override { return {}; }
        QString clipboardLink() const override { return {}; }
        void addLink(const AddForm&, AddDone done) override {
            ++tries;
            done(QStringLiteral("Couldn't save the list of pages; the link wasn't added."));
        }
    } model;
    // Takes the place the state itself fills in the other tests. Declared before the form, so it
    // outlives it.
    QObject alive;
    bool closed = false;
    AddLinkCard form(model, &alive, [&] { closed = true; });
    form.linkField()->setText("https://claude.ai/artifacts/x");
    form.add();
    // The second attempt reaches the model only if the first failure left the form ready again; a
    // form still waiting would ignore it and the count would stay at one.
    form.add();
    EXPECT_FALSE(closed);
    EXPECT_EQ(model.tries, 2);
    EXPECT_EQ(form.problem(), "Couldn't save the list of pages; the link wasn't added.");
}

// With the list saved on a worker the form waits, busy, for the result: it closes once the link is
// kept, or keeps the problem and the form when the file could not be written (and the link is not
// kept in memory either). A removal's toast waits for its save too.
TEST_F(PagesTest, TheFormWaitsForTheSaveAndShowsItsOutcome) {
    QTemporaryDir dir;
    // Background work is held from here on, so each save waits until releaseBackground and the
    // moments before and after it can be checked separately.
    rig.clock.holdBackground = true;
    PublishedPages record(dir.filePath("pages.json").toStdString(), &rig.clock);
    record.setStore(fixtureStore());
    // A copy of the context, pointed at this test's own record; the rig's record is left alone.
    AppContext context = rig.model->appContext();
    context.pages = &record;
    PublishedPagesState state(rig.model->feed(), rig.model->dashboards().of(AgentID::claude), context, AgentID::claude);

    bool closed = false;
    AddLinkCard form(state, &state, [&] { closed = true; });
    form.linkField()->setText("https://claude.ai/public/artifacts/later");
    const size_t toasts = rig.toasts.size();
    form.add();
    EXPECT_TRUE(form.pending());
    EXPECT_FALSE(form.addButton()->isEnabled()) << "no second press while saving";
    EXPECT_EQ(form.addButton()->text(), "Adding…");
    // Calls add() directly, past the disabled button, so the form itself has to ignore it. One
    // held job means that one save was asked for.
    form.add();
    EXPECT_EQ(rig.clock.heldBackground(), 1u);
    EXPECT_FALSE(closed);
    rig.clock.releaseBackground();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form.pending());
    EXPECT_EQ(rig.toasts.size(), toasts + 1);
    EXPECT_EQ(rig.toasts.back().first, "Link added");

    // Removing: the row goes at once, the toast when the save is done.
    state.remove(record.store().pages.at("https://claude.ai/public/artifacts/later"));
    // The entry leaves memory before the save has run, while the toast count stays as it was until
    // the release.
    EXPECT_EQ(record.store().pages.count("https://claude.ai/public/artifacts/later"), 0u);
    EXPECT_EQ(rig.toasts.size(), toasts + 1);
    rig.clock.releaseBackground();
    // The link was added without a title, so the toast says "the link" where a title would be
    // quoted.
    EXPECT_EQ(rig.toasts.back().first, "Removed “the link”");

    // A folder that cannot hold the file: the problem, the form open, the link not kept.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PublishedPages unwritable(dir.filePath("file/pages.json").toStdString(), &rig.clock);
    context.pages = &unwritable;
    PublishedPagesState failing(rig.model->feed(), rig.model->dashboards().of(AgentID::claude), context, AgentID::claude);
    closed = false;
    AddLinkCard again(failing, &failing, [&] { closed = true; });
    again.linkField()->setText("https://claude.ai/public/artifacts/x");
    again.add();
    // Nothing is reported until the held save has run and failed.
    EXPECT_TRUE(again.problem().isEmpty());
    rig.clock.releaseBackground();
    EXPECT_FALSE(closed);
    EXPECT_EQ(again.problem(), "Couldn't save the list of pages; the link wasn't added.");
    EXPECT_TRUE(again.addButton()->isEnabled()) << "Add can be pressed again";
    // The failed link is taken out of memory too, so the list shows no page that the file lacks.
    EXPECT_TRUE(unwritable.store().pages.empty());
}

}  // namespace published_pages_page_tests

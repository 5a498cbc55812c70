/*
 * Exercises how agent accounts are found, ordered, named, coloured and tracked, with settings in a
 * temporary file. Most tests hand the service a ready list of accounts and then check both what it
 * answers and what it saved in the preferences. The last test runs real discovery over a temporary
 * home folder, with a scheduler that holds the background work, so it decides when and in which
 * order results arrive. Login details noted later are laid over the discovered account, so an
 * account passed in from the discovered list may know less than the service does.
 */
#include "Corvane/Store/AccountsService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "Corvane/Store/Preferences.h"
#include "Corvane/Support/AppFakes.h"

namespace accounts_service_tests {

using namespace corvane;
using ludrel::AgentAccount;
using ludrel::AgentID;

namespace {

AgentAccount account(AgentID agent, std::string root, std::optional<std::string> email = {}, bool primary = false,
                     std::optional<std::string> uuid = {}) {
    AgentAccount a;
    a.agent = agent;
    a.root = std::move(root);
    a.email = std::move(email);
    a.isPrimary = primary;
    a.accountUUID = std::move(uuid);
    return a;
}

// Each member uses the one before it, so the order of declaration matters: the folder holds the
// settings file, and the service keeps a pointer to the preferences.
struct Rig {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("s.ini"), false};
    AccountsService accounts{&prefs};
};

// Reduces a list to its folders, so that a failed comparison of orders prints something readable.
std::vector<std::string> roots(const std::vector<AgentAccount>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.root);
    return out;
}

}  // namespace

TEST(AccountsService, OrderNamesAndColours) {
    Rig rig;
    const auto a = account(AgentID::claude, "/h/.claude", std::string("me@home.org"), true);
    const auto b = account(AgentID::claude, "/h/.claude-work", std::string("me@work.com"));
    const auto c = account(AgentID::claude, "/h/work", std::nullopt);
    // The address begins with an @ and holds a second one, so taking the text before the first @
    // would give an empty name.
    const auto d = account(AgentID::claude, "/h/.claude-shared", std::string("@odd@x"), false, std::string("u-1"));
    rig.accounts.setFoundForTesting(AgentID::claude, {{a, b, c, d}, {}});
    EXPECT_EQ(roots(rig.accounts.accounts(AgentID::claude)), roots({a, b, c, d})) << "no saved order: discovery order";

    // Users named alike are told apart by their whole address.
    EXPECT_EQ(rig.accounts.defaultName(a), "me@home.org");
    // a and b would both be called "me", so both get the whole address. c has no address and takes
    // its folder's name, and d's user part is unique, so "odd" is enough.
    EXPECT_EQ(rig.accounts.defaultName(b), "me@work.com");
    EXPECT_EQ(rig.accounts.defaultName(c), "work");
    EXPECT_EQ(rig.accounts.defaultName(d), "odd");
    // A primary account without an address is called "Default" and not after its folder. This one
    // was not in the list given to the service and still gets a name.
    EXPECT_EQ(rig.accounts.defaultName(account(AgentID::claude, "/h/.claude-x", {}, true)), "Default");

    rig.accounts.move(c, -1);
    EXPECT_EQ(roots(rig.accounts.accounts(AgentID::claude)), roots({a, c, b, d}));
    // One move saves the place of the whole list. An account is saved by its id where it has one,
    // as d does, and by its folder otherwise.
    EXPECT_EQ(rig.prefs.accountOrder(),
              (std::vector<std::string>{"dir:/h/.claude", "dir:/h/work", "dir:/h/.claude-work", "id:u-1"}));
    const auto saved = rig.prefs.accountOrder();
    rig.accounts.move(a, -1);
    EXPECT_EQ(rig.prefs.accountOrder(), saved) << "past the top changes nothing";

    // Colours follow the shown order until one is chosen; an unknown saved colour is ignored.
    EXPECT_EQ(rig.accounts.colorChoice(c), AccountColor::purple);
    rig.accounts.setColor(c, AccountColor::teal);
    EXPECT_EQ(rig.accounts.colorChoice(c), AccountColor::teal);
    EXPECT_EQ(rig.accounts.color(c), QColor("#40C8E0"));
    auto colors = rig.prefs.accountColors();
    colors["dir:/h/work"] = "mauve";
    rig.prefs.setAccountColors(colors);
    // c is the second account shown, so with the unknown "mauve" ignored it falls back to the same
    // purple it had before a colour was chosen.
    EXPECT_EQ(rig.accounts.colorChoice(c), AccountColor::purple);

    rig.accounts.rename(b, "  Work \n");
    EXPECT_EQ(rig.accounts.visibleName(b), "Work");
    EXPECT_TRUE(rig.accounts.hasCustomName(b));
    // A name that is blank after trimming takes the custom name away and does not save an empty
    // one.
    rig.accounts.rename(b, " \n ");
    EXPECT_FALSE(rig.accounts.hasCustomName(b));
    EXPECT_EQ(rig.accounts.visibleName(b), "me@work.com");
}

TEST(AccountsService, NotedLoginsAndFolders) {
    Rig rig;
    const auto a = account(AgentID::codex, "/h/.codex", std::string("a@x"), true);
    const auto b = account(AgentID::codex, "/h/.codex-2", std::string("b@x"));
    rig.accounts.setFoundForTesting(AgentID::codex, {{a, b}, {}});
    int notified = 0;
    QObject::connect(&rig.accounts, &AccountsService::loginsChanged, [&] { ++notified; });
    AgentAccount::Login login{std::string("owner@x"), std::nullopt, std::string("Pro"), std::string("uuid-9")};
    rig.accounts.noteLogin(login, b.id());
    rig.accounts.noteLogin(login, b.id());
    rig.accounts.noteLogin(std::nullopt, a.id());
    // Three calls, one signal: the second login equals the first, and clearing a changes nothing
    // because nothing was noted for it.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(rig.accounts.account(b.id())->email, std::optional<std::string>("owner@x"));
    // b is the copy made above and has no id of its own. The key still uses the noted one, because
    // the service looks the login up by account.
    EXPECT_EQ(rig.accounts.key(b), "id:uuid-9");
    // The noted login does not alter the discovered list, which is what lets the address return
    // below once the login is cleared.
    EXPECT_EQ(rig.accounts.discovered(AgentID::codex)[1].email, std::optional<std::string>("b@x"));
    rig.accounts.noteLogin(std::nullopt, b.id());
    EXPECT_EQ(rig.accounts.account(b.id())->email, std::optional<std::string>("b@x"));
    EXPECT_FALSE(rig.accounts.account("nope~x"));

    rig.prefs.setMenuBarAccounts({{"codex", b.id()}});
    // The account stands in the pair twice, so dropping just the first match would leave one
    // behind.
    rig.prefs.setMenuBarPair({b.id(), "claude", b.id()});
    rig.accounts.stopTracking(b);
    EXPECT_TRUE(rig.prefs.untrackedFolders().count("/h/.codex-2"));
    EXPECT_TRUE(rig.prefs.menuBarAccounts().empty());
    EXPECT_EQ(rig.prefs.menuBarPair(), (std::vector<std::string>{"claude"}));
    // The ~ is replaced with the given home and the closing slash is cut, giving "/h/extra". The
    // next call names the same folder and so adds nothing.
    rig.accounts.addFolder("~/extra/", AgentID::codex, "/h");
    rig.accounts.addFolder("/h/extra", AgentID::codex, "/h");
    EXPECT_EQ(rig.prefs.accountFolders().at("codex"), (std::vector<std::string>{"/h/extra"}));
    rig.accounts.forget(account(AgentID::codex, "/h/extra"));
    // at() throws on an absent key, so the agent must keep its entry with an empty list.
    EXPECT_TRUE(rig.prefs.accountFolders().at("codex").empty());

    EXPECT_EQ(AccountsService::signInHint(account(AgentID::claude, "/h/.claude-work"), "/h"),
              "Run `CLAUDE_CONFIG_DIR=~/.claude-work claude` and log in.");
    EXPECT_EQ(AccountsService::signInHint(account(AgentID::claude, "/h/.claude", {}, true), "/h"),
              "Run `claude` and log in.");
    EXPECT_EQ(AccountsService::signInHint(b, "/h"), "Run `CODEX_HOME=~/.codex-2 codex login`.");
}

// The sentence comes from the agent's row: Claude Code keeps a login per folder, so its primary
// account outside ~/.claude is told its folder, while a primary Codex folder anywhere is not; an
// agent whose row has no sentence gets the general one.
TEST(AccountsService, SignInHintFollowsTheAgentsRow) {
    const struct {
        AgentAccount account;
        std::string hint;
    } cases[] = {
        {account(AgentID::claude, "/h/cfg/claude", {}, true), "Run `CLAUDE_CONFIG_DIR=~/cfg/claude claude` and log in."},
        {account(AgentID::claude, "/elsewhere/.claude"), "Run `CLAUDE_CONFIG_DIR=/elsewhere/.claude claude` and log in."},
        {account(AgentID::codex, "/h/cfg/codex", {}, true), "Run `codex login`."},
        {account(AgentID::qwen, "/h/.qwen", {}, true), "Open the agent and sign in."},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountsService::signInHint(c.account, "/h"), c.hint) << c.account.root;
}

// Discovery reads the folders on a worker and the result lands on the main thread; the first refresh
// names every agent with accounts, a second over the same files none, and only a change of the
// tracked folders names an agent again.
TEST(AccountsService, RefreshDiscoversOnAWorker) {
    QTemporaryDir home;
    const std::string h = home.path().toStdString();
    QDir(home.path()).mkpath(".claude-work/projects");
    corvane::testing::FakeScheduler scheduler;
    // From here a refresh waits until the test releases it, which makes the state between asking
    // and finishing visible.
    scheduler.holdBackground = true;
    Rig rig;
    rig.accounts.setScheduler(&scheduler);
    ludrel::ProviderContext ctx;
    ctx.home = h;
    int foundSignals = 0;
    QObject::connect(&rig.accounts, &AccountsService::foundChanged, [&] { ++foundSignals; });
    std::vector<std::set<AgentID>> results;
    auto refresh = [&] { rig.accounts.refresh(ctx, [&](const std::set<AgentID>& changed) { results.push_back(changed); }); };

    refresh();
    EXPECT_EQ(scheduler.heldBackground(), 1u);
    EXPECT_TRUE(rig.accounts.found().empty()) << "nothing read on the calling thread";
    EXPECT_TRUE(results.empty());
    scheduler.releaseBackground();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (std::set<AgentID>{AgentID::claude, AgentID::codex}));
    // The test created just the second folder, yet the usual one is listed too and comes first: an
    // agent's main folder counts before it exists.
    EXPECT_EQ(rig.accounts.roots().at(AgentID::claude), (std::vector<std::string>{h + "/.claude", h + "/.claude-work"}));
    EXPECT_EQ(foundSignals, 1);

    refresh();
    scheduler.releaseBackground();
    EXPECT_EQ(results.at(1), std::set<AgentID>{});
    EXPECT_EQ(foundSignals, 1) << "nothing changed, nothing said";

    // Two refreshes overlap: a folder added between them is seen by the second only.
    refresh();
    rig.accounts.addFolder(h + "/extra", AgentID::codex, h);
    // Both discoveries run after this folder exists, so the disk looks the same to both. What
    // differs is the list of tracked folders, which is taken when refresh is called.
    QDir(home.path()).mkpath("extra");
    refresh();
    scheduler.releaseBackground();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[2], std::set<AgentID>{});
    EXPECT_EQ(results[3], std::set<AgentID>{AgentID::codex});
    EXPECT_EQ(rig.accounts.roots().at(AgentID::codex), (std::vector<std::string>{h + "/.codex", h + "/extra"}));

    // The older of two discoveries ends last: its result is stale and not applied, and its caller is
    // told that nothing changed.
    refresh();
    // The account is fetched from the service by its id, and forgetting it falls between the two
    // refreshes, so the older one still carries the extra folder.
    rig.accounts.forget(*rig.accounts.account(ludrel::AgentAccount{AgentID::codex, h + "/extra"}.id()));
    refresh();
    // The newer discovery is applied first. If the older one were applied after it, the forgotten
    // folder would come back.
    scheduler.releaseBackgroundNewestFirst();
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[4], std::set<AgentID>{AgentID::codex}) << "the newer one, first";
    EXPECT_EQ(results[5], std::set<AgentID>{});
    EXPECT_EQ(rig.accounts.roots().at(AgentID::codex), std::vector<std::string>{h + "/.codex"});

    // A service gone before its discovery ends is never called back.
    auto gone = std::make_unique<AccountsService>(nullptr, &scheduler);
    bool called = false;
    gone->refresh(ctx, [&](const std::set<AgentID>&) { called = true; });
    // The work is still held when the service goes, so the release below runs it with no service
    // left to report to.
    gone.reset();
    scheduler.releaseBackground();
    EXPECT_FALSE(called);
}

}  // namespace accounts_service_tests

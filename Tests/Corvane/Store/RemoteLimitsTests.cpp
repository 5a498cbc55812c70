// The vendor readers against a server the test starts on 127.0.0.1: the requests each vendor gets,
// the failures of its answers, the time-outs, redirects and cookies of the HTTP client, and that a
// token shows up in nothing the program says.
#include "Corvane/Store/RemoteLimits.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>

#include "Corvane/Store/PriceRefresh.h"
#include "Corvane/Store/QtHttpClient.h"
#include "Ludrel/Model/LimitsFailure.h"
#include "Support/TestServer.h"

namespace remote_limits_tests {

using namespace corvane;
using ludrel::AgentID;
using ludrel::LimitsFailure;

namespace {

using corvane::testing::TestServer;

// The stream is a temporary, closed at the end of the statement, so the text is on disk before the
// next fetch reads it. An existing file is replaced, which lets a test change a login halfway.
void write(const QString& path, const std::string& text) {
    QDir().mkpath(QFileInfo(path).path());
    std::ofstream(path.toStdString()) << text;
}

// Members are built in the order they are declared, and `remote` takes the client, the home path
// and the server's base from those above it. It must therefore stay below them. Its lambda also
// holds `this`, so a Rig has to stay where it was made.
struct Rig {
    QTemporaryDir home;
    TestServer server;
    // The time-outs are short so that a test with a withheld answer ends soon.
    QtHttpClient http{0.5, 2};
    std::vector<std::string> storeAsked;
    // The lambda takes the place of the login store and gives a default-made answer, so the logins
    // used in these tests come from the files written under `home`. Each vendor's host points at
    // the local server.
    RemoteLimits remote{http,
                        [this](const std::string& s) {
                            storeAsked.push_back(s);
                            return ludrel::ClaudeLogin::StoreAnswer{};
                        },
                        home.path().toStdString(),
                        VendorHosts{server.base(), server.base(), server.base(), "github.com", server.base()}};
    // The time is fixed and passed to each fetch, so expiry dates worked out from it give the same
    // result on any day.
    const double now = 1'750'000'000;

    // With no request yet this is an empty string, in which a search for a header finds nothing,
    // so the check fails cleanly where back() on an empty list would be undefined.
    std::string last() const { return server.requests.empty() ? "" : server.requests.back(); }
};

// The text is unusual enough not to turn up by chance, which matters for the tests that search
// messages and logs for it.
const std::string kToken = "secret-token-123";

// Only LimitsFailure is caught; another exception leaves the helper and fails the test. The fixed
// "no failure" makes a call that unexpectedly succeeded easy to see in the comparison.
std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const LimitsFailure& e) {
        return e.message;
    }
    return "no failure";
}

}  // namespace

// Each part writes a login file, sets the server's replies, fetches, and looks at the request the
// server got last. The parts share one Rig, so every part has to set its own replies.
TEST(RemoteLimits, HeadersPerVendor) {
    Rig rig;
    // Codex, with its account id.
    write(rig.home.filePath(".codex/auth.json"),
          R"({"tokens": {"access_token": ")" + kToken + R"(", "account_id": "acct-1"}})");
    // The plan name is given in lower case and is expected back as "Pro". One window in the answer
    // must give exactly one window in the result.
    rig.server.replies = {{200, R"({"plan_type": "pro", "rate_limit": {"primary_window": {"used_percent": 12, "limit_window_seconds": 18000}}})"}};
    auto codex = rig.remote.fetch(AgentID::codex, std::nullopt, false, false, rig.now);
    ASSERT_TRUE(codex);
    EXPECT_EQ(codex->plan, std::optional<std::string>("Pro"));
    ASSERT_EQ(codex->windows.size(), 1u);
    EXPECT_NE(rig.last().find("GET /backend-api/wham/usage HTTP/1.1"), std::string::npos);
    EXPECT_NE(rig.last().find("Authorization: Bearer " + kToken), std::string::npos);
    EXPECT_NE(rig.last().find("ChatGPT-Account-Id: acct-1"), std::string::npos);
    EXPECT_NE(rig.last().find("User-Agent: Tovarin"), std::string::npos);

    // Copilot: the configured user's entry, in file order, from apps.json.
    write(rig.home.filePath(".config/github-copilot/apps.json"),
          R"({"github.com:app1": {"user": "other", "oauth_token": "t-other"},
              "github.com:app2": {"user": "me", "oauth_token": ")" + kToken + R"("}})");
    // Three different tokens are on disk, so the header shows which entry was used. The first in
    // apps.json belongs to another user, and hosts.json has a second token for the same user;
    // neither may be sent.
    write(rig.home.filePath(".config/github-copilot/hosts.json"), R"({"github.com": {"user": "me", "oauth_token": "t-hosts"}})");
    rig.server.replies = {{200, R"({"copilot_plan": "individual", "quota_snapshots": {}})"}};
    auto copilot = rig.remote.fetch(AgentID::copilot, std::nullopt, false, false, rig.now);
    ASSERT_TRUE(copilot);
    EXPECT_NE(rig.last().find("GET /copilot_internal/user"), std::string::npos);
    // This vendor's scheme word is "token", where the others here use "Bearer".
    EXPECT_NE(rig.last().find("Authorization: token " + kToken), std::string::npos);
    // The names and values are compared in full, so a changed version string shows up here and not
    // first as a refusal by the service.
    for (const char* h : {"Editor-Version: vscode/1.96.2", "Editor-Plugin-Version: copilot-chat/0.26.7",
                          "User-Agent: GitHubCopilotChat/0.26.7", "X-Github-Api-Version: 2025-04-01"})
        EXPECT_NE(rig.last().find(h), std::string::npos) << h;

    // Gemini: two posts, the project from its object form.
    write(rig.home.filePath(".gemini/oauth_creds.json"),
          R"({"access_token": ")" + kToken + R"(", "expiry_date": )" + std::to_string(int64_t(rig.now + 300) * 1000) + "}");
    // Replies are used in order: the first names the project and the tier, the second the quota.
    // The login file written above expires 300 seconds after `now`, in milliseconds: (1750000000 +
    // 300) * 1000 = 1750000300000. That is far enough ahead to be used.
    rig.server.replies = {{200, R"({"cloudaicompanionProject": {"id": "proj-7"}, "currentTier": {"name": "Free"}})"},
                          {200, R"({"buckets": [{"modelId": "gemini-2.5-pro", "remainingFraction": 0.5}]})"}};
    auto gemini = rig.remote.fetch(AgentID::gemini, std::nullopt, false, false, rig.now);
    ASSERT_TRUE(gemini);
    EXPECT_EQ(gemini->plan, std::optional<std::string>("Free"));
    EXPECT_NE(rig.last().find("POST /v1internal:retrieveUserQuota"), std::string::npos);
    // The project id must travel from the first answer into the body of the second request.
    EXPECT_NE(rig.last().find(R"({"project":"proj-7"})"), std::string::npos);

    // An expired Gemini login asks the user to run gemini; nothing is sent.
    write(rig.home.filePath(".gemini/oauth_creds.json"),
          R"({"access_token": "x", "refresh_token": "r", "expiry_date": )" + std::to_string(int64_t(rig.now + 30) * 1000) + "}");
    // The file now expires 30 seconds ahead and already counts as expired, while 300 seconds did
    // not. A login is thus given up a little early, so that it does not run out during the
    // requests. The count proves that the refusal came before anything was sent.
    const size_t before = rig.server.requests.size();
    EXPECT_EQ(failureOf([&] { rig.remote.fetch(AgentID::gemini, std::nullopt, false, false, rig.now); }),
              "Gemini CLI's login has expired — run `gemini` once to refresh it.");
    EXPECT_EQ(rig.server.requests.size(), before);

    // Claude: the credentials file, only with consent; the profile first, then the usage.
    write(rig.home.filePath(".claude/.credentials.json"),
          R"({"claudeAiOauth": {"accessToken": ")" + kToken + R"(", "subscriptionType": "max"}})");
    // The third argument is the consent. Without it the fetch ends with a request for permission,
    // although the file is there. Only the first 22 characters are compared, the length of "Allow
    // Tovarin to read ".
    EXPECT_EQ(failureOf([&] { rig.remote.fetch(AgentID::claude, std::nullopt, false, false, rig.now); }).substr(0, 22),
              "Allow Tovarin to read ");
    rig.server.replies = {{200, R"({"account": {"uuid": "u", "email": "e@x"}})"},
                          {200, R"({"five_hour": {"utilization": 33}})"}};
    auto claude = rig.remote.fetch(AgentID::claude, std::nullopt, true, false, rig.now);
    ASSERT_TRUE(claude);
    // The owner is known because the first answer held an account. The plan comes from the
    // credentials file, where "max" is written, as neither answer names one.
    EXPECT_TRUE(claude->ownerKnown);
    EXPECT_EQ(claude->plan, std::optional<std::string>("Max"));
    EXPECT_NE(rig.last().find("GET /api/oauth/usage"), std::string::npos);
    EXPECT_NE(rig.last().find("anthropic-beta: oauth-2025-04-20"), std::string::npos);
    EXPECT_NE(rig.last().find("User-Agent: claude-code/2.1.0"), std::string::npos);
    // The request before the last one is the profile, which must go out without the beta header
    // that the usage request needs.
    EXPECT_EQ(rig.server.requests[rig.server.requests.size() - 2].find("anthropic-beta"), std::string::npos);
    // An agent without a reader gives an empty result, not an exception, so callers can tell "has
    // no limits" from "could not be read".
    EXPECT_FALSE(rig.remote.fetch(AgentID::qwen, std::nullopt, true, false, rig.now));
}

TEST(RemoteLimits, RefusedAndLimitedAnswers) {
    Rig rig;
    // This account is not marked as primary and has a folder of its own. The fetch must take the
    // login from there, and the hint must name that folder.
    ludrel::AgentAccount extra;
    extra.agent = AgentID::codex;
    extra.root = rig.home.filePath(".codex-2").toStdString();
    write(rig.home.filePath(".codex-2/auth.json"), R"({"tokens": {"access_token": ")" + kToken + R"("}})");
    rig.server.replies = {{401, "{}"}};
    EXPECT_EQ(failureOf([&] { rig.remote.fetch(AgentID::codex, extra, false, false, rig.now); }),
              "This account's login is stale — run `CODEX_HOME=~/.codex-2 codex` once to refresh it.");
    // The login has no account id, so the header has to be left out altogether, not sent empty.
    EXPECT_EQ(rig.last().find("ChatGPT-Account-Id"), std::string::npos);
    rig.server.replies = {{429, "", {"Retry-After: 120"}}};
    // The helper failureOf gives only the message, while this case needs the wait and the status,
    // so it catches the exception itself. ADD_FAILURE keeps a fetch that throws nothing from
    // passing unnoticed.
    try {
        rig.remote.fetch(AgentID::codex, extra, false, false, rig.now);
        ADD_FAILURE();
    } catch (const LimitsFailure& f) {
        EXPECT_EQ(f.retryAfter, 120);
        EXPECT_EQ(f.status, 429);
    }
    // The answer is valid JSON with status 200, but a list and not an object. It must be reported
    // as an answer without limits, not taken for an account with nothing used.
    rig.server.replies = {{200, "[]"}};
    EXPECT_EQ(failureOf([&] { rig.remote.fetch(AgentID::codex, extra, false, false, rig.now); }),
              "OpenAI's answer had no limits in it.");

    // A Claude 403 makes the next read ask for the login afresh.
    write(rig.home.filePath(".claude/.credentials.json"), R"({"claudeAiOauth": {"accessToken": ")" + kToken + R"("}})");
    // The first reply is the profile. An empty one does not stop the fetch; the 403 belongs to the
    // usage request that follows.
    rig.server.replies = {{200, "{}"}, {403, "{}"}};
    EXPECT_EQ(failureOf([&] { rig.remote.fetch(AgentID::claude, std::nullopt, true, false, rig.now); }),
              "Claude Code's login has expired — run `claude` once to refresh it.");
    // The new token is seen in the next request only if the refusal made the reader forget the old
    // login. A kept copy would send the old token again.
    write(rig.home.filePath(".claude/.credentials.json"), R"({"claudeAiOauth": {"accessToken": "fresh"}})");
    rig.server.replies = {{200, "{}"}, {200, "{}"}};
    rig.remote.fetch(AgentID::claude, std::nullopt, true, false, rig.now);
    EXPECT_NE(rig.last().find("Authorization: Bearer fresh"), std::string::npos);
}

TEST(QtHttpClient, IdleTimeOutRedirectsAndCookies) {
    TestServer server;
    QtHttpClient http(0.3, 2);
    HttpRequest r;
    r.url = server.base() + "/u";
    r.headers = {{"Authorization", "Bearer " + kToken}};
    // The first answer sets a cookie for the whole host. The second request goes to the same
    // address, so a client that kept cookies would have to send it back.
    server.replies = {{200, "{}", {"Set-Cookie: session=abc; Path=/"}}, {200, "{}"}};
    EXPECT_EQ(http.send(r).status, 200);
    EXPECT_EQ(http.send(r).status, 200);
    EXPECT_EQ(server.requests.back().find("Cookie"), std::string::npos) << "no cookie is kept";

    // The target is the same server, so a followed redirect would show up as a second request in
    // the count.
    server.replies = {{302, "", {"Location: " + server.base() + "/elsewhere"}}};
    const size_t before = server.requests.size();
    EXPECT_EQ(http.send(r).status, 302);
    EXPECT_EQ(server.requests.size(), before + 1) << "a redirect is not followed";

    // The fourth field makes the server withhold its answer, so that the send ends with the
    // client's time-out.
    server.replies = {{200, "", {}, true}};
    std::string message;
    try {
        http.send(r);
    } catch (const ludrel::TransportError& e) {
        message = e.what();
    }
    // The message names the host, which helps to find the cause, but nothing from the request's
    // headers. If nothing was thrown the message is empty and this check fails.
    EXPECT_NE(message.find("no answer from 127.0.0.1"), std::string::npos) << message;
    EXPECT_EQ(message.find(kToken), std::string::npos);

    // The rule tested from here on: a token may go to a remote host over https, and over plain
    // http only to this machine itself. Another scheme is refused even for this machine.
    EXPECT_FALSE(safeForToken("http://example.com/x"));
    EXPECT_FALSE(safeForToken("ftp://127.0.0.1/x"));
    EXPECT_TRUE(safeForToken("https://api.anthropic.com"));
    EXPECT_TRUE(safeForToken("http://127.0.0.1:8080"));
    // The whole 127 block is loopback, not just its first address, while 128 lies outside it.
    EXPECT_TRUE(safeForToken("http://127.3.2.1/x"));
    EXPECT_TRUE(safeForToken("http://[::1]:8080/x"));
    EXPECT_TRUE(safeForToken("http://[::ffff:127.0.0.1]/x"));
    EXPECT_TRUE(safeForToken("http://localhost:9/x"));
    EXPECT_FALSE(safeForToken("http://128.0.0.1/x"));
    EXPECT_FALSE(safeForToken("http://[::2]/x"));
    EXPECT_FALSE(safeForToken("http://[::ffff:10.0.0.1]/x"));
    // This host only begins with the loopback digits; it is an ordinary name that can lead
    // anywhere, so the host must be compared as a whole.
    EXPECT_FALSE(safeForToken("http://127.0.0.1.example.com/x"));
}

// A refused login's sentence, from the agent's row: another account is told its folder, the primary
// account (or none) the plain command, and an agent whose row has none the general sentence.
TEST(RemoteLimits, SignInHintPerAgentAndAccount) {
    ludrel::AgentAccount other;
    other.agent = AgentID::claude;
    // The folder lies under "/h", which is passed as the home below, so the hint shortens it to
    // "~/.claude-work".
    other.root = "/h/.claude-work";
    // The copy differs from `other` in this one flag, so the flag alone accounts for the different
    // sentence.
    ludrel::AgentAccount primary = other;
    primary.isPrimary = true;
    const struct {
        AgentID agent;
        std::optional<ludrel::AgentAccount> account;
        std::string hint;
    } cases[] = {
        {AgentID::claude, other,
         "This account's login has expired — run `CLAUDE_CONFIG_DIR=~/.claude-work claude` once to refresh it."},
        {AgentID::claude, primary, "Claude Code's login has expired — run `claude` once to refresh it."},
        {AgentID::codex, std::nullopt, "Codex's login is stale — run `codex` once to refresh it."},
        {AgentID::copilot, other, "GitHub Copilot's login is stale — open VS Code or run `copilot` once."},
        {AgentID::opencode, other, "Signed out — open the agent once to refresh its login."},
    };
    // The agent comes from the first argument, not from the account: the Copilot row passes an
    // account marked as Claude's and still gets Copilot's sentence.
    for (const auto& c : cases) EXPECT_EQ(RemoteLimits::signInHint(c.agent, c.account, "/h"), c.hint) << c.agent;
}

TEST(RemoteLimits, NoTokenInAnythingSaid) {
    // The message handler is a plain function pointer, so its lambda can't capture anything; the
    // list has to be static for it to be reached.
    static std::vector<std::string> logged;
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        logged.push_back(m.toStdString());
    });
    Rig rig;
    write(rig.home.filePath(".codex/auth.json"), R"({"tokens": {"access_token": ")" + kToken + R"("}})");
    std::vector<std::string> said;
    // Each status takes its own path to a message, and each body repeats the token, so a message
    // that quoted the answer would be caught. Status 200 fails as well, because the body is not
    // JSON.
    for (int status : {401, 403, 429, 500, 200}) {
        rig.server.replies = {{status, "not json " + kToken}};
        said.push_back(failureOf([&] { rig.remote.fetch(AgentID::codex, std::nullopt, false, false, rig.now); }));
    }
    rig.server.replies = {{200, "", {}, true}};
    said.push_back(failureOf([&] { rig.remote.fetch(AgentID::codex, std::nullopt, false, false, rig.now); }));
    EXPECT_EQ(said.back(), "Can't reach OpenAI right now.");
    // The former handler goes back in before the checks, so that the list no longer changes while
    // it is searched and later tests log as usual.
    qInstallMessageHandler(previous);
    for (const auto& s : said) EXPECT_EQ(s.find(kToken), std::string::npos) << s;
    for (const auto& s : logged) EXPECT_EQ(s.find(kToken), std::string::npos) << s;
}

// The quit waits for the threads requests hold: one under way when the application quits ends then,
// not at its time-outs, and a later one fails at once.
TEST(QtHttpClient, StopAllEndsARequestUnderWay) {
    TestServer server;
    // With time-outs this long, a send that ends soon can only have been ended by stopAll.
    QtHttpClient http(600, 600);
    HttpRequest r;
    r.url = server.base() + "/stalls";
    server.replies = {{200, "", {}, true}, {200, "{}"}};
    // A single-shot timer fires only when events are handled on the thread that started it. Here
    // that happens while send waits, so this test also needs send to keep its thread's events
    // going.
    QTimer::singleShot(100, [] { QtHttpClient::stopAll(); });
    std::string message;
    try {
        http.send(r);
    } catch (const ludrel::TransportError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "no answer from 127.0.0.1 (the application is quitting)");
    EXPECT_THROW(http.send(r), ludrel::TransportError);
    EXPECT_EQ(server.requests.size(), 1u) << "nothing is sent once stopped";
    // The stop applies to every client in the process, so it has to be lifted here or later tests
    // could send nothing.
    QtHttpClient::allowAgain();
    // The second reply is still waiting, since the refused send never reached the server.
    EXPECT_EQ(http.send(r).status, 200);
}

TEST(PriceRefresh, DownloadsMergesAndKeepsTheFile) {
    TestServer server;
    QtHttpClient http(1, 3);
    QTemporaryDir dir;
    ludrel::PricingTable table(ludrel::PricingTable::Rows{{"gpt-5", {1.25, 10}}});
    const std::string file = dir.filePath("pricing-refreshed.json").toStdString();
    // The first run gets a 404 and must throw; the second gets a price list with one model, and
    // the result 1 matches that one model.
    server.replies = {{404, "missing"},
                      {200, R"({"new-model": {"input_cost_per_token": 2e-06, "output_cost_per_token": 8e-06}})"}};
    EXPECT_THROW(PriceRefresh::run(http, server.base() + "/prices.json", table, file), std::runtime_error);
    EXPECT_EQ(PriceRefresh::run(http, server.base() + "/prices.json", table, file), 1);
    EXPECT_TRUE(table.price("new-model"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
}

}  // namespace remote_limits_tests

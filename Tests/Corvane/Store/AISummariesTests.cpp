// The AI summaries store over a scripted scheduler and scripted engines.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Corvane/Store/AISummaries.h"
#include "Corvane/Store/Preferences.h"
#include "Support/AppFakes.h"

#include "Ludrel/TestSupport.h"

namespace ai_summaries_tests {

using ludrel::testing::readText;

using namespace corvane;
using corvane::testing::FakeScheduler;
using Engine = AISummaries::Engine;
using Kind = ludrel::TranscriptItem::Kind;
namespace Engines = ludrel::CommandLineEngines;

namespace {

// The store keys its entries by the session's id, which is made from the agent and the native
// name, so "codex" with "a" gives "codex:a". The message count is what staleness falls back on
// when there is no digest.
ludrel::SessionSummary sessionOf(ludrel::AgentID agent, const std::string& native, int64_t messages = 10) {
    ludrel::SessionSummary s;
    s.setAgent(agent);
    s.setNativeID(native);
    s.messageCount = messages;
    return s;
}

// Builds n turns of one user and one assistant item, so turns(3) holds six items but counts as
// three turns. The numbered texts let a test search a request for one particular turn.
ludrel::Transcript turns(int n) {
    ludrel::TranscriptBuilder b;
    for (int i = 1; i <= n; ++i) {
        b.add(Kind::user, "ask " + std::to_string(i));
        b.add(Kind::assistant, "did " + std::to_string(i));
    }
    return b.build();
}

// The store holds a pointer to the scheduler and callbacks into the rig, so it is declared last:
// members are destroyed in reverse order, and the store goes first while the scheduler, the
// requests and the folder still exist.
struct Rig {
    QTemporaryDir dir;
    FakeScheduler scheduler;
    std::vector<std::string> requests;  // what the scripted engines were sent
    // The thread of each change signal, recorded so a test can check that results are applied on
    // the GUI thread.
    std::vector<Qt::HANDLE> appliedOn;
    std::string claudeAnswer = R"({"goal": "You asked for a parser.", "done": ["Wrote the parser module"], "status": ""})";
    // While this is set, a Claude run fails with this text. The request is recorded before the
    // check, so failed runs count in requests too.
    std::optional<std::string> claudeError;
    std::unique_ptr<AISummaries> store;

    // The callbacks capture the rig itself and read its fields when they run, so a test can change
    // the answer or the error between two runs of the same store.
    AISummaries::Services services(bool scripted = false) {
        AISummaries::Services s;
        s.scheduler = &scheduler;
        s.supportDirectory = dir.path().toStdString();
        s.scripted = scripted;
        // Two tools exist in this world. Codex has none, which is why the tests use it for an
        // agent without a tool of its own.
        s.find = [](const std::string& name) -> std::optional<std::string> {
            if (name == "claude") return std::string("/fake/claude");
            if (name == "gemini") return std::string("/fake/gemini");
            return std::nullopt;
        };
        s.runClaude = [this](const std::string&, const std::string& request, const std::string&,
                             const std::string&) -> std::variant<Engines::ClaudeAnswer, ludrel::SummaryRunError> {
            requests.push_back(request);
            if (claudeError) return ludrel::SummaryRunError{*claudeError};
            return Engines::ClaudeAnswer{claudeAnswer, "claude-haiku"};
        };
        // Joins the tool's path and the body with a bar, so a test can tell from the start of the
        // request which tool was run. The answer is fixed: claudeAnswer and claudeError have no
        // effect here.
        s.runAgent = [this](const ludrel::AgentSummarizer&, const std::string& path, const std::string& body,
                            const std::string&, const std::string&) -> std::variant<Engines::AgentAnswer, ludrel::SummaryRunError> {
            requests.push_back(path + "|" + body);
            return Engines::AgentAnswer{ludrel::AIBrief{"Goal from the agent", {}, ""}, std::nullopt};
        };
        return s;
    }
    // The signal is connected before the first drain so that changes made while the file loads are
    // recorded too. The second drain finishes both lookups, so the engines can be asked for as
    // soon as this returns. Codex is not looked up at all.
    AISummaries& make(bool scripted = false) {
        store = std::make_unique<AISummaries>(services(scripted));
        QObject::connect(store.get(), &AISummaries::changed, [this] { appliedOn.push_back(QThread::currentThreadId()); });
        scheduler.drain();
        store->locate();
        store->locate(ludrel::AgentID::gemini);
        scheduler.drain();
        return *store;
    }
    std::string file() const { return dir.path().toStdString() + "/ai-summaries.json"; }
};

}  // namespace

TEST(AISummaries, EngineChoiceWithoutTheOnDeviceModel) {
    Rig rig;
    auto& s = rig.make();
    // A status that is set means the on-device model cannot be used. The services carry no model
    // here, so the cases below must all settle on another engine.
    ASSERT_TRUE(s.onDeviceStatus());
    EXPECT_EQ(s.claudePath(), "/fake/claude");
    EXPECT_TRUE(s.agentAvailable(ludrel::AgentID::gemini));
    EXPECT_FALSE(s.agentAvailable(ludrel::AgentID::codex));
    struct Case {
        std::optional<std::string> preferred;
        bool fits;
        ludrel::AgentID agent;
        std::optional<Engine> engine;
    };
    // The columns are the saved preference, whether the session fits, the agent and the expected
    // engine. An unusable preference falls through: "onDevice" gives Gemini its own tool, and
    // Codex, which has none, gets Claude. A usable preference wins even where the agent has a
    // tool, and an unknown word counts as no preference.
    const Case cases[] = {
        {"onDevice", true, ludrel::AgentID::gemini, Engine::agent},
        {"onDevice", true, ludrel::AgentID::codex, Engine::claude},
        {"claude", true, ludrel::AgentID::gemini, Engine::claude},
        {"agent", false, ludrel::AgentID::codex, Engine::claude},  // no tool of its own: the general rule
        {"nonsense", true, ludrel::AgentID::gemini, Engine::agent},
        {std::nullopt, false, ludrel::AgentID::codex, Engine::claude},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.engine(c.preferred, c.fits, c.agent), c.engine) << c.preferred.value_or("(none)");

    // Nothing found at all: no engine.
    Rig bare;
    // The lookup is replaced before the store is built from the services. Both lookups still run
    // below, so the empty results come from finding nothing and not from never having looked.
    auto services = bare.services();
    services.find = [](const std::string&) { return std::nullopt; };
    AISummaries none(services);
    none.locate();
    none.locate(ludrel::AgentID::gemini);
    bare.scheduler.drain();
    EXPECT_EQ(none.claudePath(), "");
    EXPECT_EQ(none.engine(std::nullopt, true, ludrel::AgentID::gemini), std::nullopt);
    // Automatic summaries never start: the on-device engine is the only automatic one.
    const auto t = turns(2);
    const auto session = sessionOf(ludrel::AgentID::gemini, "g1");
    const auto d = ludrel::SessionDigest::build(session, &t, nullptr, std::nullopt);
    // This asks the first store, which has found both command line tools, so nothing starts for
    // want of an on-device model and not for want of an engine.
    s.autoUpdate(session, t, d, ludrel::LiveState::idle, true);
    EXPECT_TRUE(s.running().empty());
    EXPECT_TRUE(rig.requests.empty());
}

TEST(AISummaries, RunsStoreTheirResultOnTheGUIThreadAndSaveIt) {
    Rig rig;
    auto& s = rig.make();
    const auto session = sessionOf(ludrel::AgentID::codex, "c1", 12);
    const auto t = turns(3);
    const auto d = ludrel::SessionDigest::build(session, &t, nullptr, std::nullopt);

    // Holding the background work keeps the first run in flight across a drain, which gives the
    // second request something to collide with.
    rig.scheduler.holdBackground = true;
    s.summarize(session, t, d, Engine::claude, false);
    rig.scheduler.drain();
    EXPECT_TRUE(s.running().contains(session.id()));
    s.summarize(session, t, d, Engine::agent, false);
    rig.scheduler.drain();  // in flight: dropped, whatever the engine
    EXPECT_EQ(rig.scheduler.heldBackground(), 1u);
    rig.scheduler.holdBackground = false;
    // No drain follows before the entries are read, so releasing the held work also has to deliver
    // its result.
    rig.scheduler.releaseBackground();

    ASSERT_TRUE(s.entries().contains(session.id()));
    const auto& e = s.entries().at(session.id());
    // The goal comes first and then a bullet line for the one thing done. The empty status adds no
    // line.
    EXPECT_EQ(e.text, "You asked for a parser.\n• Wrote the parser module");
    EXPECT_EQ(e.engine, Engine::claude);
    EXPECT_EQ(e.model, "claude-haiku");
    // The message count is the session's 12, while the turn count below is taken from the
    // transcript: three turns, not its six items.
    EXPECT_EQ(e.messages, 12);
    EXPECT_EQ(e.stateKey, d.stateKey);
    EXPECT_EQ(e.turns, 3);
    EXPECT_TRUE(s.running().empty());
    for (auto thread : rig.appliedOn) EXPECT_EQ(thread, QThread::currentThreadId());
    // One request shows that the second call was dropped and not merely delayed until the first
    // had ended.
    ASSERT_EQ(rig.requests.size(), 1u);
    EXPECT_NE(rig.requests[0].find("[3] USER: ask 3"), std::string::npos);

    // Saved, private to the user, and read back by the next launch.
    struct stat st {};
    ASSERT_EQ(::stat(rig.file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second store over the same folder reads the file by itself. Comparing whole entries means
    // a field that is not saved, or changes on its way through the file, fails here.
    AISummaries again(rig.services());
    rig.scheduler.drain();
    EXPECT_EQ(again.entries(), s.entries());

    // Staleness: by state key, else by messages.
    EXPECT_FALSE(s.isStale(session, &d));
    // The count has gone from 12 to 40, but the digest's state key still matches the entry's, and
    // the key decides when there is one.
    EXPECT_FALSE(s.isStale(sessionOf(ludrel::AgentID::codex, "c1", 40), &d));
    // Without a digest the counts are compared, and 13 is more than the stored 12.
    EXPECT_TRUE(s.isStale(sessionOf(ludrel::AgentID::codex, "c1", 13), nullptr));
    // A session with no entry has nothing that could be stale, whatever its count.
    EXPECT_FALSE(s.isStale(sessionOf(ludrel::AgentID::codex, "other", 99), &d));

    // Two more turns: an update request since turn 3.
    const auto t5 = turns(5);
    const auto d5 = ludrel::SessionDigest::build(session, &t5, nullptr, std::nullopt);
    EXPECT_TRUE(s.isStale(session, &d5));
    s.summarize(session, t5, d5, Engine::claude, false);
    rig.scheduler.drain();
    ASSERT_EQ(rig.requests.size(), 2u);
    // The entry covers three of five turns, so the request carries the earlier summary and the
    // turns after it. Those are numbered afresh: turn 5 is the second new one and appears as [2].
    EXPECT_NE(rig.requests[1].find("The summary of the session up to turn 3:"), std::string::npos);
    EXPECT_NE(rig.requests[1].find("[2] USER: ask 5"), std::string::npos);
    // Same turn count as the entry: the full request again.
    s.summarize(session, t5, d5, Engine::claude, false);
    rig.scheduler.drain();
    // The run before this one left an entry for all five turns, so there is nothing new to add to
    // it and the request is built without the earlier summary.
    EXPECT_EQ(rig.requests[2].find("The summary of the session up to turn"), std::string::npos);

    // A prose answer becomes the goal; a failure the user asked for shows, and clears on the next run.
    rig.claudeAnswer = "Just some prose.";
    s.summarize(session, t5, d5, Engine::claude, false);
    rig.scheduler.drain();
    // Text that is not the expected JSON is not an error: the whole answer becomes the goal, with
    // nothing done and no status.
    EXPECT_EQ(s.entries().at(session.id()).brief, (ludrel::AIBrief{"Just some prose.", {}, ""}));
    rig.claudeError = "Claude Code returned no summary.";
    s.summarize(session, t5, d5, Engine::claude, false);
    rig.scheduler.drain();
    EXPECT_EQ(s.errors().at(session.id()), "Claude Code returned no summary.");
    EXPECT_EQ(s.entries().at(session.id()).brief->goal, "Just some prose.");  // kept
    rig.claudeError.reset();
    // The run is held so that the check sees it started but not finished. The old error therefore
    // has to go when a run begins, not when one succeeds.
    rig.scheduler.holdBackground = true;
    s.summarize(session, t5, d5, Engine::claude, false);
    rig.scheduler.drain();
    EXPECT_FALSE(s.errors().contains(session.id()));
    rig.scheduler.holdBackground = false;
    rig.scheduler.releaseBackground();

    // The agent's own tool, for an agent that has one.
    const auto g = sessionOf(ludrel::AgentID::gemini, "g1");
    // The transcript and digest made for the Codex session serve again here, since the entry is
    // stored under the id of the session passed in.
    s.summarize(g, t, d, Engine::agent, false);
    rig.scheduler.drain();
    // The second field of the scripted agent's answer is nullopt, and the entry then carries the
    // agent's descriptor name as its model.
    EXPECT_EQ(s.entries().at(g.id()).model, ludrel::defaultDescriptor(ludrel::AgentID::gemini).name);
    EXPECT_TRUE(rig.requests.back().starts_with("/fake/gemini|"));
    // An engine that cannot be used changes nothing.
    const auto before = s.entries();
    s.summarize(sessionOf(ludrel::AgentID::codex, "c9"), t, d, Engine::agent, false);
    rig.scheduler.drain();
    // The drain above separates the two attempts, so this one cannot be dropped merely because the
    // first is still in flight.
    s.summarize(sessionOf(ludrel::AgentID::codex, "c9"), t, d, Engine::onDevice, false);
    rig.scheduler.drain();
    EXPECT_EQ(s.entries(), before);
    EXPECT_FALSE(s.errors().contains(sessionOf(ludrel::AgentID::codex, "c9").id()));
}

TEST(AISummaries, ARemovedSummaryDoesNotComeBackAndGoneSessionsArePruned) {
    Rig rig;
    auto& s = rig.make();
    const auto a = sessionOf(ludrel::AgentID::codex, "a");
    const auto b = sessionOf(ludrel::AgentID::codex, "b");
    const auto t = turns(1);
    const auto d = ludrel::SessionDigest::build(a, &t, nullptr, std::nullopt);
    // This entry for b is stored first so that the prune at the end has something to drop.
    s.summarize(b, t, d, Engine::claude, false);
    rig.scheduler.drain();
    rig.scheduler.holdBackground = true;
    s.summarize(a, t, d, Engine::claude, false);
    rig.scheduler.drain();
    // The run for a has been started but its work is still held, so the removal has to cover a
    // result that has yet to arrive.
    s.remove(a);
    rig.scheduler.holdBackground = false;
    rig.scheduler.releaseBackground();
    EXPECT_FALSE(s.entries().contains(a.id()));
    // Throwing the late result away must still end the run. If a stayed in running, the request
    // below would be dropped as already in flight.
    EXPECT_TRUE(s.running().empty());
    // Asked for again by hand, it is stored.
    s.summarize(a, t, d, Engine::claude, false);
    rig.scheduler.drain();
    EXPECT_TRUE(s.entries().contains(a.id()));

    // The first argument lists the sessions that still exist and the second the agents whose lists
    // are complete. b is a Codex session and not in the first, so it goes.
    s.prune({a.id()}, {ludrel::AgentID::codex});
    EXPECT_FALSE(s.entries().contains(b.id()));
    // The file is read with no drain after the prune, so the entry has to be gone from disk by now
    // and not just from memory.
    EXPECT_EQ(readText(rig.file()).find(b.id()), std::string::npos);
}

// Only the agents whose sessions were all read lose summaries; a prune asked while the file is still
// being read applies to what it holds.
TEST(AISummaries, PruneKeepsOtherAgentsAndWaitsForTheFile) {
    Rig rig;
    const auto entry = [](const std::string& text) { return ludrel::SummaryEntry{.text = text, .at = 1714557600, .messages = 3}; };
    // The stream is a temporary, so it is closed and its text written out at the end of this
    // statement, before the store below opens the file.
    std::ofstream(rig.file()) << ludrel::SummariesFile::encode(
        {{"codex:a", entry("a")}, {"codex:gone", entry("gone")}, {"claude:c", entry("c")}, {"nobody:x", entry("x")}});
    // make() would drain and so finish reading before the prune could be asked for. The store is
    // built by hand with background work held, which puts the prune first.
    rig.scheduler.holdBackground = true;
    rig.store = std::make_unique<AISummaries>(rig.services());
    rig.store->prune({"codex:a"}, {ludrel::AgentID::codex});
    rig.scheduler.holdBackground = false;
    rig.scheduler.releaseBackground();
    rig.scheduler.drain();
    std::set<std::string> kept;
    for (const auto& [id, e] : rig.store->entries()) kept.insert(id);
    // Of the three entries absent from the given ids, only "codex:gone" is dropped, because Codex
    // is the one agent named as fully read. "claude:c" stays although it was not listed, and so
    // does an entry whose agent is unknown.
    EXPECT_EQ(kept, (std::set<std::string>{"codex:a", "claude:c", "nobody:x"}));
    EXPECT_EQ(readText(rig.file()).find("codex:gone"), std::string::npos);
    EXPECT_NE(readText(rig.file()).find("claude:c"), std::string::npos);
}

TEST(AISummaries, AFileThatDoesNotReadWholeIsKeptAside) {
    Rig rig;
    const std::string good = R"("codex:ok":{"text":"t","at":"2024-05-01T10:00:00Z","messages":3})";
    // Differs from the good entry in its key and in the half second of its time, which is enough
    // for the entry to be refused. The good one beside it must still load.
    const std::string bad = R"("codex:bad":{"text":"t","at":"2024-05-01T10:00:00.5Z","messages":3})";
    std::ofstream(rig.file()) << "{" + good + "," + bad + "}";
    auto& s = rig.make();
    EXPECT_EQ(s.entries().size(), 1u);
    EXPECT_TRUE(s.entries().contains("codex:ok"));
    // Set aside before anything replaces it.
    std::vector<std::string> aside;
    for (const auto& f : std::filesystem::directory_iterator(rig.dir.path().toStdString()))
        if (f.path().filename().string().starts_with("ai-summaries.json.unreadable-")) aside.push_back(f.path());
    // Exactly one copy is expected. The name is matched by its beginning, because what follows the
    // last dash is not fixed.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(readText(aside[0]).find("codex:bad"), std::string::npos);
    EXPECT_NE(readText(rig.file()).find("codex:ok"), std::string::npos);

    // Not JSON at all: the store starts empty and the file is kept aside too.
    Rig broken;
    std::ofstream(broken.file()) << "{not json";
    auto& b = broken.make();
    EXPECT_TRUE(b.entries().empty());
    // The store may either leave no file here or write a new one. What must not remain under the
    // usual name is the unreadable text.
    EXPECT_FALSE(std::filesystem::exists(broken.file()) && readText(broken.file()) == "{not json");
}

TEST(AISummaries, AScriptedRunMakesNoSummaryAndWritesNoFile) {
    Rig rig;
    auto& s = rig.make(true);
    const auto session = sessionOf(ludrel::AgentID::codex, "c1");
    const auto t = turns(1);
    const auto d = ludrel::SessionDigest::build(session, &t, nullptr, std::nullopt);
    s.summarize(session, t, d, Engine::claude, false);
    rig.scheduler.drain();
    // The scripted run reports its fixed message as the session's error, and that is the sole
    // trace of the request: no entry, no file and no engine called.
    EXPECT_EQ(s.errors().at(session.id()), AISummaries::scriptedMessage);
    EXPECT_TRUE(s.entries().empty());
    // Removing a summary is an action that would normally save, so it is tried as well before
    // looking for the file.
    s.remove(session);
    EXPECT_FALSE(std::filesystem::exists(rig.file()));
    EXPECT_TRUE(rig.requests.empty());
}

TEST(AISummaries, AScriptedRunShowsASampleBriefThatIsNeverStaleAndNeverWritten) {
    const ludrel::AIBrief brief{"You asked for a parser.", {"Wrote the parser module"}, "Waits for review"};
    const auto session = sessionOf(ludrel::AgentID::codex, "c1");
    {
        Rig rig;
        auto& s = rig.make(false);
        s.debugShow(session.id(), brief, Engine::claude);
        EXPECT_TRUE(s.entries().empty()) << "only a scripted run shows samples";
    }
    Rig rig;
    // The fraction is chosen to tell cutting from rounding: the sample's time below is
    // 1,800,000,000 less 180 seconds, where rounding .6 up would give one second more.
    rig.scheduler.wall = 1'800'000'000.6;
    auto& s = rig.make(true);
    s.debugShow(session.id(), brief, Engine::claude);
    ASSERT_EQ(s.entries().count(session.id()), 1u);
    const auto& entry = s.entries().at(session.id());
    EXPECT_EQ(entry.brief, brief);
    EXPECT_EQ(entry.text, brief.plain());
    EXPECT_EQ(entry.engine, Engine::claude);
    EXPECT_FALSE(entry.model);
    EXPECT_EQ(entry.at, 1'800'000'000.0 - 180);
    auto busy = session;
    // With no digest the message counts would be compared, and a count this high would make an
    // ordinary entry stale.
    busy.messageCount = 1'000'000'000;
    EXPECT_FALSE(s.isStale(busy, nullptr));
    // Gives a pending save its chance to run before the file is looked for.
    rig.scheduler.drain();
    EXPECT_FALSE(std::filesystem::exists(rig.file()));
}

namespace {

// An on-device model that is there, answering with a brief or failing.
class AvailableModel final : public ludrel::LocalModel {
public:
    // Counted before the failure check, so a failed call counts as well.
    int calls = 0;
    bool fail = false;
    // No reason means the model can be used.
    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    std::variant<ludrel::LocalModelAnswer, ludrel::LocalModelError> respond(const std::string&, const std::string&,
                                                                            const ludrel::LocalModelSchema&, double, int) override {
        ++calls;
        if (fail) return ludrel::LocalModelError{ludrel::LocalModelError::Kind::rateLimited, ""};
        // The text fields and the list fields are separate maps. An empty status and an empty list
        // of things done still make a valid brief.
        return ludrel::LocalModelAnswer{{{"goal", "You asked for a parser."}, {"status", ""}}, {{"done", {}}}};
    }
};

}  // namespace

TEST(AISummaries, AutomaticSummariesNeedAnAvailableModelAndAQuietSession) {
    Rig rig;
    // Declared before the store, which keeps a pointer to it, so the model is destroyed after the
    // store.
    AvailableModel model;
    auto services = rig.services();
    services.model = &model;
    // Built without make(), so no command line tool is looked up and the on-device model is the
    // one engine this store can use.
    AISummaries s(services);
    rig.scheduler.drain();
    const auto a = sessionOf(ludrel::AgentID::codex, "a");
    const auto t = turns(2);
    const auto d = ludrel::SessionDigest::build(a, &t, nullptr, std::nullopt);
    EXPECT_EQ(s.engine(std::nullopt, true, ludrel::AgentID::codex), Engine::onDevice);

    // Four calls that must not start a run: the session is working, it is waiting, the last
    // argument is false, or the transcript is empty. Each differs from the accepted call further
    // down in one respect, so each condition is tested alone.
    s.autoUpdate(a, t, d, ludrel::LiveState::running, true);
    s.autoUpdate(a, t, d, ludrel::LiveState::waiting, true);
    s.autoUpdate(a, t, d, ludrel::LiveState::idle, false);
    const ludrel::Transcript none;
    s.autoUpdate(a, none, ludrel::SessionDigest::build(a, &none, nullptr, std::nullopt), ludrel::LiveState::idle, true);
    rig.scheduler.drain();
    EXPECT_EQ(model.calls, 0);

    s.autoUpdate(a, t, d, ludrel::LiveState::idle, true);
    rig.scheduler.drain();
    EXPECT_EQ(model.calls, 1);
    // The one run so far went through the low priority queue, which keeps automatic work behind
    // what the user asks for.
    EXPECT_EQ(rig.scheduler.lowPriority, 1);
    ASSERT_TRUE(s.entries().contains(a.id()));
    EXPECT_EQ(s.entries().at(a.id()).engine, Engine::onDevice);
    // An open session is quiet enough for a run, but the entry already carries this digest's state
    // key.
    s.autoUpdate(a, t, d, ludrel::LiveState::open, true);  // not stale
    rig.scheduler.drain();
    EXPECT_EQ(model.calls, 1);

    // A failed automatic run shows nothing and is not tried again at the same state.
    model.fail = true;
    const auto b = sessionOf(ludrel::AgentID::codex, "b");
    s.autoUpdate(b, t, d, ludrel::LiveState::idle, true);
    rig.scheduler.drain();
    EXPECT_EQ(model.calls, 2);
    EXPECT_FALSE(s.errors().contains(b.id()));
    // The model is asked no second time, although b still has no entry: the failure is remembered
    // for this state.
    s.autoUpdate(b, t, d, ludrel::LiveState::idle, true);
    rig.scheduler.drain();
    EXPECT_EQ(model.calls, 2);
    // Removed by the user: no automatic summary again.
    model.fail = false;
    s.remove(a);
    // A third turn changes the state, so neither a fresh entry nor a remembered failure can be
    // what stops the run. That leaves the removal as the reason, and the model would answer again
    // if asked.
    const auto t3 = turns(3);
    s.autoUpdate(a, t3, ludrel::SessionDigest::build(a, &t3, nullptr, std::nullopt), ludrel::LiveState::idle, true);
    rig.scheduler.drain();
    EXPECT_EQ(model.calls, 2);
}

TEST(AISummaries, ConsentIsKeptPerEngineAndAgent) {
    Rig rig;
    Preferences prefs(rig.dir.path() + "/prefs.ini", false);
    auto services = rig.services();
    services.prefs = &prefs;
    AISummaries store(std::move(services));
    using ludrel::AgentID;
    EXPECT_TRUE(store.confirmed(Engine::onDevice, AgentID::codex));  // never asks
    EXPECT_FALSE(store.confirmed(Engine::agent, AgentID::gemini));
    store.confirm(Engine::agent, AgentID::gemini);
    // Consent to an agent's own tool is saved with the agent's name, so agreeing to Gemini says
    // nothing about Cursor.
    EXPECT_EQ(prefs.aiConfirmedEngines(), (std::set<std::string>{"agent:gemini"}));
    EXPECT_TRUE(store.confirmed(Engine::agent, AgentID::gemini));
    EXPECT_FALSE(store.confirmed(Engine::agent, AgentID::cursor));
    EXPECT_FALSE(store.confirmed(Engine::claude, AgentID::gemini));
    // The older single consent covers Claude Code only.
    prefs.setAiSummaryConfirmed(true);
    EXPECT_TRUE(store.confirmed(Engine::claude, AgentID::codex));
    EXPECT_FALSE(store.confirmed(Engine::agent, AgentID::cursor));
    // The on-device engine needs no consent, so confirming it must leave the saved set as it was.
    store.confirm(Engine::onDevice, AgentID::codex);
    EXPECT_EQ(prefs.aiConfirmedEngines(), (std::set<std::string>{"agent:gemini"}));
}

}  // namespace ai_summaries_tests

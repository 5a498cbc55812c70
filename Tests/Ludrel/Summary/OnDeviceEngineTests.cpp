/*
 * Runs OnDeviceEngine::run against a scripted model and checks the requests it sends, the brief it
 * returns and the sentence a failed run gives. Engine ties the pieces together: go builds a digest
 * from the transcript, runs the engine on its FakeModel and collects the progress reports. A short
 * session takes one request, while a long one is asked stretch by stretch and then once more for
 * goal and status. Scripted answers are used up from the front, so they must stand in the order in
 * which the engine asks.
 */
#include "Ludrel/Summary/OnDeviceEngine.h"

#include <deque>

#include <gtest/gtest.h>

#include "Ludrel/Summary/SummaryFixtures.h"
#include "Ludrel/Summary/SummaryPrompts.h"
#include "Ludrel/Util/Text.h"

namespace on_device_engine_tests {

using namespace ludrel;
using ludrel::testing::Script;
using Kind = LocalModelError::Kind;

namespace {

// Answers from a script, recording every request.
class FakeModel final : public LocalModel {
public:
    // Only the schema's name is kept, since it tells which step asked: "SessionBrief" for a single
    // request, "Stretch" for a part, "GoalStatus" for the closing one.
    struct Request {
        std::string instructions, prompt, schema;
    };
    std::vector<Request> requests;
    std::deque<std::variant<LocalModelAnswer, LocalModelError>> script;
    std::optional<std::string> reason;

    std::optional<std::string> unavailableReason() const override { return reason; }
    // The request is recorded before the answer is chosen, so a call that gets a scripted error
    // counts too. Once the script is empty, further calls get stretchAnswer, which has no goal; a
    // test that needs a closing answer must script it or wrap the model.
    std::variant<LocalModelAnswer, LocalModelError> respond(const std::string& instructions, const std::string& prompt,
                                                            const LocalModelSchema& schema, double, int) override {
        requests.push_back({instructions, prompt, schema.name});
        if (script.empty()) return stretchAnswer();
        auto next = script.front();
        script.pop_front();
        return next;
    }
    // The second "asked" item, "ok", must be rejected by the engine: it may reach neither the note
    // nor the final prompt.
    static LocalModelAnswer stretchAnswer() {
        return {{}, {{"asked", {"Build the whole parser module", "ok"}}, {"done", {"Wrote the parser module file"}}}};
    }
};

// The item carries a bullet and bold marks, so a brief that reads "Wrote the parser module" shows
// that both were stripped.
LocalModelAnswer goal(const std::string& g, const std::string& status = "") {
    return {{{"goal", g}, {"status", status}}, {{"done", {"- Wrote the **parser** module"}}}};
}

// The turn number stands in both the ask and the reply, and the run of q letters sets how much
// text a turn brings to the budget.
Transcript session(int turns, std::size_t length) {
    Script s;
    for (int i = 1; i <= turns; ++i) s.user("ask " + std::to_string(i) + " " + std::string(length, 'q')).assistant("did " + std::to_string(i));
    return s.build();
}

struct Engine {
    FakeModel model;
    std::vector<std::pair<int, int>> progress;
    // The summary keeps its defaults, so what the digest knows comes from the transcript alone.
    // Requests and progress add up over several calls on one Engine, which is why tests that count
    // them again start a new one.
    std::variant<OnDeviceEngine::Result, SummaryRunError> go(const Transcript& t, const std::vector<StretchNote>& cached = {}) {
        SessionSummary s;
        const auto d = SessionDigest::build(s, &t, nullptr, std::nullopt);
        return OnDeviceEngine::run(model, s, t, d, "Codex", cached,
                                   [this](int done, int total) { progress.emplace_back(done, total); });
    }
};

}  // namespace

TEST(OnDeviceEngine, SingleRequest) {
    Engine r;
    r.model.script = {goal("You asked for a parser.", "It works now and all tests pass.")};
    const Transcript none;
    auto result = r.go(none);
    ASSERT_TRUE(std::holds_alternative<OnDeviceEngine::Result>(result));
    const auto& ok = std::get<OnDeviceEngine::Result>(result);
    EXPECT_EQ(ok.brief, (AIBrief{"You asked for a parser.", {"Wrote the parser module"}, "It works now and all tests pass."}));
    EXPECT_FALSE(ok.stretches);
    ASSERT_EQ(r.model.requests.size(), 1u);
    // With no turns, nothing follows the heading.
    EXPECT_TRUE(r.model.requests[0].prompt.ends_with("\n\nThe session, turn by turn:\n"));
    EXPECT_EQ(r.model.requests[0].schema, "SessionBrief");
    EXPECT_TRUE(r.progress.empty());

    // A goal of blanks counts as no summary, although the answer still has a "done" item.
    r.model.script = {goal("   ")};
    EXPECT_EQ(std::get<SummaryRunError>(r.go(session(1, 10))).message, "The on-device model returned no summary.");
}

TEST(OnDeviceEngine, StretchesReuseAndProgress) {
    // Twenty turns of about 420 characters each (asks cut at 400): two stretches.
    const Transcript t = session(20, 2900);
    Engine r;
    r.model.script = {FakeModel::stretchAnswer(), FakeModel::stretchAnswer(), goal("You asked for a parser.")};
    auto result = r.go(t);
    ASSERT_TRUE(std::holds_alternative<OnDeviceEngine::Result>(result)) << std::get<SummaryRunError>(result).message;
    // A copy, because result is assigned again below while the notes still serve as the cache.
    const auto notes = *std::get<OnDeviceEngine::Result>(result).stretches;
    ASSERT_EQ(r.model.requests.size(), 3u);
    EXPECT_EQ(r.model.requests[0].schema, "Stretch");
    EXPECT_TRUE(r.model.requests[0].prompt.starts_with("Turns 1–"));
    EXPECT_NE(r.model.requests[1].prompt.find(" of 20:\n"), std::string::npos);
    EXPECT_EQ(r.model.requests[2].schema, "GoalStatus");
    // The total is two stretches plus the closing request. A report comes ahead of each request,
    // so the last one is {2, 3} and no {3, 3} follows.
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].asked, (std::vector<std::string>{"Build the whole parser module"}));  // "ok" rejected
    const std::string& final = r.model.requests[2].prompt;
    // Both stretches gave the same ask and it is listed twice: the lists are joined in order,
    // without removing duplicates.
    EXPECT_NE(final.find("What the person asked for, in order:\n- Build the whole parser module\n- Build the whole parser module"),
              std::string::npos);
    EXPECT_EQ(final.find("- ok"), std::string::npos);
    // The closing prompt also quotes the end of the session itself, here from turn 18 of 20 on.
    EXPECT_NE(final.find("The last turns:\n[18] USER: "), std::string::npos);

    // Everything reused: only the final request, one report.
    Engine again;
    again.model.script = {goal("You asked for a parser.")};
    result = again.go(t, notes);
    ASSERT_TRUE(std::holds_alternative<OnDeviceEngine::Result>(result));
    EXPECT_EQ(again.model.requests.size(), 1u);
    EXPECT_EQ(again.progress, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_EQ(*std::get<OnDeviceEngine::Result>(result).stretches, notes);

    // A note whose text changed is asked again.
    auto changed = notes;
    // The key ties a note to the text it was made from. With one key wrong, only the second
    // stretch is asked again, so one stretch answer and the goal are enough.
    changed[1].key = "other";
    Engine third;
    third.model.script = {FakeModel::stretchAnswer(), goal("You asked for a parser.")};
    result = third.go(t, changed);
    EXPECT_EQ(third.model.requests.size(), 2u);
    // The new note has the key of the first run, not "other", because it is worked out from the
    // unchanged turns.
    EXPECT_EQ(std::get<OnDeviceEngine::Result>(result).stretches->at(1).key, notes[1].key);
}

TEST(OnDeviceEngine, OverflowsShrinkTheBudgetThreeTimesAtMost) {
    const Transcript t = session(10, 700);
    Engine r;
    const LocalModelError overflow{Kind::contextOverflow, "too long"};
    // Two overflows, then every stretch and the final request answer.
    r.model.script = {overflow, overflow};
    // Declared outside the block because it is read after it, and it holds an error until the run
    // assigns it.
    auto result = std::variant<OnDeviceEngine::Result, SummaryRunError>(SummaryRunError{});
    {
        // Gives the closing request a goal. After the two overflows the script is empty and
        // FakeModel answers everything with stretchAnswer, which would end the run as "returned no
        // summary". Errors pass through unchanged, so the overflows still reach the engine.
        class Finisher final : public LocalModel {
        public:
            // Held by reference, so the requests are recorded in r.model and can be checked after
            // the wrapper is gone.
            FakeModel& inner;
            explicit Finisher(FakeModel& m) : inner(m) {}
            std::optional<std::string> unavailableReason() const override { return std::nullopt; }
            std::variant<LocalModelAnswer, LocalModelError> respond(const std::string& i, const std::string& p,
                                                                    const LocalModelSchema& s, double t, int m) override {
                auto r = inner.respond(i, p, s, t, m);
                if (s.name == "GoalStatus" && std::holds_alternative<LocalModelAnswer>(r)) return goal("You asked for a parser.");
                return r;
            }
        } finisher(r.model);
        SessionSummary s;
        const auto d = SessionDigest::build(s, &t, nullptr, std::nullopt);
        result = OnDeviceEngine::run(finisher, s, t, d, "Codex", {}, {});
    }
    ASSERT_TRUE(std::holds_alternative<OnDeviceEngine::Result>(result)) << std::get<SummaryRunError>(result).message;
    // The third attempt cut stretches at 2340 characters and the final prompt at 3840.
    for (std::size_t i = 2; i + 1 < r.model.requests.size(); ++i) {
        // Requests 0 and 1 are the two that overflowed and the last is the closing one, so the
        // loop sees the stretches between. The limit covers the turns alone, hence the "Turns … of
        // …:" line is cut off first.
        const auto& p = r.model.requests[i].prompt;
        EXPECT_LE(TextClean::characterCount(p.substr(p.find(":\n") + 2)), 2340u);
    }
    EXPECT_LE(TextClean::characterCount(r.model.requests.back().prompt), 3840u);

    Engine fails;
    // The third overflow ends the run: there is no fourth request, even though the model would now
    // answer.
    fails.model.script = {overflow, overflow, overflow};
    EXPECT_EQ(std::get<SummaryRunError>(fails.go(session(1, 10))).message,
              "This session is too long for the on-device model. Try “With Claude Code”.");
    EXPECT_EQ(fails.model.requests.size(), 3u);
}

TEST(OnDeviceEngine, ErrorSentencesAndTheLinuxModel) {
    struct Case {
        LocalModelError error;
        std::string sentence;
    };
    const Case cases[] = {
        {{Kind::assetsUnavailable, ""}, "The on-device model isn't ready yet. Try again in a while."},
        {{Kind::guardrail, ""}, "The on-device model wouldn't summarize this session. Try “With Claude Code”."},
        {{Kind::refusal, ""}, "The on-device model wouldn't summarize this session. Try “With Claude Code”."},
        {{Kind::rateLimited, ""}, "The on-device model is busy. Try again in a moment."},
        {{Kind::concurrent, ""}, "The on-device model is busy. Try again in a moment."},
        {{Kind::other, "disk on fire"}, "The on-device model couldn't summarize this session (disk on fire)."},
    };
    // Unlike an overflow, none of these errors is tried again, so one request is made. Only
    // Kind::other shows the model's own message.
    for (const auto& c : cases) {
        Engine r;
        r.model.script = {c.error};
        EXPECT_EQ(std::get<SummaryRunError>(r.go(session(1, 10))).message, c.sentence);
        EXPECT_EQ(r.model.requests.size(), 1u);
    }
    // This system has no model: the run fails with the reason, asking nothing.
    const auto reason = OnDeviceEngine::systemModel().unavailableReason();
    // Stops the test here if there is no reason, since *reason is read below.
    ASSERT_TRUE(reason);
    SessionSummary s;
    const Transcript t = session(1, 10);
    const auto d = SessionDigest::build(s, &t, nullptr, std::nullopt);
    EXPECT_EQ(std::get<SummaryRunError>(OnDeviceEngine::run(OnDeviceEngine::systemModel(), s, t, d, "Codex", {})).message,
              *reason);
}

}  // namespace on_device_engine_tests

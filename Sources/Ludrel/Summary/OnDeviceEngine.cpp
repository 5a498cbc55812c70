/*
 * Turns a session into a brief by asking a LocalModel. run cuts the turns into chunks under a
 * character budget: with fewer than two, one request fills the whole brief; with more, each chunk
 * gets a note, and a last request writes only the goal and status, the done items being merged
 * from the notes. Errors are recorded in one place, the ask lambda, and after each attempt they
 * decide between giving up with a sentence and cutting the turns again with a smaller budget.
 */
#include "Ludrel/Summary/OnDeviceEngine.h"

#include <algorithm>

#include "Ludrel/Summary/SummaryPrompts.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::OnDeviceEngine {
namespace {

constexpr double kTemperature = 0.2;
// Applies to each single request, so a long session may get this much for every stretch and again
// for the last answer.
constexpr int kMaxTokens = 400;
const char* const kLabel = "On-device model";
const char* const kNoSummary = "The on-device model returned no summary.";

// Stands in where there is no model. run asks for unavailableReason first and stops there, so it
// never gets as far as respond on this class.
class NoModel final : public LocalModel {
public:
    std::optional<std::string> unavailableReason() const override {
        return std::string("Summaries on this computer need an on-device language model, which Linux doesn't provide.");
    }
    std::variant<LocalModelAnswer, LocalModelError> respond(const std::string&, const std::string&, const LocalModelSchema&,
                                                            double, int) override {
        return LocalModelError{LocalModelError::Kind::assetsUnavailable, "no model"};
    }
};

// A field the model left out reads as empty instead of throwing, which leaves the decision to the
// caller: run gives up on an empty goal but accepts an empty status.
std::string stringOf(const LocalModelAnswer& a, const std::string& name) {
    const auto it = a.strings.find(name);
    return it == a.strings.end() ? std::string() : it->second;
}

std::vector<std::string> listOf(const LocalModelAnswer& a, const std::string& name) {
    const auto it = a.lists.find(name);
    return it == a.lists.end() ? std::vector<std::string>() : it->second;
}

// The sentence for a failed request; none for an overflow, which may be tried again.
std::optional<std::string> sentence(const LocalModelError& e) {
    using K = LocalModelError::Kind;
    // A kind without a case of its own falls through to the last sentence, which carries the
    // error's description.
    switch (e.kind) {
        case K::contextOverflow: return std::nullopt;
        case K::assetsUnavailable: return "The on-device model isn't ready yet. Try again in a while.";
        case K::guardrail:
        case K::refusal: return "The on-device model wouldn't summarize this session. Try “With Claude Code”.";
        case K::rateLimited:
        case K::concurrent: return "The on-device model is busy. Try again in a moment.";
        case K::other: break;
    }
    return "The on-device model couldn't summarize this session (" + e.description + ").";
}

// Shared by briefSchema and goalStatusSchema, so short and long sessions are asked for the same
// kind of goal.
const std::string kGoalDescription = "What the person wanted overall, including requirements added later; 1–2 sentences starting “You asked …”";

}  // namespace

// The model is created on the first call, and each caller gets a reference to that one object.
LocalModel& systemModel() {
    static NoModel model;
    return model;
}

// The names "goal", "done" and "status" are the keys run reads from the answer, so a rename has to
// happen in both places. In "done", the values after the description are list, minItems and
// maxItems: one to seven items, the same seven that run passes to mergeDone.
LocalModelSchema briefSchema() {
    return {"SessionBrief",
            {{"goal", kGoalDescription},
             {"done",
              "What got done, most important first; written about the agent (never as “I”), each under 15 words and naming "
              "the files or features",
              true, 1, 7},
             {"status", "One or two sentences: where it stands now; unfinished or failing work; a next step only if the "
                        "session says one"}}};
}

// Both lists may be empty, since a stretch can hold no request or no finished work; a minimum of
// one would press the model to fill them anyway.
LocalModelSchema stretchSchema(const std::string& agentName) {
    return {"Stretch",
            {{"asked", "What the person asked for in these turns: requirements, decisions, changes; short and specific", true,
              0, 3},
             {"done",
              "What " + agentName + " got done or found in these turns, written about " + agentName +
                  " (never as “I”), each under 15 words and naming the files or features",
              true, 0, 3}}};
}

// Has no "done" list: on this path the items come from the stretch notes, not from the last
// answer.
LocalModelSchema goalStatusSchema() {
    return {"GoalStatus",
            {{"goal", kGoalDescription},
             {"status", "One or two sentences: where it stands at the end; unfinished or failing work; a next step only if "
                        "the last turns say one"}}};
}

// Gives a Result or a finished error sentence. progress may be empty, and it is called only when
// the session takes more than one stretch.
std::variant<Result, SummaryRunError> run(LocalModel& model, const SessionSummary& session, const Transcript& transcript,
                                          const SessionDigest& digest, const std::string& agentName,
                                          const std::vector<StretchNote>& cached, const Progress& progress) {
    if (auto reason = model.unavailableReason()) return SummaryRunError{*reason};
    const auto report = [&](int done, int total) {
        if (progress) progress(done, total);
    };
    // The turns and facts don't depend on the budget, so they are prepared once and serve each
    // attempt.
    const auto turns = SessionDigest::turns(transcript);
    const std::string facts = SummaryPrompts::facts(session, digest, agentName);
    int64_t maxChars = static_cast<int64_t>(SessionDigest::onDevicePieceChars);
    for (int attempt = 0;; ++attempt) {
        const auto chunks = SummaryPrompts::chunks(turns, maxChars, 10);
        // Set by ask whenever it returns none. An attempt therefore ends with a result or with
        // this set, which is what lets the code after both branches read *failed without a test.
        std::optional<LocalModelError> failed;
        auto ask = [&](const std::string& instructions, const std::string& prompt,
                       const LocalModelSchema& schema) -> std::optional<LocalModelAnswer> {
            auto r = model.respond(instructions, prompt, schema, kTemperature, kMaxTokens);
            if (auto* e = std::get_if<LocalModelError>(&r)) {
                failed = *e;
                return std::nullopt;
            }
            return std::get<LocalModelAnswer>(std::move(r));
        };
        std::optional<Result> result;
        // With no turns at all there is no chunk, and the request carries the facts alone.
        if (chunks.size() < 2) {
            const std::string prompt = facts + "\n\nThe session, turn by turn:\n" + (chunks.empty() ? "" : chunks[0].text);
            if (auto a = ask(SummaryPrompts::briefInstructions(agentName), prompt, briefSchema())) {
                AIBrief brief{AIBrief::cleanGoal(stringOf(*a, "goal")), AIBrief::mergeDone({listOf(*a, "done")}, 7),
                              AIBrief::cleanStatus(stringOf(*a, "status"))};
                // An answer without a goal ends the run here; only a context overflow leads to
                // another attempt.
                if (brief.goal.empty()) return SummaryRunError{kNoSummary};
                result = Result{std::move(brief), kLabel, std::nullopt};
            }
        } else {
            const int n = static_cast<int>(chunks.size());
            std::vector<StretchNote> notes;
            std::vector<std::string> allAsked;
            std::vector<std::vector<std::string>> doneLists;
            for (int i = 0; i < n && !failed; ++i) {
                const auto& chunk = chunks[static_cast<std::size_t>(i)];
                // Looks only at the caller's notes. Those made in an attempt that overflowed are
                // dropped with it, since the next budget cuts the turns differently. A reused note
                // costs no request and reports no progress.
                std::optional<StretchNote> note = StretchNote::reuse(cached, chunk.range, chunk.text);
                if (!note) {
                    // The total counts the last request as a step: with 4 stretches the reports
                    // run from 0 to 4 of 5. A new attempt starts again at its first stretch,
                    // usually with a larger total.
                    report(i, n + 1);
                    // The range counts from zero and excludes its end, the text counts from one:
                    // {10, 20} in a session of 35 reads "Turns 11–20 of 35".
                    const std::string prompt = "Turns " + std::to_string(chunk.range.first + 1) + "–" +
                                               std::to_string(chunk.range.second) + " of " + std::to_string(turns.size()) +
                                               ":\n" + chunk.text;
                    auto a = ask(SummaryPrompts::notesInstructions(agentName), prompt, stretchSchema(agentName));
                    if (!a) break;
                    StretchNote fresh{chunk.range.first, chunk.range.second, StretchNote::keyOf(chunk.text), {},
                                      listOf(*a, "done")};
                    for (const auto& item : listOf(*a, "asked"))
                        if (auto c = AIBrief::cleanItem(item)) fresh.asked.push_back(std::move(*c));
                    note = std::move(fresh);
                }
                // Copied out before the note is moved into notes, after which its lists can no
                // longer be relied on.
                allAsked.insert(allAsked.end(), note->asked.begin(), note->asked.end());
                doneLists.push_back(note->done);
                notes.push_back(std::move(*note));
            }
            if (!failed) {
                report(n, n + 1);
                // One merged list serves both the prompt and the finished brief, so the status is
                // written from the same items the brief shows.
                const auto done = AIBrief::mergeDone(doneLists, 7);
                // The last three turns, with their numbers in the session kept: of 8 turns, first
                // is 5 and they are numbered 6 to 8. The test keeps the unsigned subtraction from
                // wrapping when there are three or fewer.
                const std::size_t first = turns.size() > 3 ? turns.size() - 3 : 0;
                const std::string last = SessionDigest::turnsText(std::span(turns).subspan(first), 300, 600,
                                                                  static_cast<int64_t>(first) + 1);
                std::string prompt = facts + "\n\nWhat the person asked for, in order:\n";
                // Takes the earliest 24 requests; later ones can still reach the model through the
                // last turns.
                for (std::size_t i = 0; i < allAsked.size() && i < 24; ++i) prompt += (i ? "\n- " : "- ") + allAsked[i];
                prompt += "\n\nWhat got done:\n";
                for (std::size_t i = 0; i < done.size(); ++i) prompt += (i ? "\n- " : "- ") + done[i];
                prompt += "\n\nThe last turns:\n" + last;
                // Cuts from the end, so the last turns lose text before the facts and lists do.
                // The limit follows the budget, 8000, 5400 and then 3840 characters, so a retry
                // shrinks this request as well as the stretches.
                prompt = std::string(TextClean::prefixCharacters(prompt, static_cast<std::size_t>(maxChars + 1500)));
                if (auto a = ask(SummaryPrompts::briefInstructions(agentName), prompt, goalStatusSchema())) {
                    AIBrief brief{AIBrief::cleanGoal(stringOf(*a, "goal")), done, AIBrief::cleanStatus(stringOf(*a, "status"))};
                    if (brief.goal.empty()) return SummaryRunError{kNoSummary};
                    // The notes go back with the brief, so that a caller can hand them in as
                    // cached on the next run.
                    result = Result{std::move(brief), kLabel, std::move(notes)};
                }
            }
        }
        if (result) return std::move(*result);
        // Only an overflow has no sentence, so whatever passes this line is worth another try with
        // less text.
        if (auto text = sentence(*failed)) return SummaryRunError{*text};
        if (attempt == 2) return SummaryRunError{"This session is too long for the on-device model. Try “With Claude Code”."};
        // Multiplied before dividing, because 3 / 5 alone is 0 in integers.
        maxChars = maxChars * 3 / 5;
    }
}

}  // namespace ludrel::OnDeviceEngine

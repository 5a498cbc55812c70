/*
 * Condenses a session into a digest by fixed rules, without a model. build walks the transcript
 * for the first and last asks and the last reply, has noteOf, filesOf and testsOf fill their
 * parts, and then uses turns for the turn count, the size check and the state key. The small
 * predicates at the top decide what counts as a prompt, a real ask or a reply; build and turns
 * share them, so their results agree. A missing transcript or artifact report leaves the parts
 * that depend on it empty.
 */
#include "Ludrel/Summary/SessionDigest.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "Ludrel/Summary/FixedPattern.h"
#include "Ludrel/Summary/MarkdownPreview.h"
#include "Ludrel/Summary/ShellCalls.h"
#include "Ludrel/Summary/TextKey.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {
namespace {

using Kind = TranscriptItem::Kind;

// The first group wants the runner at the start or after white space, ";", "&", "|" or "(", so "cd
// app && npm run test" counts. The [^\n;&|]* runs stay within one command of a chain: "gradle
// build && echo test" does not count. Blanks in the pattern are ignored in free-spacing mode, so
// real ones must be written \s.
const FixedPattern& testCommand() {
    static const FixedPattern p(R"((?x)(^|[\s;&|(])(
        swift\s+test | xcodebuild\b[^\n;&|]*\btest\b | (npm|pnpm|yarn|bun)\s+(run\s+)?test\b | npx\s+(jest|vitest) |
        (python3?\s+-m\s+)?pytest\b | cargo\s+(nextest\s+run|test)\b | go\s+test\b | (\./)?gradlew?\s+[^\n;&|]*\btest\b |
        mvn\s+[^\n;&|]*\btest\b | bundle\s+exec\s+rspec | rspec\b | phpunit\b | make\s+(test|check)\b | ctest\b |
        dotnet\s+test\b | mix\s+test\b | (\S*/)?test\.sh\b | (\S*/)?run[-_]tests?(\.\w+)?\b
    ))");
    return p;
}

// The count must start with 1 to 9, so "0 failed" is no failure while "3 tests failed" is. Case is
// ignored only for the counted words; FAIL and FAILED must be in capitals, which keeps ordinary
// prose about failing from matching.
const FixedPattern& failedOutput() {
    static const FixedPattern p(R"((?i:\b[1-9]\d*\s+(tests?\s+)?(failed|failures?|failing|errors?)\b)|✘|\bFAIL(ED)?\b)");
    return p;
}

bool isPrompt(const TranscriptItem& item) {
    return item.kind == Kind::user && (!TextClean::trim(item.text).empty() || !item.images.empty());
}
// A word that only leaves the session is a prompt but not an ask, so it opens no turn and can't
// leave the session unanswered.
bool isRealAsk(const TranscriptItem& item) { return isPrompt(item) && !SessionDigest::isLeaving(item.text); }
bool isReply(const TranscriptItem& item) { return item.kind == Kind::assistant && !TextClean::trim(item.text).empty(); }

std::optional<std::string> nonEmpty(std::string s) {
    if (s.empty()) return std::nullopt;
    return s;
}


using TextClean::trimSpaces;

// Compares ids, not positions, and counts each user item, blank and leaving ones included.
int64_t usersAfter(const std::vector<TranscriptItem>& items, int64_t id) {
    return std::count_if(items.begin(), items.end(), [id](const TranscriptItem& i) { return i.kind == Kind::user && i.id > id; });
}

}  // namespace

// The whole message has to be one of the words once case, outer white space and outer "/" or ":"
// are gone: " :Q " becomes "q" and counts, "close the dialog" does not.
bool SessionDigest::isLeaving(std::string_view text) {
    std::string t(TextClean::trim(text));
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::string_view v = t;
    while (!v.empty() && (v.front() == '/' || v.front() == ':')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '/' || v.back() == ':')) v.remove_suffix(1);
    static constexpr std::array<std::string_view, 7> words = {"exit", "quit", "q", "bye", "clear", "logout", "close"};
    return std::find(words.begin(), words.end(), v) != words.end();
}

bool SessionDigest::isTestCommand(std::string_view command) {
    // Every command the pattern takes holds one of these words; most commands hold none and skip it.
    static constexpr std::array<std::string_view, 5> runnerWords = {"test", "rspec", "phpunit", "check", "jest"};
    // A runner added to testCommand() needs one of these words in its text, or a new word here;
    // otherwise the pattern is never tried on it.
    const bool worthMatching = std::any_of(runnerWords.begin(), runnerWords.end(),
                                           [&](std::string_view w) { return FastText::contains(command, w); });
    return worthMatching && testCommand().search(command);
}

bool SessionDigest::isFailedOutput(std::string_view output) { return failedOutput().search(output); }

// Shortens by whole user-visible characters, so an accent or emoji is never split. Text within the
// limit comes back unchanged. Longer text ends at its last full stop if that lies past the middle,
// or else at the last space with "…" added.
std::string SessionDigest::cap(std::string_view text, std::size_t limit) {
    // The byte end of each of the first `limit` characters.
    TextClean::Graphemes g(text);
    std::size_t count = 0;
    std::size_t prefixEnd = 0;
    std::vector<std::size_t> ends;
    while (!g.atEnd() && count < limit) {
        g.next();
        ++count;
        ends.push_back(g.position());
    }
    // Reaching the end within the limit means that nothing has to be cut.
    if (g.atEnd()) return std::string(text);
    prefixEnd = g.position();
    const std::string_view prefix = text.substr(0, prefixEnd);
    const std::size_t stop = prefix.rfind(". ");
    if (stop != std::string_view::npos) {
        // Characters before the full stop.
        const std::size_t at = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), stop) - ends.begin());
        // stop is a byte offset and limit counts characters, so ends translates between them. With
        // limit 12, "It works. Then more" has its full stop after 8 characters; 8 is over 6, so
        // the result is "It works." without "…".
        if (at > limit / 2) return std::string(prefix.substr(0, stop + 1));
    }
    const std::size_t space = prefix.rfind(' ');
    return std::string(space == std::string_view::npos ? prefix : prefix.substr(0, space)) + "…";
}

// Pairs each real ask with the last reply before the next one. Replies in between overwrite each
// other in pending, and replies before the first ask belong to no turn and are dropped.
std::vector<SessionDigest::Turn> SessionDigest::turns(const Transcript& transcript) {
    std::vector<Turn> out;
    // Only views the item's text; a copy is made for the one reply that is kept.
    std::optional<std::string_view> pending;
    for (const auto& item : transcript.items) {
        if (isReply(item)) {
            pending = item.text;
        } else if (isRealAsk(item)) {
            if (pending && !out.empty()) out.back().report = std::string(*pending);
            const std::string_view ask = TextClean::trim(item.text);
            // An ask can have no text only when it carries images, hence the placeholder.
            out.push_back(Turn{ask.empty() ? std::string("(an image)") : std::string(ask), std::nullopt});
            pending.reset();
        }
    }
    // The last turn has no later ask to close it, so its reply is attached here.
    if (pending && !out.empty()) out.back().report = std::string(*pending);
    return out;
}

std::string SessionDigest::turnBlock(const Turn& turn, int64_t number, int64_t askCap, int64_t reportCap) {
    std::string block = "[" + std::to_string(number) + "] USER: ";
    TextClean::appendOneLine(block, turn.ask, askCap);
    // A turn still waiting for its reply gets no AGENT line.
    if (turn.report) {
        block += "\nAGENT: ";
        TextClean::appendOneLine(block, MarkdownPreview::plain(*turn.report), reportCap);
    }
    return block;
}

// firstNumber lets a slice from the end keep the numbers its turns have in the whole session.
std::string SessionDigest::turnsText(std::span<const Turn> turns, int64_t askCap, int64_t reportCap, int64_t firstNumber) {
    std::string out;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        if (i) out += '\n';
        out += turnBlock(turns[i], firstNumber + static_cast<int64_t>(i), askCap, reportCap);
    }
    return out;
}

// Prefers the newest recap. Without one it searches backwards for a compaction marker, and a
// marker with no usable text after it gives way to an older one.
std::optional<SessionDigest::Note> SessionDigest::noteOf(const Transcript* transcript, const std::vector<TranscriptItem>& items) {
    if (transcript && !transcript->recaps.empty()) {
        const auto& r = transcript->recaps.back();
        return Note{cap(r.text, 700), r.timestamp, NoteKind::recap, usersAfter(items, r.afterItem)};
    }
    const std::string_view marker = TranscriptBuilder::compactionMarker;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->kind != Kind::system) continue;
        const std::size_t at = it->text.find(marker);
        if (at == std::string::npos) continue;
        const std::string_view after = std::string_view(it->text).substr(at + marker.size());
        std::string joined;
        std::size_t start = 0;
        while (start <= after.size()) {
            std::size_t end = after.find('\n', start);
            if (end == std::string_view::npos) end = after.size();
            const std::string_view line = trimSpaces(after.substr(start, end - start));
            // Moves on before the filter below, or a skipped line would be read again forever.
            start = end + 1;
            if (line.empty() || line.starts_with("This session is being continued") || line.starts_with("<")) continue;
            if (!joined.empty()) joined += ' ';
            joined += line;
        }
        const std::string text = TextClean::oneLine(joined, 400);
        if (text.empty()) continue;
        return Note{cap(text, 700), it->timestamp, NoteKind::compaction, usersAfter(items, it->id)};
    }
    return std::nullopt;
}

// None both without a report and when no artifact is of the work kind, so a digest with files has
// at least one changed.
std::optional<SessionDigest::Files> SessionDigest::filesOf(const ArtifactReport* report) {
    if (!report) return std::nullopt;
    std::vector<const Artifact*> work;
    for (const auto& a : report->artifacts)
        if (a.kind == ArtifactKind::work) work.push_back(&a);
    if (work.empty()) return std::nullopt;
    Files f;
    f.changed = static_cast<int64_t>(work.size());
    for (const Artifact* a : work) {
        f.created += a->created;
        f.deleted += a->deleted;
        f.added += a->linesAdded;
        f.removed += a->linesRemoved;
    }
    // Orders by writes plus edits, then by lines added; the stable sort leaves full ties in the
    // report's order. Only pointers move, so the report itself stays as it was.
    std::stable_sort(work.begin(), work.end(), [](const Artifact* a, const Artifact* b) {
        const int64_t ta = a->writes + a->edits, tb = b->writes + b->edits;
        if (ta != tb) return ta > tb;
        return a->linesAdded > b->linesAdded;
    });
    for (std::size_t i = 0; i < work.size() && i < 4; ++i) f.top.push_back(PathName::lastComponent(work[i]->path));
    return f;
}

std::optional<SessionDigest::Tests> SessionDigest::testsOf(const std::vector<TranscriptItem>& items) {
    // Each run's outcome replaces the one before, so only the last run's result is read.
    // Sessions run the same few commands again and again: each text is matched once.
    Tests t;
    const TranscriptItem* last = nullptr;
    std::unordered_map<std::string, bool> seen;
    for (const auto& item : items) {
        if (!ShellCalls::isShellCall(item)) continue;
        std::string command = ShellCalls::commandText(item);
        auto it = seen.find(command);
        if (it == seen.end()) {
            const bool test = isTestCommand(command);
            it = seen.emplace(std::move(command), test).first;
        }
        if (!it->second) continue;
        // Counts calls, not distinct commands: the same command run five times is five runs,
        // though matched once.
        ++t.runs;
        last = &item;
    }
    // Leaves before the results are indexed, which a session without test runs doesn't need.
    if (!last) return std::nullopt;
    const ShellCalls::Results results(items);
    if (const TranscriptItem* result = results.of(*last)) {
        // Both signs are needed: a piped command such as "npm test | tail" can succeed as a call
        // while its output reports failures. With no result found, lastPassed stays unset and
        // means unknown.
        t.lastPassed = !result->isError && !isFailedOutput(result->text);
        t.lastAt = result->timestamp ? result->timestamp : last->timestamp;
    } else {
        t.lastAt = last->timestamp;
    }
    return t;
}

SessionDigest SessionDigest::build(const SessionSummary& session, const Transcript* transcript,
                                   const ArtifactReport* artifacts, const std::optional<GitDigest>& git) {
    // Gives items something lasting to refer to when there is no transcript, so the loops below
    // need no null test.
    static const std::vector<TranscriptItem> none;
    const std::vector<TranscriptItem>& items = transcript ? transcript->items : none;
    SessionDigest d;

    const TranscriptItem* firstPrompt = nullptr;
    const TranscriptItem* lastRealAsk = nullptr;
    int64_t promptItems = 0, realAsks = 0;
    for (const auto& item : items) {
        if (!isPrompt(item)) continue;
        ++promptItems;
        if (!firstPrompt) firstPrompt = &item;
        if (!isLeaving(item.text)) {
            ++realAsks;
            lastRealAsk = &item;
        }
    }
    // Takes the larger count, as either source may know of fewer prompts: 12 in the summary and 9
    // in the items gives 12.
    d.prompts = std::max(session.promptCount, promptItems);
    if (firstPrompt) d.ask = nonEmpty(TextClean::oneLine(firstPrompt->text, 400));
    // Also reached when the first prompt is an image without text, which leaves the ask empty.
    if (!d.ask && session.firstPrompt) d.ask = nonEmpty(TextClean::oneLine(*session.firstPrompt, 400));

    std::optional<std::string> candidate;
    // With a single real ask there is no later one to show. The summary's last prompt is used only
    // when there are no items to judge by.
    if (realAsks >= 2) candidate = nonEmpty(TextClean::oneLine(lastRealAsk->text, 400));
    else if (items.empty() && d.prompts >= 2 && session.lastPrompt && !isLeaving(*session.lastPrompt))
        candidate = nonEmpty(TextClean::oneLine(*session.lastPrompt, 400));
    // The same text sent twice, such as "continue", is not repeated as the last ask.
    if (candidate != d.ask) d.lastAsk = candidate;

    std::optional<std::size_t> askIndex, replyIndex;
    // Walks backwards and stops as soon as the newest ask and the newest reply are both known.
    for (std::size_t i = items.size(); i-- > 0;) {
        if (!askIndex && isRealAsk(items[i])) askIndex = i;
        if (!replyIndex && isReply(items[i])) replyIndex = i;
        if (askIndex && replyIndex) break;
    }
    if (replyIndex) {
        d.lastReply = cap(TextClean::trim(items[*replyIndex].text), 900);
        d.lastReplyAt = items[*replyIndex].timestamp;
    }
    // Compares positions: an ask at 7 with the last reply at 5 is unanswered, with a reply at 9 it
    // is not. Without a real ask this is false.
    d.unanswered = askIndex && (!replyIndex || *replyIndex < *askIndex);
    d.note = noteOf(transcript, items);
    d.files = filesOf(artifacts);
    d.tests = testsOf(items);
    d.git = git;

    const std::vector<Turn> all = transcript ? turns(*transcript) : std::vector<Turn>();
    d.turnCount = static_cast<int64_t>(all.size());
    // Stops counting as soon as the text is known not to fit.
    std::size_t length = 0;
    // Adds one for the line feed between blocks, so the sum is the length turnsText would give
    // with the same caps. A length exactly at the limit still fits.
    for (std::size_t i = 0; i < all.size() && length <= onDevicePieceChars; ++i)
        length += (i ? 1 : 0) + TextClean::characterCount(turnBlock(all[i], static_cast<int64_t>(i) + 1, 400, 500));
    d.fitsOnDevice = length <= onDevicePieceChars;

    std::string last = "\x1f";
    if (!all.empty()) last = all.back().ask + "\x1f" + all.back().report.value_or("");
    // Changes when a turn is added or when the last turn's ask or reply changes; edits to earlier
    // turns, files or notes don't show in it. The separator keeps ask "ab" with reply "c" apart
    // from "a" with "bc".
    d.stateKey = std::to_string(d.turnCount) + "|" + textKey(last);
    return d;
}

}  // namespace ludrel

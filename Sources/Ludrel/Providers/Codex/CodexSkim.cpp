// The fast reading of a Codex rollout's common records: CodexBuilder::skim, which reads a record
// from its first members alone (JSONHead) and leaves the rest of the line unread.
//
// Why it exists: nearly every byte of a rollout sits in records read for their kind, time and a
// few short members, and parsing every line whole costs more than the whole reader may
// (bench/bench_log_mix.cpp: BM_CodexLogsOneCore runs below the BM_CodexLinesParsedOnly floor).
// Its readings are inlined into one function (gnu::flatten, always_inline) and its scratch kept
// per thread (thread_local), so that the head stays in registers through a record; beside
// Util/JSONHead, this file and ClaudeSkim.cpp are the builders' only ones with those attributes,
// and their compile cost stays here. What it takes in must be exactly what the full reading
// (CodexBuilder.cpp) takes from the same line: CodexBuilderLines.SkimmedLinesAgreeWithWholeLines
// (Tests/Ludrel/Providers/Codex/CodexBuilderLinesTests.cpp) and the fuzz target fuzz/fuzz_codex.cpp
// compare the two readings' stored forms byte for byte.

#include <algorithm>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Ludrel/Providers/Codex/CodexBuilder.h"
#include "Ludrel/Providers/Codex/CodexText.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Util/ISOTimes.h"
#include "Ludrel/Util/JSONHead.h"

namespace ludrel {

namespace {

// A comparison with a literal that the compiler does in place.
template <size_t N>
[[gnu::always_inline]] inline bool same(std::string_view s, const char (&literal)[N]) {
    return JSONHead::equal(s, std::string_view(literal, N - 1));
}

// Whether `literal` is written in `line` at `i`.
template <size_t N>
[[gnu::always_inline]] inline bool writtenAt(std::string_view line, size_t i, const char (&literal)[N]) {
    return i + N - 1 <= line.size() && same(std::string_view(line.data() + i, N - 1), literal);
}

constexpr size_t nowhere = std::string_view::npos;

// Where a plain string (no escape or control byte) ends, just past its closing quote, when `prefix`
// is written at `i` and the string's text follows it; `nowhere` otherwise, or when `i` is. Chained
// over the members Codex writes before the one a record is read for, it passes each by a
// comparison and a scan to its quote, where the head would read each key and value in turn; a
// line written any other way is read by the head from where the chain started. `text`, when
// given, is set to the string's text.
template <size_t N>
[[gnu::always_inline]] inline size_t plainAfter(std::string_view line, size_t i, const char (&prefix)[N],
                                                std::string_view* text = nullptr) {
    if (i == nowhere || !writtenAt(line, i, prefix)) return nowhere;
    const size_t start = i + N - 1;
    const size_t stop = JSONHead::stringStop(line, start);
    if (stop >= line.size() || line[stop] != '"') return nowhere;
    if (text) *text = line.substr(start, stop - start);
    return stop + 1;
}

// plainAfter over an item's "status", when Codex wrote one, and its "id" after it.
[[gnu::always_inline]] inline size_t pastStatusAndID(std::string_view line, size_t i) {
    const size_t afterStatus = plainAfter(line, i, ",\"status\":\"");
    return plainAfter(line, afterStatus != nowhere ? afterStatus : i, ",\"id\":\"");
}

// The members of the object just entered up to the one named `wanted`, every member before it a
// scalar; false (and the head failed) when the object ends first or holds anything else before it.
template <size_t N>
[[gnu::always_inline]] inline bool seek(JSONHead& h, const char (&wanted)[N]) {
    for (;;) {
        if (h.nextIs(wanted)) return true;
        auto key = h.key();
        if (!key) return false;
        if (same(*key, wanted)) return true;
        if (!h.skipScalar()) return false;
    }
}

// A usage object of the six counts in the order Codex writes them, read in one pass of fixed
// comparisons (JSONHead::counts); false, nothing read, for any other.
bool headSixCounts(JSONHead& h, std::optional<CodexRawUsage>& out) {
    int64_t n[6];
    if (!h.counts(n, "input_tokens", "cached_input_tokens", "cache_write_input_tokens", "output_tokens",
                  "reasoning_output_tokens", "total_tokens"))
        return false;
    out = CodexRawUsage{.input = n[0], .cached = n[1], .cacheWrite = n[2], .output = n[3], .reasoning = n[4], .total = n[5]};
    return true;
}

// A usage object of counts into `out` (none when it holds none of the counts that make a usage):
// each of the six count keys a plain whole number or null (present without a count, as JSONView
// reads it), any other member a scalar. False on anything else.
bool headUsage(JSONHead& h, std::optional<CodexRawUsage>& out) {
    static constexpr std::string_view keys[] = {"input_tokens", "cached_input_tokens", "cache_write_input_tokens",
                                                "output_tokens", "reasoning_output_tokens", "total_tokens"};
    if (headSixCounts(h, out)) return true;
    if (!h.openObject()) return false;
    bool present[6] = {};
    std::optional<int64_t> counts[6];
    // Any other layout, member by member (the usual one was read above).
    while (auto key = h.key()) {
        size_t i = 0;
        while (i < 6 && !JSONHead::equal(*key, keys[i])) ++i;
        if (i == 6) {
            if (!h.skipScalar()) return false;
            continue;
        }
        present[i] = true;
        int64_t n = 0;
        if (h.peek() == 'n') {
            if (!h.null()) return false;
            counts[i].reset();
        } else if (h.count(n)) {
            counts[i] = n;
        } else {
            return false;
        }
    }
    if (h.failed()) return false;
    auto index = [](std::string_view key) { return static_cast<size_t>(std::find(std::begin(keys), std::end(keys), key) - keys); };
    out = CodexRawUsage::from([&](std::string_view key) { return present[index(key)]; },
                              [&](std::string_view key) { return counts[index(key)]; });
    return true;
}

// A usage member: an object as headUsage reads it, or a scalar (no usage, as JSONView's object
// reading finds none). False on anything else.
bool headUsageOrScalar(JSONHead& h, std::optional<CodexRawUsage>& out) {
    if (h.peek() == '{') return headUsage(h, out);
    if (!h.skipScalar()) return false;
    out.reset();
    return true;
}

// A text member as JSONView::nonEmpty reads it (the last value when it is a non-empty string), left
// in the line.
bool headTextView(JSONHead& h, std::optional<std::string_view>& out) {
    if (!h.textOrAbsent(out)) return false;
    if (out && out->empty()) out.reset();
    return true;
}

// The members of a rollout's header that sessionMeta takes, each read as the full reading reads it,
// and every other member passed over by its brackets and quotes: the header is read for a few
// short texts, and the base instructions it carries make up nearly all of its bytes. `source` holds
// the source, which is taken only when it is a text. False when the head cannot read the members
// so, when one of them comes twice, and for a source of another kind or a start of the copied
// history, which the full reading reads.
bool headSessionMeta(JSONHead& h, CodexSessionHeader& out, std::optional<JSONValue>& source) {
    uint32_t seen = 0;
    auto first = [&](uint32_t bit) {
        const bool again = seen & bit;
        seen |= bit;
        return !again;
    };
    while (auto key = h.key()) {
        const std::string_view k = *key;
        std::optional<std::string_view>* text = nullptr;
        uint32_t bit = 0;
        if (same(k, "id")) text = &out.id, bit = 1u << 0;
        else if (same(k, "cwd")) text = &out.cwd, bit = 1u << 1;
        else if (same(k, "originator")) text = &out.originator, bit = 1u << 2;
        else if (same(k, "cli_version")) text = &out.cliVersion, bit = 1u << 3;
        else if (same(k, "model_provider")) text = &out.modelProvider, bit = 1u << 4;
        else if (same(k, "history_mode")) text = &out.historyMode, bit = 1u << 5;
        else if (same(k, "forked_from_id")) text = &out.forkedFrom, bit = 1u << 6;
        else if (same(k, "parent_thread_id")) text = &out.parentThread, bit = 1u << 7;
        else if (same(k, "agent_nickname")) text = &out.nickname, bit = 1u << 8;
        else if (same(k, "agent_role")) text = &out.role, bit = 1u << 9;
        else if (same(k, "agent_type")) text = &out.agentType, bit = 1u << 10;
        if (text) {
            if (!first(bit) || !headTextView(h, *text)) return false;
        } else if (same(k, "thread_source")) {
            if (!first(1u << 11) || !h.textOrAbsent(out.threadSource)) return false;
        } else if (same(k, "source")) {
            std::string_view s;
            if (!first(1u << 12) || h.peek() != '"' || !h.text(s)) return false;
            source.emplace(std::string(s));
        } else if (same(k, "git")) {
            if (!first(1u << 13)) return false;
            if (h.peek() != '{') {
                if (!h.skipValue()) return false;
                continue;
            }
            out.hasGit = true;
            h.openObject();
            uint32_t inGit = 0;
            while (auto member = h.key()) {
                const bool branch = same(*member, "branch");
                if (branch || same(*member, "repository_url")) {
                    const uint32_t b = branch ? 1 : 2;
                    if ((inGit & b) || !headTextView(h, branch ? out.gitBranch : out.gitRepo)) return false;
                    inGit |= b;
                } else if (!h.skipValue()) {
                    return false;
                }
            }
            if (h.failed()) return false;
        } else if (same(k, "history_base")) {
            if (!first(1u << 14) || !h.skipValue()) return false;
            out.hasHistoryBase = true;
        } else if (same(k, "subagent_history_start_ordinal")) {
            return false;
        } else if (!h.skipValue()) {
            return false;
        }
    }
    return !h.failed();
}

// The settings of a turn context, pointing into the record.
struct TurnSettings {
    std::optional<std::string_view> model, cwd, effort, approval, sandbox;
};

// The whole payload of a turn context, each setting read as CodexBuilder::turnContext(JSONView)
// reads it (a repeated key keeping its last value); false when the head cannot read it.
bool headTurnContext(JSONHead& h, TurnSettings& out) {
    while (auto key = h.key()) {
        std::optional<std::string_view>* text = same(*key, "model")             ? &out.model
                                           : same(*key, "cwd")             ? &out.cwd
                                           : same(*key, "effort")          ? &out.effort
                                           : same(*key, "approval_policy") ? &out.approval
                                                                           : nullptr;
        if (text) {
            if (!headTextView(h, *text)) return false;
        } else if (!same(*key, "sandbox_policy")) {
            if (!h.skipValue()) return false;
        } else if (h.peek() == '"') {
            std::string_view s;
            if (!h.text(s)) return false;
            out.sandbox = s;
        } else if (h.peek() == '{') {
            std::optional<std::string_view> mode, type;
            if (!h.openObject()) return false;
            while (auto inner = h.key()) {
                if (same(*inner, "mode")) {
                    if (!headTextView(h, mode)) return false;
                } else if (same(*inner, "type")) {
                    if (!headTextView(h, type)) return false;
                } else if (!h.skipValue()) {
                    return false;
                }
            }
            if (h.failed()) return false;
            out.sandbox = mode ? mode : type;
        } else {
            out.sandbox.reset();
            if (!h.skipValue()) return false;
        }
    }
    return !h.failed();
}

// Texts read from the rest of a line, kept with the bytes they were read from. Codex writes some
// records again and again with the same bytes past a part that changes (a turn's ids, written
// first): past it, a reading depends on nothing but the bytes left and the head's state there, so
// a line whose bytes from the head on are those of the last line of the kind read on this thread,
// the head in the same state, holds the texts read then, which are taken without reading again.
// One is kept per thread for each kind of record; a line of another file that matches takes the
// texts its own reading would give, since nothing else goes into them.
template <size_t N>
class RememberedTexts {
public:
    using Places = std::optional<std::string_view>* const[N];

    // The texts at the head into `out`: those kept when the rest of the line and the head's state
    // are the ones they were read at, else what `read` reads (false when it cannot), kept for the
    // next line. The texts taken point into the line or into this memory, until its next use; the
    // head is left where it was when they are kept ones, so nothing may read on after them.
    template <class Read>
    [[gnu::always_inline]] bool take(JSONHead& h, const Places& out, Read read) {
        const std::string_view rest = h.rest();
        const JSONHead::State state = h.state();
        if (kept_ && state == state_ && rest == rest_) {
            for (size_t i = 0; i < N; ++i) *out[i] = texts_[i] ? std::optional<std::string_view>(*texts_[i]) : std::nullopt;
            return true;
        }
        if (!read()) return false;
        rest_.assign(rest);
        state_ = state;
        kept_ = true;
        for (size_t i = 0; i < N; ++i) texts_[i] = *out[i] ? std::optional<std::string>(**out[i]) : std::nullopt;
        return true;
    }

private:
    bool kept_ = false;  // a reading is kept
    std::string rest_;   // the bytes it was read from
    JSONHead::State state_{};
    std::optional<std::string> texts_[N];
};

// headTurnContext with a memory: Codex repeats the settings of the turn before in nearly every turn
// context, and only the turn's ids, written first, change.
bool headTurnSettings(JSONHead& h, TurnSettings& out) {
    thread_local RememberedTexts<5> remembered;
    while (h.nextIs("turn_id") || h.nextIs("root_turn_id"))
        if (!h.skipValue()) return false;
    return remembered.take(h, {&out.model, &out.cwd, &out.effort, &out.approval, &out.sandbox},
                           [&] { return headTurnContext(h, out); });
}

// What the first byte of a string tells of its text trimmed: 1 something is left (a visible ASCII
// character), 0 nothing (the string is empty), -1 cannot tell without reading it whole.
int visibleText(char first) {
    if (first == '"') return 0;
    return first > ' ' && first < 0x7F && first != '\\' ? 1 : -1;
}

// hasContentText over the head of an answer, from just after its role: 1 a text part holds more
// than white space, 0 none does, -1 the head cannot tell (the record is then parsed whole).
int headAnswerText(JSONHead& h) {
    if (!seek(h, "content")) return -1;
    const char first = h.peek();
    if (first == '"') return visibleText(h.textStart());
    if (first != '[') return 0;
    if (!h.openArray()) return -1;
    while (h.element()) {
        if (h.peek() != '{') {
            if (!h.skipValue()) return -1;
            continue;
        }
        if (!h.openObject()) return -1;
        std::string_view type;  // empty when it is no string, which no text part's type is either
        int text = 0;
        while (auto key = h.key()) {
            if (same(*key, "type")) {
                std::optional<std::string_view> word;
                if (!h.stringOrAbsent(word)) return -1;
                type = word.value_or(std::string_view());
            } else {
                if (same(*key, "text")) text = h.peek() == '"' ? visibleText(h.textStart()) : 0;
                if (!h.skipValue()) return -1;
            }
        }
        if (h.failed()) return -1;
        if ((same(type, "input_text") || same(type, "output_text") || same(type, "text")) && text != 0)
            return text;
    }
    return h.failed() ? -1 : 0;
}

// Whether an answer, from just after its role, starts its content as Codex writes it with a text
// part whose text starts with a visible character: then hasContentText holds, and nothing after it
// is read. False when the line says otherwise or cannot tell so early (headAnswerText reads it).
bool answerTextInPlace(std::string_view line, size_t i) {
    std::string_view type;
    const size_t end = plainAfter(line, i, ",\"content\":[{\"type\":\"", &type);
    return end != nowhere && (same(type, "output_text") || same(type, "input_text") || same(type, "text")) &&
           writtenAt(line, end, ",\"text\":\"") && end + 9 < line.size() && visibleText(line[end + 9]) > 0;
}

// outputTextIsError over a tool output's text as written in the line (escapes not undone): 1 the
// text starts with an "Exit code: " header of a code other than 0, 0 it does not, -1 the written
// form cannot tell (an escape in the header's place, a JSON text, a character after the code that
// might be a digit of another script).
int headOutputError(std::string_view raw) {
    constexpr std::string_view header = "Exit code: ";
    if (raw.substr(0, header.size() + 1).find('\\') != std::string_view::npos || raw.starts_with("{")) return -1;
    if (!raw.starts_with(header)) return 0;
    size_t end = header.size();
    while (end < raw.size() && ((raw[end] >= '0' && raw[end] <= '9') || raw[end] == '-')) ++end;
    if (end < raw.size()) {
        const auto next = static_cast<unsigned char>(raw[end]);
        if (next >= 0x80 || (next == '\\' && (end + 1 >= raw.size() || raw[end + 1] == 'u'))) return -1;
    }
    const auto code = CodexTools::exitCodeHeader(raw.substr(0, end));
    return code && *code != 0 ? 1 : 0;
}

// Whether the arguments of a call, as written in the line, surely hold no patch for a call that is
// not the patch tool's (mayHoldPatch over their text): no asterisks and no escape that could stand
// for one or for a backslash.
bool surelyNoPatch(std::string_view rawArguments) {
    return rawArguments.find("***") == std::string_view::npos && rawArguments.find("\\u") == std::string_view::npos &&
           rawArguments.find("\\\\") == std::string_view::npos;
}

// CodexText::itemText and imageCountOfItem over the head of a user message item, from just after
// its type: its content parts read whole. False when the head cannot read them (a text with
// escapes or bytes that are not UTF-8, content that is no list).
bool headUserItem(JSONHead& h, std::string& text, size_t& images) {
    if (!seek(h, "content") || h.peek() != '[' || !h.openArray()) return false;
    bool first = true;
    while (h.element()) {
        if (h.peek() != '{') {
            if (!h.skipValue()) return false;
            continue;
        }
        if (!h.openObject()) return false;
        std::optional<std::string_view> type, partText;
        bool path = false;
        while (auto key = h.key()) {
            if (same(*key, "type") || same(*key, "text")) {
                if (!h.textOrAbsent(same(*key, "type") ? type : partText)) return false;
            } else if (same(*key, "path")) {
                path = h.peek() == '"';
                if (!h.skipValue()) return false;
            } else if (!h.skipValue()) {
                return false;
            }
        }
        if (h.failed()) return false;
        if (!type) continue;
        if (same(*type, "text") && partText) {
            if (!first) text += '\n';
            text += *partText;
            first = false;
        } else if (same(*type, "image") || (same(*type, "local_image") && path)) {
            ++images;
        }
    }
    return !h.failed();
}

// A user message item from just after its type as Codex writes one with a single text part: its id,
// then that part (its text a kept text, no elements marked in it), whose text headUserItem would
// take as the whole text, with no image. False for any other item, which headUserItem reads.
bool userTextInPlace(std::string_view line, size_t i, std::string_view& text) {
    constexpr char part[] = ",\"content\":[{\"type\":\"text\",\"text\":";
    const size_t afterID = plainAfter(line, i, ",\"id\":\"");
    if (afterID == nowhere || !writtenAt(line, afterID, part)) return false;
    JSONHead at(line, afterID + sizeof part - 1, 5, false);
    return at.text(text) && writtenAt(line, at.offset(), ",\"text_elements\":[]}]");
}

// The name and call id of a call and its member `third` (read by `readThird`), each the first where
// Codex writes it: false when the head cannot read them, or the payload ends first.
template <size_t N, class ReadThird>
bool headCall(JSONHead& h, const char (&third)[N], std::string_view& name, std::string_view& id, ReadThird readThird) {
    bool named = false, identified = false, read = false;
    while (!named || !identified || !read) {
        auto key = h.key();
        if (!key) return false;
        if (same(*key, "name") && !named) {
            if (!h.text(name)) return false;
            named = true;
        } else if (same(*key, "call_id") && !identified) {
            if (!h.text(id)) return false;
            identified = true;
        } else if (same(*key, third) && !read) {
            if (!readThird()) return false;
            read = true;
        } else if (!h.skipValue()) {
            return false;
        }
    }
    return true;
}

// structuredPaths over the "changes" object at the head's place, each change read whole: false when
// the head cannot read them (a path not plainly written, a change whose type is no text).
bool headChangedPaths(JSONHead& h, std::vector<std::string>& out) {
    struct Change {
        std::string_view path;
        bool object = false;
        std::string_view type;
        std::optional<std::string_view> movedTo;
    };
    thread_local std::vector<Change> changes;
    changes.clear();
    out.clear();
    if (!h.openObject()) return false;
    while (auto key = h.key()) {
        if (!JSONHead::validUTF8(*key)) return false;
        Change& c = changes.emplace_back(Change{*key});
        if (h.peek() != '{') {
            if (!h.skipValue()) return false;
            continue;
        }
        c.object = true;
        h.openObject();
        std::optional<std::string_view> type;
        while (auto k = h.key()) {
            if (same(*k, "type")) {
                if (!h.stringOrAbsent(type)) return false;
            } else if (same(*k, "move_path")) {
                if (!headTextView(h, c.movedTo)) return false;
            } else if (!h.skipValue()) {
                return false;
            }
        }
        // A change keyed by its kind instead of a type is left to the full parse.
        if (h.failed() || !type) return false;
        c.type = *type;
    }
    if (h.failed()) return false;
    // In the order of the keys, the last of equal keys winning, as a loose object holds them. Most
    // changes name one file, where the sort would still take a buffer.
    if (changes.size() > 1) std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.path < b.path; });
    for (size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        if ((i + 1 < changes.size() && changes[i + 1].path == c.path) || !c.object) continue;
        if (c.type == "add" || c.type == "delete") {
            out.emplace_back(c.path);
        } else if (c.type == "update") {
            out.emplace_back(c.path);
            if (c.movedTo) out.emplace_back(*c.movedTo);
        }
    }
    return true;
}

// A finished file change item from just after its type: its id (none unless a non-empty text), the
// paths its changes name (`isMap` whether they are an object) and whether it failed or was declined.
struct FileChangeHead {
    std::optional<std::string_view> id;
    bool isMap = false;
    std::vector<std::string> paths;
    bool failed = false;
};

bool headFileChange(JSONHead& h, FileChangeHead& out) {
    out.id.reset();
    out.isMap = false;
    out.paths.clear();
    std::optional<std::string_view> status;
    while (auto key = h.key()) {
        if (same(*key, "id")) {
            if (!headTextView(h, out.id)) return false;
        } else if (same(*key, "changes")) {
            out.isMap = h.peek() == '{';
            if (out.isMap ? !headChangedPaths(h, out.paths) : !h.skipValue()) return false;
            if (!out.isMap) out.paths.clear();
        } else if (same(*key, "type")) {
            // The item's type again, which the full parse would take in place of the one read.
            return false;
        } else if (same(*key, "status")) {
            if (!h.stringOrAbsent(status)) return false;
        } else if (!h.skipValue()) {
            return false;
        }
    }
    out.failed = status && (*status == "failed" || *status == "declined");
    return !h.failed();
}

// The envelope of a record as Codex writes every one, compared in place:
// {"timestamp":"<24 bytes>","ordinal":<n>,"type":"<type>","payload":{ and the payload's own
// "type" when it comes first. Not read for any other shape, which headRecordStart then reads
// member by member; both accept the same lines where this one reads anything. Plain views and
// flags, filled in place by either reading, so that they stay in registers through the skim's
// dispatch: an envelope returned as an optional was built on the stack and copied out of it.
struct Envelope {
    std::string_view timestamp, type, kind;
    bool timed = false;  // the record has a time (every record in Codex's own layout)
    bool kinded = false;  // `kind` was read
    // The time was found in the minute of the record before (ISOTimes::ofRecordInMinute) and read
    // into `time`: most records share their minute.
    bool inMinute = false;
    double time = 0;
    size_t at = 0;  // just inside the payload, or after its "type" when `kind` was read
};

// The end of the run of ASCII digits at `i` in a padded line, found in one step; `nowhere` for a
// run of 16 digits or more (a record's ordinal has a few), which the head reads instead. The run
// may go on past the line's end into the padding: a caller compares what follows within the line.
[[gnu::always_inline]] inline size_t digitsEnd(std::string_view line, size_t i) {
#if defined(__SSE2__)
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
    const __m128i offset = _mm_sub_epi8(w, _mm_set1_epi8('0'));
    const auto digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset)));
    const unsigned others = ~digits & 0xFFFF;
    return others ? i + static_cast<size_t>(__builtin_ctz(others)) : nowhere;
#else
    for (size_t end = i; end < i + 16; ++end)
        if (static_cast<unsigned char>(line.data()[end] - '0') > 9) return end;
    return nowhere;
#endif
}

// Past a member `key` (written with its comma, quotes and colon) whose value is true or false, or
// `nowhere`, as plainAfter passes a text.
template <size_t N>
[[gnu::always_inline]] inline size_t pastFlag(std::string_view line, size_t i, const char (&key)[N]) {
    if (i == nowhere || !writtenAt(line, i, key)) return nowhere;
    i += N - 1;
    return writtenAt(line, i, "true") ? i + 4 : writtenAt(line, i, "false") ? i + 5 : nowhere;
}

// The same for a whole number without sign or leading zero, fraction or exponent, which the line
// goes on after.
template <size_t N>
[[gnu::always_inline]] inline size_t pastCount(std::string_view line, size_t i, const char (&key)[N]) {
    if (i == nowhere || !writtenAt(line, i, key)) return nowhere;
    i += N - 1;
    const size_t end = digitsEnd(line, i);
    if (end == nowhere || end == i || end >= line.size() || (line[i] == '0' && end > i + 1)) return nowhere;
    return line[end] == '.' || line[end] == 'e' || line[end] == 'E' ? nowhere : end;
}

// Whether the 24 bytes at `p`, a record's time as Codex writes it, hold no quote, backslash or
// control byte (JSONHead::stringStop's stops), seen in two overlapping loads of 16 bytes at once
// where the scan for the stop takes two steps and their bookkeeping. The bytes must be readable.
[[gnu::always_inline]] inline bool plainStamp(const char* p) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
    auto stops = [&](__m128i w) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, quote), _mm_cmpeq_epi8(w, slash)),
                            _mm_cmpeq_epi8(_mm_max_epu8(w, control), control));
    };
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    return _mm_movemask_epi8(_mm_or_si128(stops(low), stops(high))) == 0;
#else
    for (size_t i = 0; i < 24; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == '"' || c == '\\' || c < 0x20) return false;
    }
    return true;
#endif
}

bool headEnvelope(std::string_view line, Envelope& e) {
    constexpr size_t stamp = 14, stampEnd = stamp + 24, number = stampEnd + 12;
    // The time is a plain string of 24 bytes when none of them stops one and its quote follows. A
    // time in the minute of the record before is made of digits and separators alone, which tells
    // so without the look for stops.
    if (!writtenAt(line, 0, "{\"timestamp\":\"") || !writtenAt(line, stampEnd, "\",\"ordinal\":")) return false;
    double time = 0;
    const bool inMinute = ISOTimes::ofRecordInMinute(std::string_view(line.data() + stamp, 24), time);
    if (!inMinute && !plainStamp(line.data() + stamp)) return false;
    const size_t i = digitsEnd(line, number);
    if (i == number || i == nowhere || (line[number] == '0' && i > number + 1) || !writtenAt(line, i, ",\"type\":\""))
        return false;
    const size_t typeStart = i + 9;
    const size_t typeEnd = JSONHead::stringStop(line, typeStart);
    if (!writtenAt(line, typeEnd, "\",\"payload\":{")) return false;
    e.timestamp = std::string_view(line.data() + stamp, 24);
    e.timed = true;
    e.inMinute = inMinute;
    e.time = time;
    e.type = std::string_view(line.data() + typeStart, typeEnd - typeStart);
    e.at = typeEnd + 13;
    if (writtenAt(line, e.at, "\"type\":\"")) {
        const size_t kindStart = e.at + 8;
        const size_t kindEnd = JSONHead::stringStop(line, kindStart);
        if (kindEnd < line.size() && line[kindEnd] == '"') {
            e.kind = std::string_view(line.data() + kindStart, kindEnd - kindStart);
            e.kinded = true;
            e.at = kindEnd + 1;
        }
    }
    return true;
}

// A record's members up to its "payload", in any order, as far as skim reads them: its time and
// type (each at most once, plain strings) into `e`, other members scalars; the payload's own
// type is left to the caller. False when it cannot.
bool headRecordStart(JSONHead& h, Envelope& e) {
    bool typed = false;
    if (!h.openObject()) return false;
    for (;;) {
        std::optional<std::string_view> key;
        // Codex's own order first, each a plain comparison.
        if (h.nextIs("timestamp")) key = "timestamp";
        else if (h.nextIs("ordinal")) key = "ordinal";
        else if (h.nextIs("type")) key = "type";
        else if (h.nextIs("payload")) key = "payload";
        else key = h.key();
        if (!key) return false;
        if (same(*key, "payload")) break;
        std::string_view s;
        if (same(*key, "timestamp") && !e.timed) {
            if (!h.string(s)) return false;
            e.timestamp = s;
            e.timed = true;
        } else if (same(*key, "type") && !typed) {
            if (!h.string(s)) return false;
            e.type = s;
            typed = true;
        } else if (same(*key, "timestamp") || same(*key, "type") || !h.skipScalar()) {
            return false;
        }
    }
    return typed && h.peek() == '{' && h.openObject();
}

// The line ends with its record's closing brace, white space after it allowed. Codex writes none:
// the brace is looked at first, and the white space only when it is not last.
[[gnu::always_inline]] inline bool endsRecord(std::string_view line) {
    if (!line.empty() && line.back() == '}') return true;
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
    return end > 0 && line[end - 1] == '}';
}

}  // namespace

// Most of a rollout's bytes and JSON tokens sit in records read for their kind and time alone
// (state snapshots, token records, reasoning, instructions, finished items other than prompts and
// file changes) and in the rate limits beside each token count: those records, and turn contexts,
// are read only up to the members the builder needs (JSONHead), the rest of the line unread, since
// Codex writes every line itself and a damaged byte inside a part never read changes nothing the
// reader reports. A rollout's header is read member by member to its end, its base instructions
// (most of its bytes) passed over unread.
// Only complete lines of the envelope layout outside a parent's copied history are skimmed, in the
// member order Codex writes, and only the record kinds listed here; every other record, and any
// line the head cannot read, is parsed whole. A kind read for its contents in ingest must not be
// taken here without the same reading.
// Every reading of the head is inlined into it, so that the head stays in registers through a
// record.
bool CodexBuilder::headUsageRecord(std::string_view line, std::optional<std::string_view>& responseID,
                                   std::optional<std::string_view>& recordModel, std::optional<CodexRawUsage>& recordUsage) {
    if (!endsRecord(line)) return false;
    Envelope e;
    const bool enveloped = headEnvelope(line, e);
    JSONHead h = enveloped ? JSONHead(line, e.at, 2, e.kinded) : JSONHead(line);
    if (!enveloped && !headRecordStart(h, e)) return false;
    if (!same(e.type, "token_usage_record")) return false;
    int read = 0;  // bits: 1 the response id, 2 the model, 4 the usage
    while (read != 7) {
        auto key = h.key();
        if (!key) break;
        if (same(*key, "response_id") || same(*key, "model")) {
            const bool isModel = same(*key, "model");
            if (!headTextView(h, isModel ? recordModel : responseID)) return false;
            read |= isModel ? 2 : 1;
        } else if (same(*key, "usage")) {
            if (!headUsageOrScalar(h, recordUsage)) return false;
            read |= 4;
        } else if (!h.skipValue()) {
            return false;
        }
    }
    return !h.failed();
}

[[gnu::flatten]] bool CodexBuilder::skim(std::string_view line) {
    // Before the first record the format is not known yet: only a header, which tells it, is read.
    if (bare || gate.phase != CodexReplayGate::Phase::off) return false;
    // A record whose end is missing is no record (a line cut short is parsed whole, and refused).
    if (!endsRecord(line)) return false;

    Envelope e;
    const bool enveloped = headEnvelope(line, e);
    JSONHead h = enveloped ? JSONHead(line, e.at, 2, e.kinded) : JSONHead(line);
    if (!enveloped && !headRecordStart(h, e)) return false;
    const std::string_view type = e.type;
    if (!formatKnown && !same(type, "session_meta")) return false;
    const std::optional<double> time = e.inMinute ? std::optional<double>(e.time)
                                       : e.timed  ? ISOTimes::ofRecord(e.timestamp)
                                                  : std::nullopt;

    if (same(type, "world_state")) {
        touch(time);
        boundPending();
        return true;
    }
    if (same(type, "token_usage_record")) {
        // Kept as its line, read only when a compaction names a record (or the builder is stored).
        touch(time);
        usageRecordLine(line, time);
        boundPending();
        return true;
    }
    if (same(type, "turn_context")) {
        TurnSettings got;
        if (!headTurnSettings(h, got)) return false;
        touch(time);
        turnContext(got.model, got.cwd, got.effort, got.approval, got.sandbox);
        boundPending();
        return true;
    }
    if (same(type, "session_meta")) {
        // A header's payload is an object, which tells the envelope format.
        CodexSessionHeader header;
        std::optional<JSONValue> source;
        if (!headSessionMeta(h, header, source)) return false;
        formatKnown = true;
        header.source = source ? &*source : nullptr;
        sessionMeta(header, time);
        boundPending();
        return true;
    }
    if (!same(type, "response_item") && !same(type, "event_msg")) return false;
    if (!e.kinded && (!h.nextIs("type") || !h.string(e.kind))) return false;
    const std::string_view kind = e.kind;

    if (same(type, "response_item")) {
        if (same(kind, "reasoning")) {
            touch(time);
            agentActivity(time);
        } else if (same(kind, "function_call_output") || same(kind, "custom_tool_call_output")) {
            // The call id and the output's text, each where Codex writes it: after the output's own
            // id, else anywhere. Written so, the output is left where it starts (`atOutput`) until
            // it is known whether a patch waits for it: else only its first bytes are read.
            std::optional<std::string_view> id, output;
            bool atOutput = false;
            if (const size_t afterID = plainAfter(line, h.offset(), ",\"id\":\""); afterID != nowhere && h.afterValue()) {
                JSONHead at(line, afterID, 2, true);
                std::string_view s;
                if (at.nextIs("call_id") && at.text(s) && at.nextIs("output") && at.peek() == '"') {
                    id = s;
                    h = at;
                    atOutput = true;
                }
            }
            while (!atOutput && (!id || !output)) {
                auto key = h.key();
                if (!key) return false;
                std::string_view s;
                if (same(*key, "call_id") && !id) {
                    if (!h.text(s)) return false;
                    id = s;
                } else if (same(*key, "output") && !output) {
                    if (!h.rawString(s)) return false;
                    output = s;
                } else if (!h.skipValue()) {
                    return false;
                }
            }
            const auto waiting = id->empty() ? pendingPatches.end() : pendingPatches.find(*id);
            if (waiting != pendingPatches.end()) {
                // The outcome of a patch: its text tells whether the patch's files were written.
                thread_local std::string text;
                if (std::string_view o; atOutput) {
                    if (!h.rawString(o)) return false;
                    output = o;
                }
                if (!JSONHead::unescape(*output, text) || text.starts_with("{")) return false;
                const auto code = CodexTools::exitCodeHeader(text);
                touch(time);
                settleCall(*id);
                const std::vector<std::string> paths = std::move(waiting->second);
                pendingPatches.erase(waiting);
                patchOutcome(paths, text, code && *code != 0);
            } else {
                // The header is all that is read of the text, from where it starts in the line: the
                // string's closing quote ends the header as any byte but a digit does, so the
                // reading comes out as over the string alone, where it can tell.
                const int error = headOutputError(atOutput ? line.substr(h.offset() + 1) : *output);
                if (error < 0) return false;
                touch(time);
                if (!id->empty()) settleCall(*id);
                if (error) noteToolError();
            }
            agentActivity(time);
        } else if (same(kind, "function_call")) {
            std::string_view name, id, arguments;
            // Codex writes the call's status and id, then its name, arguments and call id.
            bool read = false;
            if (const size_t afterID = pastStatusAndID(line, h.offset()); afterID != nowhere && h.afterValue()) {
                JSONHead at(line, afterID, 2, true);
                read = at.nextIs("name") && at.text(name) && at.nextIs("arguments") && at.rawString(arguments) &&
                       at.nextIs("call_id") && at.text(id);
                if (read) h = at;
            }
            if (!read && !headCall(h, "arguments", name, id, [&] { return h.rawString(arguments); })) return false;
            if (name.empty() || same(name, "apply_patch") || same(name, "applypatch") || !surelyNoPatch(arguments))
                return false;
            touch(time);
            call(name, id.empty() ? std::nullopt : std::optional(id), nullptr, std::nullopt, time);
        } else if (same(kind, "custom_tool_call")) {
            std::string_view name, id;
            std::optional<std::string> input;
            // Codex writes the call's own id and status, then its call id, name and input.
            bool read = false;
            if (const size_t afterStatus = plainAfter(line, plainAfter(line, h.offset(), ",\"id\":\""), ",\"status\":\"");
                afterStatus != nowhere && h.afterValue()) {
                JSONHead at(line, afterStatus, 2, true);
                read = at.nextIs("call_id") && at.text(id) && at.nextIs("name") && at.text(name) && at.nextIs("input") &&
                       at.unescaped(input.emplace());
                if (read) h = at;
            }
            if (!read && !headCall(h, "input", name, id, [&] { return h.unescaped(input.emplace()); })) return false;
            touch(time);
            call(name.empty() ? "tool" : name, id.empty() ? std::nullopt : std::optional(id), nullptr, input, time);
        } else if (same(kind, "message")) {
            std::string_view role;
            // Codex writes the message's id (after its status, when it has one), then its role.
            if (const size_t end = plainAfter(line, pastStatusAndID(line, h.offset()), ",\"role\":\"", &role);
                end != nowhere && h.afterValue()) {
                h = JSONHead(line, end, 2, true);
            } else if (!seek(h, "role") || !h.string(role)) {
                return false;
            }
            if (same(role, "assistant")) {
                const int text = answerTextInPlace(line, h.offset()) ? 1 : headAnswerText(h);
                if (text < 0) return false;
                touch(time);
                if (text > 0) answer(time);
            } else {
                touch(time);
            }
        } else {
            return false;
        }
    } else if (same(kind, "agent_message") || same(kind, "agent_reasoning")) {
        touch(time);
        agentActivity(time);
    } else if (same(kind, "item_completed")) {
        std::string_view itemKind;
        // Codex writes the thread's and the turn's ids first, then the item with its type.
        const size_t ids = plainAfter(line, plainAfter(line, h.offset(), ",\"thread_id\":\""), ",\"turn_id\":\"");
        if (const size_t end = plainAfter(line, ids, ",\"item\":{\"type\":\"", &itemKind); end != nowhere && h.afterValue()) {
            h = JSONHead(line, end, 3, true);
        } else if (!seek(h, "item") || !h.openObject() || !h.nextIs("type") || !h.string(itemKind)) {
            return false;
        }
        if (same(itemKind, "UserMessage")) {
            std::string_view prompt;
            std::string joined;
            size_t images = 0;
            if (!h.afterValue() || !userTextInPlace(line, h.offset(), prompt)) {
                if (!headUserItem(h, joined, images)) return false;
                prompt = joined;
            }
            touch(time);
            userPrompt(CodexText::promptView(prompt), images, time);
        } else if (same(itemKind, "FileChange")) {
            thread_local FileChangeHead change;
            if (!headFileChange(h, change)) return false;
            touch(time);
            structuredPatch(change.isMap, change.paths, change.id, !change.failed);
        } else if (!same(itemKind, "AgentMessage") && !same(itemKind, "Reasoning") &&
                   !same(itemKind, "CommandExecution") && !same(itemKind, "McpToolCall") && !same(itemKind, "WebSearch")) {
            return false;
        } else {
            touch(time);
        }
    } else if ((same(kind, "task_started") || same(kind, "turn_started")) && time) {
        touch(time);
        startTurn(time);
    } else if ((same(kind, "task_complete") || same(kind, "turn_complete") || same(kind, "turn_aborted")) && time && turnStart &&
               *time > *turnStart) {
        // The turn's span is known from its start and this time; its reported duration is not used.
        touch(time);
        closeTurn(time, std::nullopt);
        pending.clear();
        endedOnAssistant = !same(kind, "turn_aborted");
    } else if (same(kind, "thread_settings_applied")) {
        if (!seek(h, "thread_settings") || h.peek() != '{') return false;
        // A thread's settings are written again with the same bytes as its earlier records, each
        // time the settings are applied: read once.
        thread_local RememberedTexts<3> remembered;
        std::optional<std::string_view> settingsModel, settingsCwd, settingsEffort;
        const bool read = remembered.take(h, {&settingsModel, &settingsCwd, &settingsEffort}, [&] {
            if (!h.openObject()) return false;
            while (auto key = h.key()) {
                std::optional<std::string_view>* text = same(*key, "model")              ? &settingsModel
                                                        : same(*key, "cwd")              ? &settingsCwd
                                                        : same(*key, "reasoning_effort") ? &settingsEffort
                                                                                         : nullptr;
                if (text ? !headTextView(h, *text) : !h.skipValue()) return false;
            }
            return !h.failed();
        });
        if (!read) return false;
        touch(time);
        threadSettings(settingsModel, settingsCwd, settingsEffort);
    } else if (same(kind, "token_count")) {
        std::optional<CodexRawUsage> total, last;
        // Codex writes the running total first in the info, then the last response's usage: each
        // read in place when it is written so, the rest of the info member by member.
        constexpr char totalKey[] = ",\"info\":{\"total_token_usage\":";
        constexpr char lastKey[] = ",\"last_token_usage\":";
        bool inInfo = false;
        if (h.afterValue() && writtenAt(line, h.offset(), totalKey)) {
            if (JSONHead inTotal(line, h.offset() + sizeof totalKey - 1, 3, false); headSixCounts(inTotal, total)) {
                h = inTotal;
                inInfo = true;
            }
            if (inInfo && writtenAt(line, h.offset(), lastKey))
                if (JSONHead inLast(line, h.offset() + sizeof lastKey - 1, 3, false); headSixCounts(inLast, last)) h = inLast;
        }
        if (!inInfo && (!seek(h, "info") || h.peek() != '{' || !h.openObject())) return false;
        // Then whether that usage counts the reasoning and the model's context window, where the
        // info ends.
        bool infoRead = false;
        if (inInfo) {
            const size_t end = pastCount(line, pastFlag(line, h.offset(), ",\"last_usage_includes_reasoning\":"),
                                         ",\"model_context_window\":");
            infoRead = end != nowhere && line[end] == '}';
            if (infoRead) h = JSONHead(line, end + 1, 2, true);
        }
        std::optional<std::string> infoModel;
        while (auto key = infoRead ? std::nullopt : h.key()) {
            if (same(*key, "total_token_usage") || same(*key, "last_token_usage")) {
                if (!headUsageOrScalar(h, same(*key, "total_token_usage") ? total : last)) return false;
            } else if (same(*key, "model")) {
                std::string_view m;
                if (h.peek() == '"') {
                    if (!h.text(m)) return false;
                    infoModel = m.empty() ? std::nullopt : std::optional<std::string>(m);
                } else if (h.skipScalar()) {
                    infoModel.reset();
                } else {
                    return false;
                }
            } else if (!h.skipValue()) {
                // Any other member passed over whole, in place where it is a flag or a plain count:
                // the full reading takes none of them.
                return false;
            }
        }
        if (h.failed()) return false;
        touch(time);
        tokenCount(true, total, last, std::nullopt, infoModel, time);
    } else {
        return false;
    }
    boundPending();
    return true;
}

}  // namespace ludrel

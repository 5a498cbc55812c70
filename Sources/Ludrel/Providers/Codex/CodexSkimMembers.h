#pragma once
// The skim's readings of the payload members it takes in, private to CodexSkim.cpp (nothing else
// includes it): each reads what the full reading (CodexBuilder.cpp) takes from the same members, or
// says it cannot, and the line is then parsed whole. Internal to the one file that includes it, and
// inlined into the skim.

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Providers/Codex/CodexBuilder.h"
#include "Ludrel/Providers/Codex/CodexSkimHead.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Util/JSONHead.h"

namespace ludrel {

namespace {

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

}  // namespace

}  // namespace ludrel

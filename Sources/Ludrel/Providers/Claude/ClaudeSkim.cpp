// The fast reading of a Claude Code log's common records: ClaudeBuilder::ingestPadded, which reads
// a reply, a prompt record of tool results or of a plain prompt, a naming record or a record kept
// for its shared members alone member by member (JSONHead), every other value passed over unparsed.
//
// Why it exists: most of a log's bytes sit in values the builder never looks at (tool schemas,
// prompt snapshots, attachments, long answers), and parsing every line whole costs most of the
// reader's time (bench/bench_log_mix.cpp: BM_ClaudeLogsOneCore against BM_ClaudeLinesParsedOnly).
// Its readings are inlined into one function (gnu::flatten, always_inline) and its scratch kept
// per thread (thread_local), so that the head stays in registers through a record; beside
// Util/JSONHead, this file and CodexSkim.cpp are the builders' only ones with those attributes,
// and their compile cost stays here. What it takes in must be exactly what the full reading
// (ClaudeBuilder.cpp) takes from the same line: ClaudeBuilder.PaddedLinesComeToTheStateOfTheFullParse
// (Tests/Ludrel/Providers/Claude/ClaudeBuilderTests.cpp) and the fuzz target fuzz/fuzz_claude.cpp
// compare the two readings' stored forms byte for byte.

#include <cmath>
#include <string>

#include "Ludrel/Providers/Claude/ClaudeBuilder.h"
#include "Ludrel/Providers/Claude/ClaudeBuilderIngest.h"
#include "Ludrel/Util/ISOTimes.h"
#include "Ludrel/Util/JSONHead.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

void ClaudeBuilder::ingestPadded(std::string_view line) {
    if (ClaudeBuilderIngest::skim(*this, line)) return;
    if (auto record = JSONLine::parse(line, true)) ClaudeBuilderIngest::record(*this, *record);
}

namespace {

// The kinds of record read for more than the members every record shares; asked of nearly every
// line, and no two of them are of one length. `type` must be padded (JSONHead::equal).
bool readBeyondCommon(std::string_view type) {
    switch (type.size()) {
    case 4: return JSONHead::equal(type, "user");
    case 6: return JSONHead::equal(type, "system");
    case 7: return JSONHead::equal(type, "summary");
    case 8: return JSONHead::equal(type, "ai-title");
    case 9: return JSONHead::equal(type, "assistant");
    case 10: return JSONHead::equal(type, "agent-name");
    case 11: return JSONHead::equal(type, "last-prompt");
    case 12: return JSONHead::equal(type, "custom-title");
    case 25: return JSONHead::equal(type, "artifact-autoreact-ledger");
    default: return false;
    }
}

// A record's time, as a call: inlined, its reading took registers the key loop of the skim keeps
// its state in, which cost the skim more than the call.
[[gnu::noinline]] std::optional<double> recordTime(std::string_view text) { return ISOTimes::ofRecord(text); }

// A count of a usage as JSONView::int_ takes it, for the plain whole numbers a machine writes (null
// is none); false for anything else.
[[gnu::always_inline]] inline bool headCount(JSONHead& h, int64_t& out) {
    if (h.peek() == 'n') {
        out = 0;
        return h.null();
    }
    return h.count(out);
}

// Whether the next member of the object at the head's place is `key`, written as Claude Code writes
// it (JSONHead::nextIsAfter): then its key is passed, `m` is `as` and `at` is `next`, the place after
// `key` in the order the caller follows.
template <JSONHead::After key, class Member>
[[gnu::always_inline]] inline bool writtenNext(JSONHead& h, size_t& at, size_t next, Member& m, Member as) {
    if (!h.nextIsAfter<key>()) return false;
    at = next;
    m = as;
    return true;
}

}  // namespace

// The parts of a reply's message that the builder takes in, as the head reads them: what
// ClaudeBuilderIngest::assistant reads of the same message, a repeated key keeping its last value.
struct ReplyHead {
    struct Block {
        std::optional<std::string_view> type, name, id, filePath, notebookPath;
        bool inputObject = false;
        bool visibleText = false;  // a "text" member with more than white space
    };
    static constexpr size_t kBlocks = 8;

    std::optional<std::string_view> model, id;
    std::optional<TokenUsage> tokens;
    std::optional<std::pair<int64_t, int64_t>> web;
    Block blocks[kBlocks];
    size_t blockCount = 0;

    // The message at the head's place, read whole; false (leaving the record to the full parse) for
    // one this reading does not take: a message of another role, a text it keeps not plainly
    // written, a count that is no plain whole number, a call of the publishing tool with its input,
    // more blocks than it keeps.
    [[gnu::always_inline]] bool read(JSONHead& h);

private:
    [[gnu::always_inline]] bool readUsage(JSONHead& h);
    [[gnu::always_inline]] bool readBlock(JSONHead& h, Block& block);
};

inline bool ReplyHead::read(JSONHead& h) {
    // Each block is cleared as it is read: the whole of them is a kilobyte.
    model.reset();
    id.reset();
    tokens.reset();
    web.reset();
    blockCount = 0;
    if (!h.openObject()) return false;
    enum Member { idKey, modelKey, roleKey, contentKey, usageKey, otherKey };
    auto take = [&](Member m) __attribute__((always_inline)) {
        switch (m) {
        case idKey: return h.textOrAbsent(id);
        case modelKey: return h.textOrAbsent(model);
        case roleKey: {
            std::optional<std::string_view> role;
            return h.textOrAbsent(role) && (!role || JSONHead::equal(*role, "assistant"));
        }
        case usageKey: return readUsage(h);
        case contentKey:
            blockCount = 0;
            return h.eachObject([&]() __attribute__((always_inline)) { return blockCount < kBlocks && readBlock(h, blocks[blockCount++]); });
        default: return h.skipValue();
        }
    };
    // Claude Code writes a reply's members in this order: each written so is known by its key
    // compared in place (a member it left out passed by the next comparisons), any other by key().
    size_t at = 0;
    auto inOrder = [&](Member& m) __attribute__((always_inline)) {
        switch (at) {
        case 0:
            if (writtenNext<"id">(h, at, 1, m, idKey)) return true;
            // A message that starts otherwise is read by key() alone.
            at = 9;
            return false;
        case 1: if (writtenNext<"type">(h, at, 2, m, otherKey)) return true; [[fallthrough]];
        case 2: if (writtenNext<"role">(h, at, 3, m, roleKey)) return true; [[fallthrough]];
        case 3: if (writtenNext<"model">(h, at, 4, m, modelKey)) return true; [[fallthrough]];
        case 4: if (writtenNext<"content">(h, at, 5, m, contentKey)) return true; [[fallthrough]];
        case 5: if (writtenNext<"stop_reason">(h, at, 6, m, otherKey)) return true; [[fallthrough]];
        case 6: if (writtenNext<"stop_sequence">(h, at, 7, m, otherKey)) return true; [[fallthrough]];
        case 7: if (writtenNext<"usage">(h, at, 8, m, usageKey)) return true; [[fallthrough]];
        case 8: if (writtenNext<"stop_details">(h, at, 9, m, otherKey)) return true; [[fallthrough]];
        default: return false;
        }
    };
    for (;;) {
        Member m;
        if (!inOrder(m)) {
            const auto key = h.key();
            if (!key) break;
            m = JSONHead::equal(*key, "model")     ? modelKey
                : JSONHead::equal(*key, "id")      ? idKey
                : JSONHead::equal(*key, "role")    ? roleKey
                : JSONHead::equal(*key, "usage")   ? usageKey
                : JSONHead::equal(*key, "content") ? contentKey
                                                   : otherKey;
        }
        if (!take(m)) return false;
    }
    return !h.failed();
}

inline bool ReplyHead::readUsage(JSONHead& h) {
    tokens.reset();
    web.reset();
    if (h.peek() != '{') return h.skipValue();
    TokenUsage t;
    // The counts lead the object in this order as the agent writes it: read in one go.
    if (int64_t n[4]; h.leadingCounts(n, "input_tokens", "cache_creation_input_tokens", "cache_read_input_tokens", "output_tokens")) {
        t.input = n[0];
        t.cacheWrite = n[1];
        t.cacheRead = n[2];
        t.output = n[3];
        // Claude Code writes the rest in this order too: its small objects of counts, which the
        // member-by-member reading would pass over (or read) by their brackets, are compared in place.
        int64_t one[1], two[2];
        if (JSONHead at = h; at.nextIsAfter<"output_tokens_details">() && at.counts(one, "thinking_tokens")) h = at;
        if (JSONHead at = h; at.nextIsAfter<"server_tool_use">() && at.counts(two, "web_search_requests", "web_fetch_requests")) {
            h = at;
            web = std::pair(two[0], two[1]);
        }
        if (h.nextIsAfter<"service_tier">() && !h.skipValue()) return false;
        if (JSONHead at = h; at.nextIsAfter<"cache_creation">() && at.counts(two, "ephemeral_1h_input_tokens", "ephemeral_5m_input_tokens")) h = at;
        if (h.nextIsAfter<"inference_geo">() && !h.skipValue()) return false;
        if (h.nextIsAfter<"iterations">() && !h.eachObject([]() __attribute__((always_inline)) { return false; })) return false;
        if (h.nextIsAfter<"speed">() && !h.skipValue()) return false;
        if (h.nextIsAfter<"fallback_credit">() && !h.skipValue()) return false;
    } else {
        h.openObject();
    }
    while (const auto key = h.key()) {
        int64_t* count = JSONHead::equal(*key, "input_tokens")                  ? &t.input
                         : JSONHead::equal(*key, "output_tokens")               ? &t.output
                         : JSONHead::equal(*key, "cache_read_input_tokens")     ? &t.cacheRead
                         : JSONHead::equal(*key, "cache_creation_input_tokens") ? &t.cacheWrite
                                                                                : nullptr;
        if (count) {
            if (!headCount(h, *count)) return false;
        } else if (JSONHead::equal(*key, "iterations")) {
            // Claude Code writes it, mostly empty: an entry of it (maybe another model's call) is left
            // to the full reading.
            if (!h.eachObject([]() __attribute__((always_inline)) { return false; })) return false;
        } else if (!JSONHead::equal(*key, "server_tool_use")) {
            if (!h.skipValue()) return false;
        } else if (h.peek() != '{') {
            web.reset();
            if (!h.skipValue()) return false;
        } else {
            h.openObject();
            std::pair<int64_t, int64_t> counts{0, 0};
            while (const auto k = h.key()) {
                int64_t* n = JSONHead::equal(*k, "web_search_requests")  ? &counts.first
                             : JSONHead::equal(*k, "web_fetch_requests") ? &counts.second
                                                                         : nullptr;
                if (n ? !headCount(h, *n) : !h.skipValue()) return false;
            }
            if (h.failed()) return false;
            web = counts;
        }
    }
    if (h.failed()) return false;
    tokens = t;
    return true;
}

inline bool ReplyHead::readBlock(JSONHead& h, Block& block) {
    block = Block();
    h.openObject();
    while (const auto key = h.key()) {
        if (JSONHead::equal(*key, "type") || JSONHead::equal(*key, "name") || JSONHead::equal(*key, "id")) {
            std::optional<std::string_view>& into = JSONHead::equal(*key, "type") ? block.type
                                                    : JSONHead::equal(*key, "name") ? block.name
                                                                                    : block.id;
            if (!h.textOrAbsent(into)) return false;
        } else if (JSONHead::equal(*key, "text")) {
            // A text that starts with a visible character is not blank, whatever follows it.
            const char first = h.textStart();
            if (first > ' ' && first < 0x7F && first != '"' && first != '\\') {
                block.visibleText = true;
                if (!h.skipValue()) return false;
            } else {
                std::optional<std::string_view> text;
                if (!h.textOrAbsent(text)) return false;
                block.visibleText = text && !TextClean::trim(*text).empty();
            }
        } else if (JSONHead::equal(*key, "input")) {
            block.filePath.reset();
            block.notebookPath.reset();
            block.inputObject = h.peek() == '{';
            if (!block.inputObject) {
                if (!h.skipValue()) return false;
                continue;
            }
            h.openObject();
            while (const auto k = h.key()) {
                if (JSONHead::equal(*k, "file_path")) {
                    if (!h.textOrAbsent(block.filePath)) return false;
                } else if (JSONHead::equal(*k, "notebook_path")) {
                    if (!h.textOrAbsent(block.notebookPath)) return false;
                } else if (!h.skipValue()) {
                    return false;
                }
            }
            if (h.failed()) return false;
        } else if (!h.skipValue()) {
            return false;
        }
    }
    // The publishing tool's calls keep what their input asks for, which only the full parse reads.
    return !h.failed() && !(block.inputObject && block.name && JSONHead::equal(*block.name, "Artifact"));
}

// The tool results of a prompt record's message, or its prompt written as one string, as the head
// reads them: what ClaudeBuilderIngest::user takes of a message that holds tool results alone or
// a plain prompt.
struct ResultsHead {
    struct Result {
        std::optional<std::string_view> id;
        bool error = false;
    };
    static constexpr size_t kResults = 8;

    Result results[kResults];
    size_t count = 0;
    // The content was a string (the last "content" wins): the prompt, its escapes undone, in `text`.
    bool prompted = false;
    std::string text;

    // The message at the head's place, read whole; false (leaving the record to the full parse) for
    // one holding blocks of a prompt's text or image, anything this reading does not take as
    // plainly written or undo exactly, more results than it keeps.
    [[gnu::always_inline]] bool read(JSONHead& h);
    // Whether the builder takes these results in as they are: none of them settles a call of the
    // publishing tool, whose results only the full parse reads.
    bool plain(const ClaudeBuilder& b) const;

private:
    [[gnu::always_inline]] bool readResult(JSONHead& h);
};

namespace {

// A flag as JSONView::flag takes it, for true, false and null (`known` false for anything else).
[[gnu::always_inline]] inline bool headFlag(JSONHead& h, bool& out, bool& known) {
    const char c = h.peek();
    known = c == 't' || c == 'f' || c == 'n';
    out = c == 't';
    return h.skipValue();
}

}  // namespace

inline bool ResultsHead::read(JSONHead& h) {
    count = 0;
    prompted = false;
    if (!h.openObject()) return false;
    while (const auto key = h.key()) {
        if (!JSONHead::equal(*key, "content")) {
            if (!h.skipValue()) return false;
            continue;
        }
        count = 0;
        prompted = h.peek() == '"';
        if (prompted ? !h.unescaped(text) : !h.eachObject([&]() __attribute__((always_inline)) { return readResult(h); })) return false;
    }
    return !h.failed();
}

inline bool ResultsHead::readResult(JSONHead& h) {
    h.openObject();
    Result r;
    std::optional<std::string_view> type;
    bool known = true;
    while (const auto key = h.key()) {
        if (JSONHead::equal(*key, "type")) {
            if (!h.textOrAbsent(type)) return false;
        } else if (JSONHead::equal(*key, "tool_use_id")) {
            if (!h.textOrAbsent(r.id)) return false;
        } else if (JSONHead::equal(*key, "is_error")) {
            if (!headFlag(h, r.error, known)) return false;
        } else if (!h.skipValue()) {
            return false;
        }
    }
    if (h.failed() || !known) return false;
    if (!type) return true;
    if (JSONHead::equal(*type, "text") || JSONHead::equal(*type, "image")) return false;
    if (!JSONHead::equal(*type, "tool_result")) return true;
    if (count == kResults) return false;
    results[count++] = r;
    return true;
}

bool ResultsHead::plain(const ClaudeBuilder& builder) const {
    const ClaudeBuilderState& b = builder.state();
    if (b.publishCalls.empty() && (!b.artifactCalls || b.artifactCalls->empty())) return true;
    for (size_t i = 0; i < count; ++i) {
        if (!results[i].id) continue;
        const std::string id(*results[i].id);
        if (b.publishCalls.count(id) || (b.artifactCalls && b.artifactCalls->count(id))) return false;
    }
    return true;
}

// Most of a log's bytes sit in records read for the members every record shares alone (the
// request shapes with their tool schemas, prompt snapshots and other attachments but queued
// commands), and most of its records are replies: those, prompt records of tool results alone or
// of a prompt written as one string, and the records that name the session or its last prompt are
// read member by member, every other value passed over unparsed, and come to the very state
// record() gives them. Any other record, or anything this reading does not take as plainly written
// (an escape in a text it keeps, other than in a prompt whose escapes it undoes exactly; a line cut
// short; bytes after the record), is left to the full parse: false.
// Every reading of the head is inlined into it (the message readings too), so that the head stays
// in registers through a record instead of in memory.
[[gnu::flatten]] bool ClaudeBuilderIngest::skim(ClaudeBuilder& b, std::string_view line) {
    JSONHead h(line);
    if (!h.openObject()) return false;
    // type, cwd, gitBranch, version, entrypoint, timestamp: the last of each, as the full reading
    // takes them. Kept by the thread and cleared one by one: a fresh array of them is cleared as a
    // block of memory, which costs more than the rest of a short record's reading.
    thread_local std::optional<std::string_view> common[6];
    for (std::optional<std::string_view>& c : common) c.reset();
    // The members this reading looks at, told apart by their length first (a record has dozens).
    enum Member { kindKey, cwdKey, branchKey, versionKey, entrypointKey, timeKey, messageKey, requestIDKey, attachmentKey, metaKey, compactKey, namingKey, otherKey };
    auto memberOf = [](std::string_view k) {
        switch (k.size()) {
        case 3: return JSONHead::equal(k, "cwd") ? cwdKey : otherKey;
        case 4: return JSONHead::equal(k, "type") ? kindKey : otherKey;
        case 6: return JSONHead::equal(k, "isMeta") ? metaKey : otherKey;
        case 7:
            return JSONHead::equal(k, "version")   ? versionKey
                   : JSONHead::equal(k, "message") ? messageKey
                   : JSONHead::equal(k, "summary") || JSONHead::equal(k, "aiTitle") ? namingKey
                                                                                    : otherKey;
        case 9:
            return JSONHead::equal(k, "timestamp")   ? timeKey
                   : JSONHead::equal(k, "gitBranch") ? branchKey
                   : JSONHead::equal(k, "requestId") ? requestIDKey
                   : JSONHead::equal(k, "agentName") ? namingKey
                                                     : otherKey;
        case 10:
            return JSONHead::equal(k, "entrypoint")   ? entrypointKey
                   : JSONHead::equal(k, "attachment") ? attachmentKey
                   : JSONHead::equal(k, "lastPrompt") ? namingKey
                                                      : otherKey;
        case 11: return JSONHead::equal(k, "customTitle") ? namingKey : otherKey;
        case 16: return JSONHead::equal(k, "isCompactSummary") ? compactKey : otherKey;
        default: return otherKey;
        }
    };
    std::optional<std::string_view> attachmentType, requestID;
    bool meta = false, metaKnown = true, compact = false, compactKnown = true;
    // The last naming text and the record kind whose member it is (a record holding the members of
    // two kinds is left to the full parse).
    const NamingRecord* namedBy = nullptr;
    std::optional<std::string_view> named;
    // The last "message": none, one that is no object, a reply's as ReplyHead read it, a prompt
    // record's tool results or prompt as ResultsHead read them, or one passed over because the
    // record's kind, known before it, was another.
    enum class Message { none, other, reply, results, unread } message = Message::none;
    thread_local ReplyHead reply;
    thread_local ResultsHead results;
    auto isReply = [](std::optional<std::string_view> type) { return type && JSONHead::equal(*type, "assistant"); };
    auto isPrompt = [](std::optional<std::string_view> type) { return type && JSONHead::equal(*type, "user"); };
    auto isAttachment = [](std::optional<std::string_view> type) { return type && JSONHead::equal(*type, "attachment"); };
    // The folder, branch and entrypoint the builder holds are its first ones (common()): once it
    // holds one, a record's is never looked at, and is passed over as any value is, unread.
    const unsigned settled = (b.cwd ? 1u << cwdKey : 0u) | (b.gitBranch ? 1u << branchKey : 0u) | (b.entrypoint ? 1u << entrypointKey : 0u);
    // One member, of the kind `m` (its key `key` for a naming member): false when the record is left
    // to the full parse.
    auto take = [&](Member m, std::string_view key) __attribute__((always_inline)) {
        if (m < messageKey) {
            if (settled & (1u << m)) return h.skipValue();
            if (!h.textOrAbsent(common[m])) return false;
            // Known early for most records: a kind read further goes to the full parse at once.
            return !(m == kindKey && common[0] && readBeyondCommon(*common[0]) && !isReply(common[0]) && !isPrompt(common[0]) &&
                     !namingRecord(*common[0]));
        } else if (m == messageKey) {
            // A reply's (or a prompt's, whose kind comes after it, and which the reading refuses), or
            // a prompt record's, whose kind comes first.
            // A message that is no object is passed over, as the full reading finds nothing in it.
            auto readAs = [&](auto& head, Message as) __attribute__((always_inline)) {
                if (h.peek() != '{') {
                    message = Message::other;
                    return h.skipValue();
                }
                message = as;
                return head.read(h);
            };
            if (isPrompt(common[0])) return readAs(results, Message::results);
            if (common[0] && !isReply(common[0])) {
                message = Message::unread;
                return h.skipValue();
            }
            return readAs(reply, Message::reply);
        } else if (m == requestIDKey) {
            return h.textOrAbsent(requestID);
        } else if (m == metaKey) {
            return headFlag(h, meta, metaKnown);
        } else if (m == compactKey) {
            return headFlag(h, compact, compactKnown);
        } else if (m == namingKey) {
            const NamingRecord* by = namingMember(key);
            if ((namedBy && namedBy != by) || !h.textOrAbsent(named)) return false;
            namedBy = by;
            return true;
        } else if (m == attachmentKey) {
            attachmentType.reset();
            if (h.peek() != '{') return h.skipValue();
            h.openObject();
            while (const auto k = h.key()) {
                if (JSONHead::equal(*k, "type") ? !h.textOrAbsent(attachmentType) : !h.skipValue()) return false;
            }
            return !h.failed();
        }
        return h.skipValue();
    };
    // Claude Code writes the members of its replies, prompt records and attachments in this order
    // (each kind leaving some out, those of one kind alone gathered after the time, where the
    // kind known by then picks its own): each written so is known by its key compared in place,
    // any other by key(). A record that does not start so is read by key() alone; after a member
    // out of this order only the shared members that end Claude Code's records are looked for in
    // place.
    constexpr size_t kShared = 34, kEnd = 40;
    size_t at = 0;
    auto inOrder = [&](Member& m) __attribute__((always_inline)) {
        switch (at) {
        case 0:
            if (writtenNext<"parentUuid">(h, at, 1, m, otherKey)) return true;
            at = kEnd;
            return false;
        case 1: if (writtenNext<"isSidechain">(h, at, 2, m, otherKey)) return true; [[fallthrough]];
        case 2: if (writtenNext<"promptId">(h, at, 3, m, otherKey)) return true; [[fallthrough]];
        case 3: if (writtenNext<"type">(h, at, 4, m, kindKey)) return true; [[fallthrough]];
        case 4: if (writtenNext<"attachment">(h, at, 5, m, attachmentKey)) return true; [[fallthrough]];
        case 5:
            // A prompt record's kind comes before its message, a reply's after the reply's members.
            if (writtenNext<"message">(h, at, 6, m, messageKey)) {
                if (common[0]) at = 15;
                return true;
            }
            [[fallthrough]];
        case 6: if (writtenNext<"thinkingDurationMs">(h, at, 7, m, otherKey)) return true; [[fallthrough]];
        case 7: if (writtenNext<"thinkingDisplay">(h, at, 8, m, otherKey)) return true; [[fallthrough]];
        case 8: if (writtenNext<"toolInputStreamMs">(h, at, 9, m, otherKey)) return true; [[fallthrough]];
        case 9: if (writtenNext<"apiBlockIndex">(h, at, 10, m, otherKey)) return true; [[fallthrough]];
        case 10: if (writtenNext<"requestId">(h, at, 11, m, requestIDKey)) return true; [[fallthrough]];
        case 11: if (writtenNext<"requestRef">(h, at, 12, m, otherKey)) return true; [[fallthrough]];
        case 12: if (writtenNext<"requestedModel">(h, at, 13, m, otherKey)) return true; [[fallthrough]];
        case 13: if (writtenNext<"promptCacheRequested">(h, at, 14, m, otherKey)) return true; [[fallthrough]];
        case 14: if (writtenNext<"type">(h, at, 15, m, kindKey)) return true; [[fallthrough]];
        case 15: if (writtenNext<"uuid">(h, at, 16, m, otherKey)) return true; [[fallthrough]];
        case 16:
            if (writtenNext<"timestamp">(h, at, kShared, m, timeKey)) {
                at = isPrompt(common[0]) ? 17 : isReply(common[0]) ? 32 : isAttachment(common[0]) ? 29 : kShared;
                return true;
            }
            [[fallthrough]];
        // A prompt's.
        case 17: if (writtenNext<"permissionMode">(h, at, 18, m, otherKey)) return true; [[fallthrough]];
        case 18: if (writtenNext<"promptSource">(h, at, 19, m, otherKey)) return true; [[fallthrough]];
        case 19: if (writtenNext<"sentAtMs">(h, at, 20, m, otherKey)) return true; [[fallthrough]];
        case 20: if (writtenNext<"rowSource">(h, at, 21, m, otherKey)) return true; [[fallthrough]];
        case 21: if (writtenNext<"turnOrigin">(h, at, 22, m, otherKey)) return true; [[fallthrough]];
        case 22: if (writtenNext<"turnPromptId">(h, at, 23, m, otherKey)) return true; [[fallthrough]];
        case 23: if (writtenNext<"turnPosition">(h, at, kShared, m, otherKey)) return true; [[fallthrough]];
        // Tool results'.
        case 24: if (writtenNext<"toolUseResult">(h, at, 25, m, otherKey)) return true; [[fallthrough]];
        case 25: if (writtenNext<"sandboxed">(h, at, 26, m, otherKey)) return true; [[fallthrough]];
        case 26: if (writtenNext<"sourceToolAssistantUUID">(h, at, 27, m, otherKey)) return true; [[fallthrough]];
        case 27: if (writtenNext<"toolResultScreened">(h, at, 28, m, otherKey)) return true; [[fallthrough]];
        case 28: if (writtenNext<"permissionDecision">(h, at, kShared, m, otherKey)) return true; [[fallthrough]];
        // An attachment's.
        case 29: if (writtenNext<"rendered">(h, at, 30, m, otherKey)) return true; [[fallthrough]];
        case 30: if (writtenNext<"renderedRole">(h, at, 31, m, otherKey)) return true; [[fallthrough]];
        case 31: if (writtenNext<"renderedBesideToolResult">(h, at, kShared, m, otherKey)) return true; [[fallthrough]];
        // A reply's.
        case 32: if (writtenNext<"perTurnEffort">(h, at, 33, m, otherKey)) return true; [[fallthrough]];
        case 33: if (writtenNext<"madeBy">(h, at, kShared, m, otherKey)) return true; [[fallthrough]];
        case kShared: if (writtenNext<"userType">(h, at, 35, m, otherKey)) return true; [[fallthrough]];
        case 35: if (writtenNext<"entrypoint">(h, at, 36, m, entrypointKey)) return true; [[fallthrough]];
        case 36: if (writtenNext<"cwd">(h, at, 37, m, cwdKey)) return true; [[fallthrough]];
        case 37: if (writtenNext<"sessionId">(h, at, 38, m, otherKey)) return true; [[fallthrough]];
        case 38: if (writtenNext<"version">(h, at, 39, m, versionKey)) return true; [[fallthrough]];
        case 39:
            if (writtenNext<"gitBranch">(h, at, kEnd, m, branchKey)) return true;
            if (at < kShared) at = kShared;
            return false;
        default: return false;
        }
    };
    for (;;) {
        Member m;
        std::string_view key;
        if (!inOrder(m)) {
            const auto k = h.key();
            if (!k) break;
            key = *k;
            m = memberOf(key);
        }
        if (!take(m, key)) return false;
    }
    if (h.failed() || h.peek() != 0) return false;
    const std::string_view type = common[0].value_or("");
    const bool replied = isReply(common[0]), prompted = isPrompt(common[0]);
    const NamingRecord* naming = !replied && !prompted && readBeyondCommon(type) ? namingRecord(type) : nullptr;
    if ((readBeyondCommon(type) && !replied && !prompted && !naming) || (replied && (message == Message::unread || message == Message::results)) ||
        (prompted && (message == Message::reply || message == Message::unread || !metaKnown ||
                      (!meta && (!compactKnown || (message == Message::results && !results.plain(b)))))) ||
        (JSONHead::equal(type, "attachment") && attachmentType == std::string_view("queued_command")))
        return false;

    ClaudeBuilderIngest::common(b, common[1], common[2], common[3], common[4]);
    std::optional<double> t;
    if (common[5]) t = recordTime(*common[5]);
    if (t && !std::isfinite(*t)) t.reset();
    b.touch(t);
    if (replied) {
        if (message == Message::reply) ClaudeBuilderIngest::reply(b, reply, requestID, t);
    } else if (prompted) {
        // A meta record is passed over; one of tool results alone settles them and holds no prompt;
        // a compacted conversation's summary is no prompt.
        if (!meta) {
            if (message == Message::results) ClaudeBuilderIngest::results(b, results);
            if (!compact) {
                if (message == Message::results && results.prompted) prompt(b, results.text, 0, t);
                else bounds(b);
            }
        }
    } else {
        if (naming && naming == namedBy && named && !named->empty()) b.*naming->field = std::string(*named);
        bounds(b);
    }
    return true;
}

void ClaudeBuilderIngest::reply(ClaudeBuilder& b, const ReplyHead& m, std::optional<std::string_view> requestID,
                                std::optional<double> t) {
    replyCounts(b, m.id, requestID, m.model, m.tokens, m.web, t);
    bool hasText = false;
    for (size_t i = 0; i < m.blockCount; ++i) {
        const ReplyHead::Block& block = m.blocks[i];
        if (!block.type) continue;
        if (JSONHead::equal(*block.type, "tool_use")) {
            const std::string_view name = block.name.value_or("tool");
            std::optional<std::string_view> written;
            if (block.inputObject && ClaudeBuilder::writeTools().count(name)) written = block.filePath ? block.filePath : block.notebookPath;
            toolCall(b, name, block.id, written);
        } else if (JSONHead::equal(*block.type, "text")) {
            hasText = hasText || block.visibleText;
        }
    }
    b.endedOnAssistant = hasText && b.pending.empty();
    bounds(b);
}

void ClaudeBuilderIngest::results(ClaudeBuilder& b, const ResultsHead& m) {
    thread_local std::string id;
    for (size_t i = 0; i < m.count; ++i) {
        if (m.results[i].id) b.pending.erase(id.assign(*m.results[i].id));
        if (m.results[i].error) b.noteToolError();
    }
}

}  // namespace ludrel

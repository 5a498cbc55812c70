#include "Ludrel/Providers/Claude/ClaudeBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/ISOTimes.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONHead.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/Numbers.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

// ---------------------------------------------------------------- helpers

namespace {

std::string_view trimSpacesAndTabs(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    const size_t z = s.find_last_not_of(" \t");
    return s.substr(a, z - a + 1);
}

}  // namespace

// ---------------------------------------------------------------- creation

ClaudeBuilder::ClaudeBuilder(std::string p) : path(std::move(p)) {
    std::string_view last = path;
    if (size_t slash = last.rfind('/'); slash != std::string_view::npos) last = last.substr(slash + 1);
    if (size_t dot = last.rfind('.'); dot != std::string_view::npos && dot > 0) last = last.substr(0, dot);
    sessionID = std::string(last);

    std::vector<std::string_view> parts;
    std::string_view rest = path;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    for (size_t i = parts.size(); i-- > 0;) {
        if (parts[i] != "subagents") continue;
        if (i >= 1) {
            isSubagentFile = true;
            parentSessionID = std::string(parts[i - 1]);
            if (i + 2 < parts.size() && parts[i + 1] == "workflows") workflowID = std::string(parts[i + 2]);
        }
        break;
    }
}

// ---------------------------------------------------------------- ingest

struct ReplyHead;
struct ResultsHead;

struct ClaudeBuilderIngest {
    // With every reading of the head inlined into it (the message readings too), so that the head
    // stays in registers through a record instead of in memory.
    [[gnu::flatten]] static bool skim(ClaudeBuilder& b, std::string_view line);
    static void common(ClaudeBuilder& b, std::optional<std::string_view> cwd, std::optional<std::string_view> gitBranch,
                       std::optional<std::string_view> version, std::optional<std::string_view> entrypoint);
    static void record(ClaudeBuilder& b, JSONView r);
    // A reply, from its parsed message or from the message as the head read it.
    static void assistant(ClaudeBuilder& b, JSONView message, JSONView requestID, std::optional<double> t);
    static void reply(ClaudeBuilder& b, const ReplyHead& m, std::optional<std::string_view> requestID, std::optional<double> t);
    // What both readings of a reply take in: its counts (`tokens` absent when its usage is no
    // object, `web` its server tool counts when it has them) and each tool call (`writtenPath` the
    // file named by the input of a tool that writes one).
    static void replyCounts(ClaudeBuilder& b, std::optional<std::string_view> id, std::optional<std::string_view> requestID,
                            std::optional<std::string_view> model, const std::optional<TokenUsage>& tokens,
                            std::optional<std::pair<int64_t, int64_t>> web, std::optional<double> t);
    static void toolCall(ClaudeBuilder& b, std::string_view name, std::optional<std::string_view> id,
                         std::optional<std::string_view> writtenPath);
    // A prompt record holding tool results alone, as the head read it.
    static void results(ClaudeBuilder& b, const ResultsHead& m);
    static void user(ClaudeBuilder& b, JSONView r, std::optional<double> t);
    // What both readings of a prompt record take in of its text (its blocks of text joined) and its
    // count of images.
    static void prompt(ClaudeBuilder& b, std::string_view text, int64_t images, std::optional<double> t);
    static void bounds(ClaudeBuilder& b);
};

void ClaudeBuilder::ingest(std::string_view line) {
    if (auto record = JSONLine::parse(line, false)) ClaudeBuilderIngest::record(*this, *record);
}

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

// The records that each name one thing of the session (a title, its last prompt, the agent's name)
// by one text member, and the builder's field that keeps the last of them.
struct NamingRecord {
    std::string_view kind, member;
    std::optional<std::string> ClaudeBuilder::*field;
};
constexpr NamingRecord kNamingRecords[] = {
    {"custom-title", "customTitle", &ClaudeBuilder::customTitle},
    {"ai-title", "aiTitle", &ClaudeBuilder::aiTitle},
    {"summary", "summary", &ClaudeBuilder::summaryTitle},
    {"last-prompt", "lastPrompt", &ClaudeBuilder::lastPromptRow},
    {"agent-name", "agentName", &ClaudeBuilder::agentLabel},
};

const NamingRecord* namingRecord(std::string_view kind) {
    for (const NamingRecord& r : kNamingRecords)
        if (r.kind == kind) return &r;
    return nullptr;
}

const NamingRecord* namingMember(std::string_view member) {
    for (const NamingRecord& r : kNamingRecords)
        if (r.member == member) return &r;
    return nullptr;
}

// A count of a usage as JSONView::int_ takes it, for the plain whole numbers a machine writes (null
// is none); false for anything else.
[[gnu::always_inline]] inline bool headCount(JSONHead& h, int64_t& out) {
    if (h.peek() == 'n') {
        out = 0;
        return h.null();
    }
    return h.count(out);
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
    while (const auto key = h.key()) {
        if (JSONHead::equal(*key, "model") || JSONHead::equal(*key, "id")) {
            if (!h.textOrAbsent(JSONHead::equal(*key, "id") ? id : model)) return false;
        } else if (JSONHead::equal(*key, "role")) {
            std::optional<std::string_view> role;
            if (!h.textOrAbsent(role) || (role && !JSONHead::equal(*role, "assistant"))) return false;
        } else if (JSONHead::equal(*key, "usage")) {
            if (!readUsage(h)) return false;
        } else if (JSONHead::equal(*key, "content")) {
            blockCount = 0;
            if (!h.eachObject([&] { return blockCount < kBlocks && readBlock(h, blocks[blockCount++]); })) return false;
        } else if (!h.skipValue()) {
            return false;
        }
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
        if (prompted ? !h.unescaped(text) : !h.eachObject([&] { return readResult(h); })) return false;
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

bool ResultsHead::plain(const ClaudeBuilder& b) const {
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
bool ClaudeBuilderIngest::skim(ClaudeBuilder& b, std::string_view line) {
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
    while (const auto key = h.key()) {
        const Member m = memberOf(*key);
        if (m < messageKey) {
            if (!h.textOrAbsent(common[m])) return false;
            // Known early for most records: a kind read further goes to the full parse at once.
            if (m == kindKey && common[0] && readBeyondCommon(*common[0]) && !isReply(common[0]) && !isPrompt(common[0]) &&
                !namingRecord(*common[0]))
                return false;
        } else if (m == messageKey) {
            // A reply's (or a prompt's, whose kind comes after it, and which the reading refuses), or
            // a prompt record's, whose kind comes first.
            // A message that is no object is passed over, as the full reading finds nothing in it.
            auto readAs = [&](auto& head, Message as) {
                if (h.peek() != '{') {
                    message = Message::other;
                    return h.skipValue();
                }
                message = as;
                return head.read(h);
            };
            if (isPrompt(common[0])) {
                if (!readAs(results, Message::results)) return false;
            } else if (common[0] && !isReply(common[0])) {
                message = Message::unread;
                if (!h.skipValue()) return false;
            } else if (!readAs(reply, Message::reply)) {
                return false;
            }
        } else if (m == requestIDKey) {
            if (!h.textOrAbsent(requestID)) return false;
        } else if (m == metaKey) {
            if (!headFlag(h, meta, metaKnown)) return false;
        } else if (m == compactKey) {
            if (!headFlag(h, compact, compactKnown)) return false;
        } else if (m == namingKey) {
            const NamingRecord* by = namingMember(*key);
            if ((namedBy && namedBy != by) || !h.textOrAbsent(named)) return false;
            namedBy = by;
        } else if (m == attachmentKey) {
            attachmentType.reset();
            if (h.peek() != '{') {
                if (!h.skipValue()) return false;
                continue;
            }
            h.openObject();
            while (const auto k = h.key()) {
                if (JSONHead::equal(*k, "type") ? !h.textOrAbsent(attachmentType) : !h.skipValue()) return false;
            }
            if (h.failed()) return false;
        } else if (!h.skipValue()) {
            return false;
        }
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
    if (common[5]) t = ISOTimes::ofRecord(*common[5]);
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

void ClaudeBuilderIngest::common(ClaudeBuilder& b, std::optional<std::string_view> cwd, std::optional<std::string_view> gitBranch,
                                 std::optional<std::string_view> version, std::optional<std::string_view> entrypoint) {
    auto nonEmpty = [](std::optional<std::string_view> v) { return v && !v->empty() ? v : std::nullopt; };
    if (!b.cwd) {
        if (auto v = nonEmpty(cwd)) b.cwd = std::string(*v);
    }
    if (!b.gitBranch) {
        if (auto g = nonEmpty(gitBranch); g && *g != "HEAD") b.gitBranch = std::string(*g);
    }
    if (auto v = nonEmpty(version); v && b.version != *v) b.version = std::string(*v);
    if (!b.entrypoint) {
        if (auto v = nonEmpty(entrypoint)) b.entrypoint = std::string(*v);
    }
}

void ClaudeBuilderIngest::record(ClaudeBuilder& b, JSONView r) {
    auto [type, cwd, gitBranch, version, entrypoint, timestamp, message, requestID] =
        r.members({"type", "cwd", "gitBranch", "version", "entrypoint", "timestamp", "message", "requestId"});
    const std::string_view T = type.strView().value_or("");
    common(b, cwd.strView(), gitBranch.strView(), version.strView(), entrypoint.strView());
    std::optional<double> t;
    if (auto ts = timestamp.strView()) t = ISOTimes::ofRecord(*ts);
    if (t && !std::isfinite(*t)) t.reset();
    b.touch(t);

    if (T == "assistant") {
        assistant(b, message, requestID, t);
    } else if (T == "user") {
        user(b, r, t);
    } else if (T == "system") {
        if (auto d = r.double_("durationMs"); d && *d > 0) {
            if (t) {
                b.activity.addSpan(*t - *d / 1000.0, *t);
            } else if (auto ms = ReadNumber::plausible(std::trunc(*d))) {
                b.activity.addUntimed(static_cast<int64_t>(*ms));
            }
        }
        bounds(b);
    } else if (T == "artifact-autoreact-ledger") {
        if (auto account = r.nonEmpty("accountUuid")) {
            const std::optional<JSONObject> artifacts = r.dict("artifacts").looseObject();
            b.noteLedger(*account, artifacts ? &*artifacts : nullptr);
        }
        bounds(b);
    } else if (const NamingRecord* naming = namingRecord(T)) {
        if (auto v = r.nonEmpty(naming->member)) b.*naming->field = std::move(v);
        bounds(b);
    } else if (T == "attachment") {
        if (auto a = r.dict("attachment"); a.strView("type") == std::string_view("queued_command")) {
            if (auto p = a.strView("prompt"); p && PromptFilter::isReal(*p)) b.notePrompt(*p, t);
        }
        bounds(b);
    } else {
        bounds(b);
    }
}

void ClaudeBuilderIngest::assistant(ClaudeBuilder& b, JSONView message, JSONView requestID, std::optional<double> t) {
    const JSONView m = message.isObject() ? message : JSONView();
    if (!m) return;
    auto [modelE, idE, usageE, contentE] = m.members({"model", "id", "usage", "content"});
    std::optional<TokenUsage> tokens;
    std::optional<std::pair<int64_t, int64_t>> web;
    if (usageE.isObject()) {
        tokens = ClaudeBuilder::tokens(usageE);
        if (auto s = usageE.dict("server_tool_use"))
            web = {s.int_("web_search_requests").value_or(0), s.int_("web_fetch_requests").value_or(0)};
    }
    replyCounts(b, idE.strView(), requestID.strView(), modelE.strView(), tokens, web, t);

    bool hasText = false;
    contentE.eachObject([&](JSONView block) {
        auto [typeE, nameE, idE2, input] = block.members({"type", "name", "id", "input"});
        const auto type = typeE.strView();
        if (type == std::string_view("tool_use")) {
            const std::string_view name = nameE.strView().value_or("tool");
            std::optional<std::string_view> written;
            if (input.isObject() && ClaudeBuilder::writeTools().count(name)) {
                written = input.strView("file_path");
                if (!written) written = input.strView("notebook_path");
            }
            const auto id = idE2.strView();
            toolCall(b, name, id, written);
            if (id && name == "Artifact" && input.isObject()) {
                const std::string callID(*id);
                const std::string_view action = input.strView("action").value_or("publish");
                if (action == "publish" && !input.find("asset").flag()) {
                    b.publishCalls.insert(callID);
                    std::map<std::string, std::string> asked;
                    if (auto icon = input.nonEmpty("icon")) asked["icon"] = std::move(*icon);
                    if (auto typeURL = input.nonEmpty("type_url")) asked["type"] = std::move(*typeURL);
                    if (!asked.empty()) {
                        if (!b.artifactCalls) b.artifactCalls.emplace();
                        (*b.artifactCalls)[callID] = std::move(asked);
                    }
                } else if (action == "quickstart") {
                    if (!b.artifactCalls) b.artifactCalls.emplace();
                    (*b.artifactCalls)[callID] = {{"quickstart", "1"}};
                }
            }
        } else if (type == std::string_view("text")) {
            if (auto text = block.strView("text"); text && !TextClean::trim(*text).empty()) hasText = true;
        }
    });
    b.endedOnAssistant = hasText && b.pending.empty();
    bounds(b);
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

void ClaudeBuilderIngest::replyCounts(ClaudeBuilder& b, std::optional<std::string_view> id, std::optional<std::string_view> requestID,
                                      std::optional<std::string_view> model, const std::optional<TokenUsage>& tokens,
                                      std::optional<std::pair<int64_t, int64_t>> web, std::optional<double> t) {
    if (model == std::string_view("<synthetic>")) return;
    // A reply is counted once however often the log repeats it (each block of one is a record of
    // its own); one without an id is counted each time, under a key no other reply has.
    thread_local std::string key;
    if (id) key.assign(*id);
    else key = "#" + std::to_string(b.messageCount);
    key += '|';
    if (requestID) key += *requestID;
    if (!b.seen.insert(key)) return;
    b.noteMessage();
    const std::optional<std::string> name = model ? std::optional<std::string>(*model) : std::nullopt;
    if (tokens) {
        b.usage.add(*tokens, name, t, std::nullopt, true);
        if (web) {
            b.noteWebSearches(std::max<int64_t>(web->first, 0));
            b.noteWebFetches(std::max<int64_t>(web->second, 0));
        }
    } else {
        b.usage.noteModel(name);
    }
}

void ClaudeBuilderIngest::results(ClaudeBuilder& b, const ResultsHead& m) {
    thread_local std::string id;
    for (size_t i = 0; i < m.count; ++i) {
        if (m.results[i].id) b.pending.erase(id.assign(*m.results[i].id));
        if (m.results[i].error) b.noteToolError();
    }
}

void ClaudeBuilderIngest::toolCall(ClaudeBuilder& b, std::string_view name, std::optional<std::string_view> id,
                                   std::optional<std::string_view> writtenPath) {
    b.noteTool(name);
    if (id) b.pending.insert(std::string(*id));
    if (writtenPath) b.noteFile(trimSpacesAndTabs(*writtenPath));
}

void ClaudeBuilderIngest::user(ClaudeBuilder& b, JSONView r, std::optional<double> t) {
    auto [isMeta, compact, messageE, resultE] = r.members({"isMeta", "isCompactSummary", "message", "toolUseResult"});
    if (isMeta.flag()) return;
    const JSONView toolUseResult = resultE.isObject() ? resultE : JSONView();
    std::vector<std::string_view> texts;
    int64_t images = 0;
    const JSONView content = messageE.find("content");
    if (auto s = content.strView()) {
        texts.push_back(*s);
    } else {
        content.eachObject([&](JSONView block) {
            const auto type = block.strView("type");
            if (type == std::string_view("tool_result")) {
                const bool isError = block.find("is_error").flag();
                if (auto id = block.strView("tool_use_id")) {
                    const std::string callID(*id);
                    b.pending.erase(callID);
                    std::optional<std::map<std::string, std::string>> asked;
                    if (b.artifactCalls) {
                        if (auto it = b.artifactCalls->find(callID); it != b.artifactCalls->end()) {
                            asked = std::move(it->second);
                            b.artifactCalls->erase(it);
                        }
                    }
                    if (asked && asked->count("quickstart") && !isError) {
                        const JSONView match = toolUseResult.dict("quickstart").dict("match");
                        auto typeURL = match.nonEmpty("type_url");
                        auto title = match.nonEmpty("title");
                        if (typeURL && title) {
                            if (!b.typeTitles) b.typeTitles.emplace();
                            (*b.typeTitles)[*typeURL] = std::move(*title);
                        }
                    }
                    const bool wasPublish = b.publishCalls.erase(callID) > 0;
                    if (wasPublish && !isError && toolUseResult) {
                        if (auto url = toolUseResult.nonEmpty("url")) {
                            const std::string u(*url);
                            b.published.insert(u);
                            if (auto loose = toolUseResult.looseObject())
                                b.notePublished(u, *loose, asked.value_or(std::map<std::string, std::string>{}), t);
                        }
                    }
                }
                if (isError) b.noteToolError();
            } else if (type == std::string_view("text")) {
                texts.push_back(block.strView("text").value_or(""));
            } else if (type == std::string_view("image")) {
                ++images;
            }
        });
    }
    if (compact.flag()) return;
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) joined += '\n';
        joined += texts[i];
    }
    prompt(b, joined, images, t);
}

void ClaudeBuilderIngest::prompt(ClaudeBuilder& b, std::string_view text, int64_t images, std::optional<double> t) {
    PromptFilter::Stripped stripped = PromptFilter::stripImageAnnotations(text);
    if (PromptFilter::isReal(stripped.text) || images > 0 || !stripped.images.empty()) {
        b.notePrompt(stripped.text, t);
        b.endedOnAssistant = false;
    }
    bounds(b);
}

void ClaudeBuilderIngest::bounds(ClaudeBuilder& b) {
    if (b.pending.size() > ClaudeBuilder::pendingCap) b.pending.clear();
    if (b.publishCalls.size() > ClaudeBuilder::publishCallsCap) b.publishCalls.clear();
    if (b.artifactCalls && b.artifactCalls->size() > ClaudeBuilder::artifactCallsCap) b.artifactCalls->clear();
}

// ---------------------------------------------------------------- published pages

void ClaudeBuilder::notePublished(const std::string& url, const JSONObject& result,
                                  const std::map<std::string, std::string>& asked, std::optional<double> at) {
    if (!pages) pages.emplace();
    PublishedPage page;
    if (auto it = pages->find(url); it != pages->end()) {
        page = it->second;
    } else {
        page.url = url;
        page.firstAt = at;
    }
    if (auto title = result.nonEmpty("title")) page.title = title;
    if (auto id = result.nonEmpty("artifact_id")) page.artifactID = id;
    if (!page.icon) {
        if (auto it = asked.find("icon"); it != asked.end()) page.icon = it->second;
    }
    if (!page.kind) {
        std::optional<std::string> typeURL;
        if (auto it = asked.find("type"); it != asked.end()) typeURL = it->second;
        else if (const JSONObject* type = result.dict("type")) typeURL = type->nonEmpty("url");
        if (typeURL && typeTitles) {
            if (auto it = typeTitles->find(*typeURL); it != typeTitles->end()) page.kind = it->second;
        }
    }
    if (!page.firstAt) page.firstAt = at;
    if (at) page.lastAt = page.lastAt ? std::max(*at, *page.lastAt) : *at;
    if (!page.accountConfirmed) {
        if (!page.accountUUID) page.accountUUID = ledgerAccount;
        if (!awaitingLedger) awaitingLedger.emplace();
        if (std::find(awaitingLedger->begin(), awaitingLedger->end(), url) == awaitingLedger->end())
            awaitingLedger->push_back(url);
    }
    (*pages)[url] = std::move(page);
}

void ClaudeBuilder::noteLedger(const std::string& account, const JSONObject* artifacts) {
    ledgerAccount = account;
    if (pages && awaitingLedger && !awaitingLedger->empty()) {
        std::optional<double> ledgerTime;
        if (artifacts) {
            for (const auto& [name, value] : *artifacts) {
                const JSONObject* entry = value.object();
                if (!entry) continue;
                const JSONValue* saved = entry->find("savedAt");
                if (!saved || !saved->isNumber()) continue;
                auto ms = saved->double_();
                if (!ms) continue;
                if (!ledgerTime || *ms / 1000.0 > *ledgerTime) ledgerTime = *ms / 1000.0;
            }
        }
        for (const std::string& url : *awaitingLedger) {
            auto it = pages->find(url);
            if (it == pages->end() || it->second.accountConfirmed) continue;
            PublishedPage& page = it->second;
            if (ledgerTime && page.lastAt && *ledgerTime > *page.lastAt + ledgerWindowSeconds) continue;
            page.accountUUID = account;
            page.accountConfirmed = true;
        }
    }
    awaitingLedger = std::vector<std::string>{};
}

// ---------------------------------------------------------------- summary

std::optional<SessionSummary> ClaudeBuilder::summary(int64_t fileSize) const {
    std::optional<double> mtime;
    if (auto fp = FileFingerprint::of(path)) mtime = fp->mtime();
    return summary(fileSize, mtime);
}

std::optional<SessionSummary> ClaudeBuilder::summary(int64_t fileSize, std::optional<double> mtime) const {
    if (!firstTs && !customTitle && !aiTitle && !firstPrompt && messageCount == 0) return std::nullopt;
    std::string nativeID = isSubagentFile ? parentSessionID.value_or("?") + "/" + sessionID : sessionID;
    SessionSummary s(AgentID::claude, std::move(nativeID), StorageRef::file(path));

    s.createdAt = mtime;
    s.updatedAt = mtime;
    apply(s);
    s.customTitle = customTitle;
    s.generatedTitle = aiTitle ? aiTitle : summaryTitle;
    if (lastPromptRow) s.lastPrompt = lastPromptRow;
    if (cwd) {
        s.cwd = cwd;
    } else if (auto decoded = decodeProjectDir(path); decoded && FS::isDir(*decoded)) {
        // The folder name cannot tell "/" from any other character it replaced, so the decoded path
        // is taken only when it names an existing folder; a guessed path would misplace the session.
        s.cwd = decoded;
    }
    s.gitBranch = gitBranch;
    s.agentVersion = version;
    if (isSubagentFile) {
        s.source = workflowID ? "Workflow" : "Subagent";
        s.isProgrammatic = true;
        s.parentID = parentSessionID;
        s.extras["Subagent"] = agentLabel ? *agentLabel : sessionID;
        if (workflowID) s.extras["Workflow"] = *workflowID;
    } else {
        s.source = sourceLabel(entrypoint.value_or(""));
        s.isProgrammatic = entrypoint && entrypoint->rfind("sdk", 0) == 0;
    }
    if (version) s.extras["Claude Code"] = *version;
    s.publishedCount = static_cast<int64_t>(published.size());
    std::vector<PublishedPage> list;
    if (pages)
        for (const auto& [url, page] : *pages) list.push_back(page);
    std::stable_sort(list.begin(), list.end(), [](const PublishedPage& a, const PublishedPage& b) {
        const double x = a.firstAt.value_or(-INFINITY), y = b.firstAt.value_or(-INFINITY);
        return x < y;
    });
    s.published = std::move(list);
    s.publishedFormat = pagesFormat;
    s.sizeBytes = fileSize;
    s.pendingToolCall = !pending.empty();
    s.endedOnAssistant = endedOnAssistant;
    SearchCorpus search = corpus;
    search.add(customTitle);
    search.add(aiTitle);
    search.add(cwd);
    search.add(gitBranch);
    search.add(sessionID);
    s.searchText = search.text();
    s.resolveTitle();
    return s;
}

std::optional<std::string> ClaudeBuilder::decodeProjectDir(std::string_view p) {
    std::vector<std::string_view> parts;
    while (!p.empty()) {
        const size_t slash = p.find('/');
        std::string_view part = p.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        p.remove_prefix(slash + 1);
    }
    for (size_t i = parts.size(); i-- > 0;) {
        if (parts[i] != "projects") continue;
        if (i + 1 >= parts.size()) return std::nullopt;
        std::string_view encoded = parts[i + 1];
        if (encoded.empty() || encoded.front() != '-') return std::nullopt;
        std::string out = "/";
        for (char c : encoded.substr(1)) out += c == '-' ? '/' : c;
        return out;
    }
    return std::nullopt;
}

const std::set<std::string, std::less<>>& ClaudeBuilder::writeTools() {
    static const std::set<std::string, std::less<>> tools = {"Write", "Edit", "MultiEdit", "NotebookEdit"};
    return tools;
}

const std::set<std::string, std::less<>>& ClaudeBuilder::readTools() {
    static const std::set<std::string, std::less<>> tools = {"Read", "NotebookRead"};
    return tools;
}

std::string ClaudeBuilder::sourceLabel(std::string_view e) {
    if (e.empty() || e == "cli") return "CLI";
    if (e == "claude-desktop") return "Desktop";
    if (e == "vscode") return "VS Code";
    if (e == "jetbrains") return "JetBrains";
    if (e == "web") return "Web";
    if (e.substr(0, 3) == "sdk") return "SDK";
    return std::string(e);
}

// ---------------------------------------------------------------- stored form

void ClaudeBuilder::fields(Archive& ar) {
    ar("path", path);
    ar("sessionID", sessionID);
    ar("parentSessionID", parentSessionID);
    ar("isSubagentFile", isSubagentFile);
    ar("cwd", cwd);
    ar("gitBranch", gitBranch);
    ar("version", version);
    ar("entrypoint", entrypoint);
    ar("customTitle", customTitle);
    ar("aiTitle", aiTitle);
    ar("summaryTitle", summaryTitle);
    ar("lastPromptRow", lastPromptRow);
    SessionTally::fields(ar);
    ar("seen", seen);
    ar("pending", pending);
    ar("publishCalls", publishCalls);
    ar("published", published);
    ar("pages", pages);
    ar("awaitingLedger", awaitingLedger);
    ar("ledgerAccount", ledgerAccount);
    ar("artifactCalls", artifactCalls);
    ar("typeTitles", typeTitles);
    ar("pagesFormat", pagesFormat);
    ar("endedOnAssistant", endedOnAssistant);
    ar("agentLabel", agentLabel);
    ar("workflowID", workflowID);
}

}  // namespace ludrel

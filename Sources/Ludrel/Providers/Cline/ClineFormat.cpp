/*
 * Decodes Cline-style task logs in steps: a log's rows become messages, messages become API
 * requests with their token usage, and tool calls or UI payloads become file operations. Messages
 * point back into the parsed JSON they came from, and the request step reads through those
 * pointers, so the JSON must live as long as they do. Edit bodies of different shapes are
 * classified first and then turned into hunks or whole writes, a step that the tool calls and the
 * UI payloads share. Paths stay as written until they are resolved against the task's folder, just
 * before an artifact collector gets them.
 */
#include "Ludrel/Providers/Cline/ClineFormat.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>

#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::ClineFormat {

namespace {

constexpr std::string_view kBlanksAndBreaks = " \t\r\n";

// The result is a view into the input and must not outlive it. Text made up of blanks alone gives
// an empty view; past that check the second search is sure to find a character.
std::string_view trimBlanks(std::string_view s, std::string_view set = " \t") {
    const size_t a = s.find_first_not_of(set);
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(set) - a + 1);
}

// A time of zero or below counts as no time, so such rows are not matched with each other by time
// later on.
std::optional<double> timeOf(const JSONValue* v) {
    std::optional<double> t = DateParse::epoch(DateParse::value(v));
    if (t && *t <= 0) return std::nullopt;
    return t;
}

// A text of the object only when it is a JSON string.
std::optional<std::string_view> text(const JSONObject& o, std::string_view key) { return o.strView(key); }

// Removes every complete "<tag…</tag>" block; stops at the first one left open.
void removeBlocks(std::string& s, std::string_view tag) {
    // The opening text has no ">" so that a tag with attributes matches too.
    // "a<mode_notice>x</mode_notice>b" becomes "ab".
    const std::string open = "<" + std::string(tag), close = "</" + std::string(tag) + ">";
    for (;;) {
        const size_t at = s.find(open);
        if (at == std::string::npos) return;
        const size_t end = s.find(close, at);
        // A block left open stays in the text; cutting from there to the end could lose what the
        // user wrote.
        if (end == std::string::npos) return;
        s.erase(at, end + close.size() - at);
    }
}

}  // namespace

// ---- the message log ----

std::vector<Message> messages(const JSONArray& array) {
    std::vector<Message> out;
    out.reserve(tesselEventsToReserve(array.size(), 1));
    // Counts each element, skipped ones included, so a message's index is its position in the log
    // and not in the result: [5, {...}] gives one message with index 1.
    int64_t index = -1;
    for (const JSONValue& element : array) {
        ++index;
        const JSONObject* o = element.object();
        if (!o) continue;
        Message m;
        m.index = index;
        // Any type other than "ask", or none, is read as a say. The member with the row's kind has
        // the same name as the type.
        m.isAsk = text(*o, "type") == std::optional<std::string_view>("ask");
        m.kind = std::string(text(*o, m.isAsk ? "ask" : "say").value_or(""));
        m.ts = timeOf(o->find("ts"));
        m.text = std::string(text(*o, "text").value_or(""));
        if (std::optional<std::string_view> r = text(*o, "reasoning"))
            if (std::string_view t = trimBlanks(*r, kBlanksAndBreaks); !t.empty()) m.reasoning = std::string(t);
        if (const JSONArray* images = o->arr("images")) {
            // One element that is not a string drops the whole image list, so a partly readable
            // list never appears as a complete one.
            const bool allText = std::all_of(images->begin(), images->end(), [](const JSONValue& v) { return v.isString(); });
            if (allText)
                for (const JSONValue& v : *images) m.images.push_back(*v.string());
        }
        // Accepts a boolean or a number: true and 1 mean partial, while 0 or a string means
        // complete.
        if (const JSONValue* p = o->find("partial"))
            m.partial = p->isBool() ? p->bool_().value_or(false) : p->isNumber() && p->double_().value_or(0) != 0;
        if (const JSONObject* info = o->dict("modelInfo")) m.modelID = info->nonEmpty("modelId");
        // Borrowed, not owned: the array has to outlive the messages.
        m.raw = o;
        out.push_back(std::move(m));
    }
    return out;
}

std::optional<MessageLog> loadMessages(const std::string& path, std::error_code* why) {
    std::error_code error;
    std::optional<JSONValue> doc = FS::readJSON(path, error);
    // Set on success as well. An empty result can also come from a file that was read but whose
    // top level is no array.
    if (why) *why = error;
    if (!doc || !doc->isArray()) return std::nullopt;
    MessageLog log;
    // The JSON moves to its final place before the messages are made, because their raw pointers
    // aim into it. Copies of the log share this one document, so those pointers hold in each copy.
    auto shared = std::make_shared<const JSONValue>(std::move(*doc));
    log.messages = messages(*shared->array());
    log.document = std::move(shared);
    return log;
}

std::string cleanPrompt(std::string_view input) {
    std::string s(input);
    // A cheap test that spares most prompts the work of removing blocks.
    if (s.find("<environment_details") != std::string::npos || s.find("<mode_notice") != std::string::npos) {
        removeBlocks(s, "environment_details");
        removeBlocks(s, "mode_notice");
    }
    // Trimmed after the blocks are gone, since a block at either end would hide the wrapper tags
    // looked for next.
    s = std::string(trimBlanks(s, kBlanksAndBreaks));
    constexpr std::string_view wrapEnd = "</user_input>";
    if (s.starts_with("<user_input") && s.ends_with(wrapEnd)) {
        const size_t gt = s.find('>');
        const size_t end = s.size() - wrapEnd.size();
        // Makes sure the ">" found ends the opening tag. In "<user_input</user_input>" the first
        // ">" is at 23 and the closing tag starts at 11, so the text is left as it is.
        if (gt != std::string::npos && gt + 1 <= end) s = s.substr(gt + 1, end - gt - 1);
    }
    // One pass in this order, so "<task><feedback>x</feedback></task>" is peeled twice, down to
    // "x". A tag counts when it opens the text and is closed; what follows its closing tag is
    // dropped.
    for (std::string_view tag : {"task", "feedback", "answer", "user_message"}) {
        const std::string open = "<" + std::string(tag) + ">", close = "</" + std::string(tag) + ">";
        if (!s.starts_with(open)) continue;
        const size_t end = s.find(close, open.size());
        if (end == std::string::npos) continue;
        s = std::string(trimBlanks(std::string_view(s).substr(open.size(), end - open.size()), kBlanksAndBreaks));
    }
    return std::string(trimBlanks(s, kBlanksAndBreaks));
}

std::optional<std::string> workspaceDirectory(std::string_view t) {
    for (std::string_view marker : {"Current Working Directory (", "Current Workspace Directory ("}) {
        const size_t at = t.find(marker);
        if (at == std::string_view::npos) continue;
        const size_t from = at + marker.size();
        // The longer ending is tried first so that a folder name may hold parentheses: "(/a/b
        // (old)) Files" gives "/a/b (old)", where a bare ")" would have cut it to "/a/b (old".
        size_t end = t.find(") Files", from);
        if (end == std::string_view::npos) end = t.find(')', from);
        if (end == std::string_view::npos) continue;
        const std::string_view candidate = trimBlanks(t.substr(from, end - from));
        // A candidate that is relative or spans lines is refused, and the next marker is tried.
        if (candidate.starts_with('/') && candidate.find_first_of("\r\n") == std::string_view::npos)
            return std::string(candidate);
    }
    return std::nullopt;
}

// ---- requests ----

Protocol protocolNamed(std::optional<std::string_view> name) {
    if (name == "anthropic") return Protocol::anthropic;
    if (name == "openai") return Protocol::openai;
    return Protocol::unknown;
}

Protocol providerProtocol(std::optional<std::string_view> provider, std::optional<std::string_view> model) {
    if (!provider) return Protocol::unknown;
    static const std::set<std::string_view> anthropicStyle{"anthropic", "claude-code", "bedrock", "minimax"};
    if (anthropicStyle.count(*provider)) return Protocol::anthropic;
    // Vertex serves models of several makers, so the provider alone does not settle it. Without a
    // model name the answer stays unknown.
    if (*provider == "vertex" && model && model->find("claude") != std::string_view::npos) return Protocol::anthropic;
    return Protocol::unknown;
}

// Gives the input tokens without the cached ones. With tokensIn 1000, 100 written to and 600 read
// from the cache, the Anthropic style reports them apart and keeps 1000, while the OpenAI style
// includes them and leaves 300.
int64_t inputTokens(int64_t tokensIn, int64_t cacheWrite, int64_t cacheRead, Protocol protocol) {
    const int64_t cached = saturatingAdd(cacheWrite, cacheRead);
    switch (protocol) {
        case Protocol::anthropic: return tokensIn;
        case Protocol::openai: return std::max<int64_t>(0, saturatingSub(tokensIn, cached));
        // With no protocol known, the numbers decide: 1000 can include 700 cached tokens and
        // becomes 300, but 50 cannot and stays 50.
        case Protocol::unknown: return cached >= 1 && tokensIn >= cached ? tokensIn - cached : tokensIn;
    }
    return tokensIn;
}

Request request(const JSONObject& usage, const Message& message, bool isCall, Protocol taskProtocol) {
    Request r;
    bool numbers = false, written = false;
    // Two separate facts: whether at least one count could be read, and whether at least one of
    // the keys is there at all. Their difference is what marks a request as uncounted below.
    for (std::string_view key : {"tokensIn", "tokensOut", "cacheWrites", "cacheReads"}) {
        if (TokenCount::member(usage, key)) numbers = true;
        if (usage.find(key)) written = true;
    }
    auto count = [&](std::string_view key) -> int64_t { return TokenCount::member(usage, key).value_or(0); };
    r.cost = usage.double_("cost");
    r.cancelReason = usage.nonEmpty("cancelReason");
    r.failure = usage.nonEmpty("streamingFailedMessage");
    Protocol protocol = protocolNamed(usage.strView("apiProtocol"));
    // A protocol named in the row itself goes before the one worked out for the whole task.
    if (protocol == Protocol::unknown) protocol = taskProtocol;
    r.tokens.cacheRead = count("cacheReads");
    r.tokens.cacheWrite = count("cacheWrites");
    // Both cache counts have to be set before this line, as the input is derived from them.
    r.tokens.input = inputTokens(count("tokensIn"), r.tokens.cacheWrite, r.tokens.cacheRead, protocol);
    r.tokens.output = count("tokensOut");
    // The log has usage members, but none reads as a count and there is no cost either. A row with
    // no such members is not uncounted; its usage may simply not have been written yet.
    r.uncounted = written && !numbers && !r.cost;
    if (numbers) {
        r.hasUsage = r.finished = true;
    } else {
        r.hasUsage = r.cost.has_value();
        // Without counts, a cost, a cancel reason or a failure still ends the request, but just
        // the cost is usage. A cost of 0 counts, as what matters is that it is there.
        r.finished = r.cost || r.cancelReason || r.failure;
    }
    r.ts = message.ts;
    r.model = message.modelID;
    r.messageIndex = message.index;
    r.isCall = isCall;
    return r;
}

std::vector<Request> requests(const std::vector<Message>& list, std::optional<std::string_view> provider) {
    // The task's protocol is taken from the first source that settles it: a request row that names
    // one, then a message's model info, then the provider given by the caller. Rows without their
    // own protocol fall back on it.
    Protocol task = Protocol::unknown;
    for (const Message& m : list) {
        if (m.isAsk || m.kind != "api_req_started") continue;
        if (std::optional<JSONObject> o = JSONText::parseObject(m.text))
            if ((task = protocolNamed(o->strView("apiProtocol"))) != Protocol::unknown) break;
    }
    for (const Message& m : list) {
        if (task != Protocol::unknown) break;
        const JSONObject* info = m.raw ? m.raw->dict("modelInfo") : nullptr;
        if (info) task = providerProtocol(info->strView("providerId"), info->strView("modelId"));
    }
    if (task == Protocol::unknown) task = providerProtocol(provider, std::nullopt);

    std::vector<Request> out;
    // The last started request, kept as raw JSON so that a later finish row can be merged into it.
    // pendingAt is its place in the result, and pendingMessage points into the list.
    std::optional<JSONObject> pending;
    size_t pendingAt = 0;
    const Message* pendingMessage = nullptr;
    // A request the log holds twice, time and text alike, was written again, not made again.
    std::set<std::pair<std::optional<double>, std::string_view>> started;
    // The requests of partial rows not yet followed by a complete one. A later row of the same time
    // is that request written again (the time is the identity Cline updates a message by, and a
    // partial row's usage may still be growing); the next complete row is the request of every
    // partial row before it of the same usage, written whole, not another. Rows so taken up are
    // dropped once the log is read, their request standing at the first of them.
    std::vector<size_t> openPartials;
    std::set<size_t> dropped;
    // The times of the complete rows read: a partial row of one of them written after it is that
    // request too, the complete row's usage standing.
    std::set<double> whole;
    for (const Message& m : list) {
        if (m.isAsk) continue;
        if (m.kind == "api_req_started") {
            // The set holds views of the messages' texts, which stay valid because the list does
            // not change during the loop.
            if (!started.emplace(m.ts, m.text).second) continue;
            if (m.partial && m.ts && whole.count(*m.ts)) continue;
            if (!m.partial && m.ts) whole.insert(*m.ts);
            // A row whose text does not parse still stands for a request, one with empty usage, so
            // that a finish row can fill it in.
            JSONObject usage = JSONText::parseObject(m.text).value_or(JSONObject{});
            Request r = request(usage, m, true, task);
            std::optional<size_t> same;
            // Say partial rows at times 10 and 12 opened slots 0 and 1 with equal usage, and a
            // complete row at 15 has that usage too. Slot 0 becomes its place, slot 1 is marked as
            // dropped, and one request is left instead of three.
            for (size_t at : openPartials)
                if ((m.ts && out[at].ts == m.ts) ||
                    (!m.partial && out[at].tokens == r.tokens && out[at].cost == r.cost)) {
                    if (same) dropped.insert(at);
                    else same = at;
                }
            // A complete row closes the open partials, matching or not. A partial row takes just
            // its own slot off the list, as it is put back below and must not stand there twice.
            if (!m.partial) openPartials.clear();
            else if (same) std::erase(openPartials, *same);
            if (same) {
                // Overwrites in place, so the request keeps the position of its first row while
                // its values come from the latest.
                out[*same] = std::move(r);
                pendingAt = *same;
            } else {
                out.push_back(std::move(r));
                pendingAt = out.size() - 1;
            }
            if (m.partial) openPartials.push_back(pendingAt);
            pending = std::move(usage);
            pendingMessage = &m;
        } else if (m.kind == "api_req_finished") {
            // A finish with no open start, or a second one for the same start, has nothing to
            // complete and is ignored.
            if (!pending) continue;
            std::optional<JSONObject> finish = JSONText::parseObject(m.text);
            if (!finish) continue;
            // The finish wins where both have a key, and what only the start has is kept. A start
            // with apiProtocol "openai" and a finish with tokensIn 900 and cacheReads 500 give an
            // input of 400.
            for (const auto& [key, value] : *finish) pending->set(key, value);
            // Rebuilt with the start's message, so the time, model and index remain those of the
            // start row.
            out[pendingAt] = request(*pending, *pendingMessage, true, task);
            pending.reset();
        } else if (m.kind == "deleted_api_reqs" || m.kind == "subagent_usage") {
            // Their usage joins the totals, but false marks the entry as no call of its own.
            if (std::optional<JSONObject> usage = JSONText::parseObject(m.text)) out.push_back(request(*usage, m, false, task));
        } else if (m.kind == "condense_context") {
            const JSONObject* condense = m.raw ? m.raw->dict("contextCondense") : nullptr;
            const std::optional<double> cost = condense ? condense->double_("cost") : std::nullopt;
            // Written as a negation so that NaN is refused along with zero and negative costs.
            if (!cost || !(*cost > 0)) continue;
            Request r;
            r.ts = m.ts;
            r.messageIndex = m.index;
            r.cost = cost;
            r.hasUsage = r.finished = true;
            out.push_back(r);
        }
    }
    // Erased from the highest index down: removing slot 1 first would shift slot 3 to 2 and make
    // the next erase hit the wrong request.
    for (auto at = dropped.rbegin(); at != dropped.rend(); ++at) out.erase(out.begin() + static_cast<std::ptrdiff_t>(*at));
    return out;
}

bool isAssistantReply(const Message& m) {
    // These kinds are replies whether the row asks or says.
    if (m.kind == "completion_result" || m.kind == "followup" || m.kind == "plan_mode_respond" || m.kind == "act_mode_respond")
        return true;
    // The text at index 0 is the task's own prompt, so it is not a reply; this depends on the
    // index being the position in the log.
    return m.kind == "text" && !m.isAsk && m.index > 0;
}

std::optional<std::string> apiHistoryModel(const std::string& path) {
    constexpr int64_t chunk = 262144;
    // O_NONBLOCK keeps the open from hanging should the path be a FIFO with no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    auto readAt = [&](int64_t offset, int64_t length) {
        // A failed or short read gives an empty or shorter string, so the search below sees just
        // the bytes really read.
        std::string out(static_cast<size_t>(std::max<int64_t>(0, length)), '\0');
        const ssize_t got = ::pread(fd, out.data(), out.size(), offset);
        out.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return out;
    };
    std::vector<std::string> chunks;
    std::optional<FileFingerprint> fp = FileFingerprint::of(path);
    const int64_t size = fp ? fp->size : 0;
    int64_t head = size;
    // A large file is read at both ends, the tail first because the latest mode is there. With
    // 300000 bytes the chunks start at 37856 and 0 and overlap, which does no harm. When no size
    // is known, nothing is read.
    if (size > chunk) {
        chunks.push_back(readAt(size - chunk, chunk));
        head = chunk;
    }
    chunks.push_back(readAt(0, head));
    ::close(fd);
    for (const std::string& bytes : chunks) {
        std::optional<std::string> found;
        constexpr std::string_view heading = "# Current Mode";
        // Goes on to the last usable heading of the chunk, each later model replacing the one
        // before, so the most recent wins. The head is searched when the tail gave none.
        for (size_t at = bytes.find(heading); at != std::string::npos; at = bytes.find(heading, at)) {
            at += heading.size();
            // The model has to follow its heading closely; otherwise a tag from unrelated text
            // further on could be taken for it.
            const std::string_view window = std::string_view(bytes).substr(at, 600);
            const size_t open = window.find("<model>");
            if (open == std::string_view::npos) continue;
            const size_t close = window.find("</model>", open + 7);
            if (close == std::string_view::npos) continue;
            const std::string_view model = trimBlanks(window.substr(open + 7, close - open - 7));
            // An empty name, or one of 200 bytes or more, is not believed, and an earlier find
            // stands.
            if (!model.empty() && model.size() < 200) found = std::string(model);
        }
        if (found) return found;
    }
    return std::nullopt;
}

// ---- edit bodies ----

namespace {

// Gives one more line than there are line feeds: "a\n" is "a" and "", and empty text is one empty
// line. The views point into the text, which must outlive them.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t from = 0;
    for (;;) {
        const size_t lf = text.find('\n', from);
        out.push_back(text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from));
        if (lf == std::string_view::npos) return out;
        from = lf + 1;
    }
}

bool allOf(std::string_view s, char c, size_t least) {
    return s.size() >= least && s.find_first_not_of(c) == std::string_view::npos;
}

// "<<<<<<< SEARCH" (or "------- SEARCH"), and the same for REPLACE with ">>>" or "+++".
bool isMarker(std::string_view line, std::string_view word, std::string_view a, std::string_view b) {
    std::string_view t = trimBlanks(line);
    // Some markers end in an extra ">", as in "<<<<<<< SEARCH>".
    if (t.ends_with('>')) t.remove_suffix(1);
    if (!t.ends_with(word) || !(t.starts_with(a) || t.starts_with(b))) return false;
    // What stands before the word must be one character repeated at least three times: "-------
    // SEARCH" leaves "-------" and passes, while "--- old SEARCH" does not.
    const std::string_view before = trimBlanks(t.substr(0, t.size() - word.size()));
    return before.size() >= 3 && allOf(before, before.front(), 3);
}

// Undoes the split into lines: joining all lines of a text gives that text back, final line feed
// included.
std::string joined(const std::vector<std::string_view>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\n';
        out += parts[i];
    }
    return out;
}

TesselFileOp op(TesselFileOp::Op kind, std::string path) {
    TesselFileOp o;
    o.op = kind;
    o.path = std::move(path);
    return o;
}

TesselFileOp edit(std::string path, std::vector<EditPair> hunks) {
    TesselFileOp o = op(TesselFileOp::Op::edit, std::move(path));
    o.hunks = std::move(hunks);
    return o;
}

// create stays unset when the tool does not tell whether the file existed before.
TesselFileOp write(std::string path, std::string content, std::optional<bool> create) {
    TesselFileOp o = op(TesselFileOp::Op::write, std::move(path));
    o.content = std::move(content);
    o.isCreate = create;
    return o;
}

std::vector<TesselFileOp> patchEnvelope(std::string_view text) {
    std::vector<TesselFileOp> out;
    std::optional<std::string> kindOf, path;
    std::vector<std::string_view> body;
    // Turns the section collected so far into one operation and clears it. With no section open it
    // adds nothing, so calling it again is harmless.
    auto flush = [&] {
        if (kindOf && path) {
            if (*kindOf == "Add") {
                std::vector<std::string_view> added;
                // The content of an added file is its "+" lines without the sign; other lines of
                // the section are skipped.
                for (std::string_view l : body)
                    if (l.starts_with('+')) added.push_back(l.substr(1));
                out.push_back(write(*path, joined(added), true));
            } else if (*kindOf == "Delete") {
                out.push_back(op(TesselFileOp::Op::delete_, *path));
            } else {
                out.push_back(edit(*path, UnifiedDiff::hunks(joined(body))));
            }
        }
        kindOf.reset();
        path.reset();
        body.clear();
    };
    for (std::string_view line : lines(text)) {
        if (line.starts_with("*** ")) {
            bool header = false;
            for (std::string_view k : {"Add", "Update", "Delete"}) {
                const std::string prefix = "*** " + std::string(k) + " File: ";
                if (line.starts_with(prefix)) {
                    // A new header ends the section before it, so this must run before kindOf and
                    // path are overwritten.
                    flush();
                    kindOf = std::string(k);
                    path = std::string(trimBlanks(line.substr(prefix.size())));
                    header = true;
                    break;
                }
            }
            if (header) continue;
            if (line.starts_with("*** Move to: ") && path) {
                // A move is a delete of the old path, added at once, and an edit of the new one
                // when the section is flushed: updating a.cpp with a move to b.cpp gives a delete
                // of a.cpp, then an edit of b.cpp.
                out.push_back(op(TesselFileOp::Op::delete_, *path));
                path = std::string(trimBlanks(line.substr(13)));
            } else if (line.starts_with("*** End Patch")) {
                flush();
            }
            // Other lines starting with "*** " are marks of the envelope and must not get into the
            // hunks.
            continue;
        }
        if (path) body.push_back(line);
    }
    // A patch cut off before its end mark still gives its last file.
    flush();
    return out;
}

}  // namespace

// A small state machine over the lines. SEARCH, ":start_line:3", "-------", "a", "=======", "b"
// and REPLACE, each on its own line, give the pair "a" and "b".
std::vector<EditPair> searchReplaceHunks(std::string_view text) {
    std::vector<EditPair> out;
    enum { outside, search, replace } state = outside;
    std::vector<std::string_view> before, after;
    bool header = false;
    for (std::string_view line : lines(text)) {
        const std::string_view t = trimBlanks(line);
        switch (state) {
            case outside:
                if (isMarker(line, "SEARCH", "<<<", "---")) {
                    before.clear();
                    after.clear();
                    header = true;
                    state = search;
                }
                break;
            case search:
                // Line hints are skipped only at the top of a block; once a content line was seen,
                // the same text belongs to the searched code.
                if (header && (t.starts_with(":start_line:") || t.starts_with(":end_line:"))) break;
                // One row of dashes ends the header. A further one is content, so code holding
                // such a row can still be searched for.
                if (header && allOf(t, '-', 5)) {
                    header = false;
                    break;
                }
                header = false;
                if (allOf(t, '=', 3)) state = replace;
                else before.push_back(line);
                break;
            case replace:
                if (isMarker(line, "REPLACE", ">>>", "+++")) {
                    // A block counts once its REPLACE marker is reached, so one cut off in the
                    // middle gives no pair.
                    out.emplace_back(joined(before), joined(after));
                    state = outside;
                } else {
                    after.push_back(line);
                }
                break;
        }
    }
    return out;
}

BodyKind kind(std::string_view body) {
    // The word search is a cheap filter before the full parse. This shape is tested first because
    // the code inside its blocks may itself contain patch or diff marks.
    if (body.find("SEARCH") != std::string_view::npos && body.find("REPLACE") != std::string_view::npos &&
        !searchReplaceHunks(body).empty())
        return BodyKind::searchReplace;
    for (std::string_view mark : {"*** Begin Patch", "*** Update File: ", "*** Add File: ", "*** Delete File: "})
        if (body.find(mark) != std::string_view::npos) return BodyKind::patchEnvelope;
    std::string_view previous;
    size_t n = 0;
    for (std::string_view line : lines(body)) {
        // Only the first 400 lines are searched for diff marks, which bounds the work on a large
        // plain file.
        if (++n > 400) break;
        if (line.starts_with("@@ ") || line == "@@") return BodyKind::unifiedDiff;
        // The two file headers must be neighbours, as a single line starting with "+++ " or "--- "
        // also occurs in ordinary text.
        if (line.starts_with("+++ ") && previous.starts_with("--- ")) return BodyKind::unifiedDiff;
        previous = line;
    }
    return BodyKind::plainText;
}

std::vector<TesselFileOp> interpret(std::string_view body, const std::string& path, std::string_view tool) {
    switch (kind(body)) {
        case BodyKind::searchReplace:
            return {edit(path, searchReplaceHunks(body))};
        case BodyKind::patchEnvelope: {
            std::vector<TesselFileOp> out = patchEnvelope(body);
            // An envelope that names no file still records that the given path was edited, just
            // without hunks. Otherwise the paths are those in the envelope.
            if (out.empty()) out.push_back(edit(path, {}));
            return out;
        }
        case BodyKind::unifiedDiff: {
            // For a file that existed, the diff gives hunks. For a new one the "+" lines are the
            // whole content, less the "+++ " header, which would otherwise show up as a line of
            // the file.
            if (tool != "newFileCreated") return {edit(path, UnifiedDiff::hunks(body))};
            std::vector<std::string_view> added;
            for (std::string_view l : lines(body))
                if (l.starts_with('+') && !l.starts_with("+++ ")) added.push_back(l.substr(1));
            return {write(path, joined(added), true)};
        }
        case BodyKind::plainText:
            if (tool == "newFileCreated") return {write(path, std::string(body), true)};
            if (tool == "editedExistingFile") return {write(path, std::string(body), false)};
            // An empty old side marks a pure insertion.
            if (tool == "insertContent") return {edit(path, {EditPair(std::string(), std::string(body))})};
            // The text cannot be read as a change, yet the file was touched, so an edit without
            // hunks is recorded.
            return {edit(path, {})};
    }
    return {};
}

namespace {

std::optional<std::string> toolPath(const JSONObject& input) {
    // The keys are tried in order, and an empty path is passed over for the next one.
    for (std::string_view key : {"path", "file_path", "filePath", "target_file"})
        if (std::optional<std::string> p = input.nonEmpty(key)) return p;
    return std::nullopt;
}

std::string firstText(const JSONObject& input, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        if (std::optional<std::string> s = input.str(key)) return *s;
    return {};
}

// An empty list passes, so an empty batch is still a batch; a missing list does not.
bool allObjects(const JSONArray* list) {
    return list && std::all_of(list->begin(), list->end(), [](const JSONValue& v) { return v.isObject(); });
}

std::string contents(const JSONObject& o, std::string_view listKey) {
    std::vector<std::string> parts;
    for (const JSONObject* d : o.dicts(listKey))
        if (std::optional<std::string> c = d->str("content")) parts.push_back(*c);
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\n';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::vector<TesselFileOp> ops(std::string_view toolName, const JSONObject& input) {
    const std::string name = asciiLowercased(toolName);
    const std::optional<std::string> path = toolPath(input);
    if (name == "write_to_file" || name == "write_file" || name == "create_file" || name == "new_rule") {
        if (!path) return {};
        return {write(*path, input.str("content").value_or(""), std::nullopt)};
    }
    if (name == "replace_in_file" || name == "apply_diff") {
        // A list of files goes before the single path, and each entry is interpreted by itself. An
        // entry without a path is skipped, not the whole call.
        const std::vector<const JSONObject*> files = input.dicts("files");
        if (!files.empty()) {
            std::vector<TesselFileOp> out;
            for (const JSONObject* f : files) {
                const std::optional<std::string> p = f->nonEmpty("path");
                if (!p) continue;
                std::string body;
                if (std::optional<std::string> d = f->str("diff")) {
                    body = *d;
                } else {
                    // When "diff" is not a string, the body is gathered from the "diffs" and
                    // "diff" lists, in that order, with a line feed between the two parts.
                    body = contents(*f, "diffs");
                    const std::string more = contents(*f, "diff");
                    if (!more.empty()) body += (body.empty() ? "" : "\n") + more;
                }
                for (TesselFileOp& o : interpret(body, *p, "appliedDiff")) out.push_back(std::move(o));
            }
            return out;
        }
        if (!path) return {};
        return interpret(input.str("diff").value_or(""), *path, "appliedDiff");
    }
    if (name == "search_and_replace") {
        if (!path) return {};
        std::vector<EditPair> hunks;
        // A list with anything but objects in it is not used at all; the call is then read as one
        // pair from its top-level members.
        if (const JSONArray* operations = input.arr("operations"); allObjects(operations)) {
            for (const JSONObject* o : input.dicts("operations"))
                hunks.emplace_back(o->str("search").value_or(""), o->str("replace").value_or(""));
        } else {
            hunks.emplace_back(input.str("search").value_or(""), input.str("replace").value_or(""));
        }
        return {edit(*path, std::move(hunks))};
    }
    if (name == "insert_content") {
        if (!path) return {};
        return {edit(*path, {EditPair(std::string(), input.str("content").value_or(""))})};
    }
    if (name == "edit" || name == "edit_file" || name == "search_replace" || name == "str_replace" || name == "editor") {
        if (!path) return {};
        const std::string before = firstText(input, {"old_string", "old_text", "old_str"});
        std::string after = firstText(input, {"new_string", "new_text", "new_str"});
        const JSONValue* insertLine = input.find("insert_line");
        // The editor tool with neither an old text nor an insert line is given the whole file, so
        // this is a write. A null insert line counts as missing.
        if (name == "editor" && before.empty() && (!insertLine || insertLine->isNull()))
            return {write(*path, std::move(after), std::nullopt)};
        return {edit(*path, {EditPair(before, std::move(after))})};
    }
    if (name == "apply_patch") return patchEnvelope(firstText(input, {"input", "patch", "diff"}));
    if (name == "read_file" || name == "read_files") {
        std::vector<TesselFileOp> out;
        if (path) out.push_back(op(TesselFileOp::Op::read, *path));
        // Every shape present is collected, not just the first, so a path named in two places
        // gives two reads.
        for (std::string_view key : {"files", "file", "paths"}) {
            const JSONArray* list = input.arr(key);
            if (!list) continue;
            for (const JSONValue& v : *list) {
                if (const std::string* s = v.string()) {
                    out.push_back(op(TesselFileOp::Op::read, *s));
                } else if (const JSONObject* o = v.object()) {
                    std::optional<std::string> p = o->nonEmpty("path");
                    if (!p) p = o->nonEmpty("file_path");
                    if (p) out.push_back(op(TesselFileOp::Op::read, *p));
                }
            }
        }
        if (const JSONObject* args = input.dict("args")) {
            // Under "args", "file" may be a list of objects or a single object, so both are tried.
            for (const JSONObject* f : args->dicts("file"))
                if (std::optional<std::string> p = f->nonEmpty("path")) out.push_back(op(TesselFileOp::Op::read, *p));
            if (const JSONObject* f = args->dict("file"))
                if (std::optional<std::string> p = f->nonEmpty("path")) out.push_back(op(TesselFileOp::Op::read, *p));
        }
        return out;
    }
    return {};
}

std::vector<TesselFileOp> ops(const JSONObject& payload) {
    const std::optional<std::string> tool = payload.str("tool");
    if (!tool) return {};
    const std::optional<std::string> path = payload.nonEmpty("path");
    if (*tool == "readFile") {
        if (const JSONArray* batch = payload.arr("batchFiles"); allObjects(batch)) {
            std::vector<TesselFileOp> out;
            for (const JSONObject* f : payload.dicts("batchFiles"))
                if (std::optional<std::string> p = f->nonEmpty("path")) out.push_back(op(TesselFileOp::Op::read, *p));
            return out;
        }
        if (path) return {op(TesselFileOp::Op::read, *path)};
        return {};
    }
    if (*tool == "fileDeleted") {
        if (path) return {op(TesselFileOp::Op::delete_, *path)};
        return {};
    }
    static const std::string_view editTools[] = {"editedExistingFile", "newFileCreated", "appliedDiff", "insertContent",
                                                 "searchAndReplace"};
    if (std::find(std::begin(editTools), std::end(editTools), *tool) == std::end(editTools)) return {};
    if (const JSONArray* batch = payload.arr("batchDiffs"); allObjects(batch)) {
        std::vector<TesselFileOp> out;
        for (const JSONObject* d : payload.dicts("batchDiffs")) {
            const std::optional<std::string> p = d->nonEmpty("path");
            if (!p) continue;
            // A content string wins, even an empty one; the parts in "diffs" are joined when there
            // is none.
            const std::string body = d->str("content").value_or(contents(*d, "diffs"));
            for (TesselFileOp& o : interpret(body, *p, *tool)) out.push_back(std::move(o));
        }
        return out;
    }
    if (!path) return {};
    const std::optional<std::string> content = payload.str("content"), diff = payload.str("diff");
    // With both members filled and the content plain text, the content is the file as it now
    // stands, so it is recorded as a write, which tells more than the diff. Content that is itself
    // a patch or diff falls through, and then the diff is preferred.
    if (content && diff && !content->empty() && !diff->empty() && kind(*content) == BodyKind::plainText)
        return {write(*path, *content, *tool == "newFileCreated")};
    const std::string body = diff && !diff->empty() ? *diff : content.value_or("");
    return interpret(body, *path, *tool);
}

void apply(std::vector<TesselFileOp>& list, const std::optional<std::string>& cwd, TesselDetail detail) {
    for (TesselFileOp& o : list) {
        const std::string path(trimBlanks(o.path, kBlanksAndBreaks));
        // Absolute paths are kept. "~/x" keeps its slash after the "~" is cut, so a home of
        // "/home/u" gives "/home/u/x". A relative path is resolved against an absolute task
        // folder, and without one it stays relative.
        if (path.empty() || path.starts_with('/')) o.path = path;
        else if (path.starts_with("~/")) o.path = PathDisplay::home() + path.substr(1);
        else if (cwd && cwd->starts_with('/')) o.path = CodexTools::resolve(path, cwd);
        else o.path = path;
        if (detail == TesselDetail::summary) {
            // Emptied rather than reset, so a summary still shows that the write had content.
            if (o.content) o.content = std::string();
            o.hunks.clear();
            o.diff.reset();
        }
    }
}

void apply(std::vector<TesselFileOp> list, const std::optional<std::string>& cwd, std::optional<double> at,
           ArtifactCollector& into) {
    // The list was passed by value, so the caller's operations keep their paths as written. Full
    // detail, because the collector is given the contents and hunks.
    apply(list, cwd, TesselDetail::full);
    for (const TesselFileOp& o : list) {
        switch (o.op) {
            case TesselFileOp::Op::read: into.read(o.path); break;
            case TesselFileOp::Op::write:
                // Missing content is passed on as none, which is not the same as a write of an
                // empty file.
                into.write(o.path, o.content ? std::optional<std::string_view>(*o.content) : std::nullopt, at, o.isCreate);
                break;
            case TesselFileOp::Op::edit: into.edit(o.path, o.hunks, at); break;
            case TesselFileOp::Op::patch: into.patch(o.path, o.diff.value_or(""), at); break;
            case TesselFileOp::Op::delete_: into.delete_(o.path, at); break;
        }
    }
}

}  // namespace ludrel::ClineFormat

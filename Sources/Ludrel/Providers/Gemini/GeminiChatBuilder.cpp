/*
 * Folds chat records into running counts and turns that state into a summary on demand. `ingest`
 * sorts a record by shape, metadata goes to `applyMeta`, and messages go to `ingestMessage`, which
 * books prompts, replies, tokens and tool calls behind hashed ids. A prompt opens a span of
 * activity, replies and tool calls stretch it, and the next prompt closes it. `summary` leaves the
 * state as it is, so records can go on arriving afterwards, and `fields` moves the same state to
 * and from storage.
 */
#include "Ludrel/Providers/Gemini/GeminiChatBuilder.h"

#include <algorithm>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Gemini/GeminiEdits.h"
#include "Ludrel/Providers/Gemini/GeminiLayout.h"
#include "Ludrel/Providers/Gemini/GeminiParts.h"
#include "Ludrel/Providers/Gemini/GeminiPrompt.h"
#include "Ludrel/Providers/Gemini/GeminiTokens.h"
#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// Bits kept per tool call in `tools`, one for each thing already counted, so that a later record
// of the call adds just what is new. A call first seen running holds 1; once it succeeds and its
// file is noted it holds 1 | 4 = 5. The numbers are stored, so changing them would misread stored
// state.
constexpr uint8_t callCounted = 1, errorCounted = 2, fileHandled = 4;

template <class Object>
std::optional<double> dateOf(const Object& o, std::string_view key) {
    if (auto s = o.strView(key)) return DateParse::iso(*s);
    return std::nullopt;
}

std::string pathTail(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Any other status, a missing one included, leaves the call open.
bool isFinal(std::string_view status) {
    return status == "success" || status == "error" || status == "cancelled" || status == "canceled";
}

}  // namespace

GeminiChatBuilder::GeminiChatBuilder(std::string path_, AgentID agent_, std::optional<std::string> projectCwd_)
    : path(std::move(path_)), agent(agent_), projectCwd(std::move(projectCwd_)) {
    std::vector<std::string_view> pieces;
    std::string_view rest = path;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view piece = rest.substr(0, slash);
        if (!piece.empty()) pieces.push_back(piece);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // A file one folder below "chats" belongs to the session that folder names:
    // /x/chats/abc/s.jsonl splits into x, chats, abc, s.jsonl and gives the parent "abc". For
    // /x/chats/s.jsonl the third piece from the end is "x", so there is no parent.
    if (pieces.size() >= 3 && pieces[pieces.size() - 3] == "chats") fileParent = std::string(pieces[pieces.size() - 2]);
}

void GeminiChatBuilder::ingestRecord(const JSONObject& r) { ingest(r); }
void GeminiChatBuilder::ingestRecord(const JSONView& r) { ingest(r); }

template <class Object>
void GeminiChatBuilder::ingest(const Object& r) {
    if (r.empty()) return;
    if (r.strView("$rewindTo")) {
        ++rewinds;
        return;
    }
    if (const auto set = r.dict("$set")) {
        // Metadata goes first, here and for headers below, because messages without an id are
        // hashed with the session id it may bring.
        applyMeta(*set);
        ingestMessages(*set);
        return;
    }
    // Tested before the header shape, so a message that also carries a "sessionId" is still taken
    // as a message. Position 0 is unused here, as the message has an id.
    if (r.strView("id") && r.strView("type")) {
        ingestMessage(r, 0);
        return;
    }
    if (r.strView("sessionId") || r.strView("projectHash")) {
        applyMeta(r);
        ingestMessages(r);
    }
}

template <class Object>
void GeminiChatBuilder::ingestMessages(const Object& holder) {
    int64_t position = 0;
    forEachDict(holder, "messages", [&](const auto& m) { ingestMessage(m, position++); });
}

void GeminiChatBuilder::addCandidate(std::string folder) {
    if (folder.empty() || candidates.size() >= candidateLimit) return;
    if (std::find(candidates.begin(), candidates.end(), folder) != candidates.end()) return;
    candidates.push_back(std::move(folder));
}

template <class Object>
void GeminiChatBuilder::applyMeta(const Object& m) {
    // The first session id stays, since hashes of id-less messages are built on it and a change
    // would count those messages again. The project hash and kind follow the latest record, and
    // the two times can only widen. A blank summary clears the title.
    if (!sessionID) sessionID = m.nonEmpty("sessionId");
    if (auto h = m.nonEmpty("projectHash")) projectHash = std::move(h);
    if (auto k = m.nonEmpty("kind")) kind = std::move(k);
    if (auto t = dateOf(m, "startTime")) startTime = startTime ? std::min(*startTime, *t) : *t;
    if (auto t = dateOf(m, "lastUpdated")) lastUpdated = lastUpdated ? std::max(*lastUpdated, *t) : *t;
    if (auto s = m.strView("summary")) summaryTitle = trimmedNonEmpty(*s);
    if (m.arr("directories")) {
        // A list holding anything but texts is not taken.
        std::vector<std::string> list;
        bool texts = true;
        forEachElement(m, "directories", [&](const auto& d) {
            if (auto s = d.str(); s && texts) list.push_back(std::move(*s));
            else texts = false;
        });
        if (!texts) return;
        // The list replaces the former one, while candidate folders add up over records. With 10
        // directories all 10 are kept here, but just the first 8 are offered as candidates.
        directories = list;
        for (size_t i = 0; i < list.size() && i < directoryCandidates; ++i) addCandidate(list[i]);
    }
}

template <class Object>
void GeminiChatBuilder::ingestMessage(const Object& g, int64_t position) {
    uint64_t h;
    if (auto id = g.strView("id")) {
        h = AppendMark::fnv(*id);
    } else {
        // Older whole-file conversations carry no ids: the message's place in its list, with the
        // session's id, keeps each one apart, and a list written again counts its messages once.
        h = AppendMark::fnv("#" + std::to_string(position) + "@" + sessionID.value_or(""));
    }
    const std::optional<double> ts = dateOf(g, "timestamp");
    touch(ts);
    auto type = g.strView("type");
    if (!type) return;
    const auto content = g.find("content");
    if (*type == "user") {
        // A prompt seen before stops here, so a replay neither counts again nor closes the current
        // activity span.
        if (!users.insert(h).second) return;
        const size_t images = GeminiParts::imageCount(content);
        // The text comes from "displayContent" where there is one, but images are counted in
        // "content" either way. Images without usable text still count as a prompt with empty
        // text.
        const auto source = g.contains("displayContent") ? g.find("displayContent") : content;
        if (auto prompt = GeminiPrompt::clean(GeminiParts::text(source))) notePrompt(*prompt, ts);
        else if (images > 0) notePrompt("", ts);
        return;
    }
    if (*type != "gemini" && *type != "model" && *type != "assistant") return;
    // A known reply is not dropped as a known prompt is: its later records may bring settled token
    // counts or new states of its tool calls.
    const bool isNew = replies.insert(h).second;
    const std::string raw = GeminiParts::text(content);
    const std::string_view text = TextClean::trim(raw);
    if (isNew && !text.empty()) noteMessage();
    const std::optional<std::string> m = g.nonEmpty("model");
    if (m) {
        model = m;
        if (isNew) noteModelTurn(*m);
    }
    if (const auto tokens = g.dict("tokens")) {
        BilledReply now{h, GeminiTokens::fromSummary(*tokens, thoughtsIncluded), m ? m : model, ts};
        if (billed.insert(h).second) {
            usage.add(now.tokens, now.model, now.at);
            billedReplies[h] = std::move(now);
        } else if (auto it = billedReplies.find(h); it != billedReplies.end() && !now.tokens.isZero()) {
            // The later record holds the reply's final counts; a record that names no model or time
            // keeps those of the first. One whose counts are all zero measured nothing and leaves
            // the counts there are.
            BilledReply& was = it->second;
            if (!m) now.model = was.model;
            if (!now.at) now.at = was.at;
            // Must run before `was` is overwritten, with the model and time it was booked under. A
            // reply booked at 100 tokens and written again with 140 ends at 140, not 240.
            usage.retract(was.tokens, was.model, was.at);
            usage.add(now.tokens, now.model, now.at);
            was = std::move(now);
        }
    }
    forEachDict(g, "toolCalls", [&](const auto& call) { tool(call, ts); });
    // Read after the tool calls, which may clear the flag or change `pending`. A reply with text
    // and an open call does not end on the assistant; with its calls finished it does. A reply
    // without text leaves the flag to the calls.
    if (!text.empty()) endedOnAssistant = pending.empty();
    agentActivity(ts);
}

void GeminiChatBuilder::notePrompt(std::string_view text, std::optional<double> ts) {
    // Comes first because it needs the old start and end, which are replaced below. A prompt
    // without a time leaves no start, so activity is ignored until a dated prompt arrives.
    closePair();
    SessionTally::notePrompt(text, ts);
    pairStart = ts;
    pairLast.reset();
    endedOnAssistant = false;
}

template <class Object>
void GeminiChatBuilder::tool(const Object& c, std::optional<double> fallbackTs) {
    const std::string name = c.nonEmpty("name").value_or("tool");
    std::string id;
    if (auto i = c.nonEmpty("id")) id = std::move(*i);
    else id = name + "@" + c.str("timestamp").value_or("");
    const uint64_t h = AppendMark::fnv(id);
    uint8_t flags = 0;
    if (auto it = tools.find(h); it != tools.end()) flags = it->second;
    const auto args = c.dict("args");
    const std::string lower = SearchText::lowercased(name);
    if (!(flags & callCounted)) {
        noteTool(name);
        if (lower.find("web_search") != std::string::npos) noteWebSearches();
        if (lower == "web_fetch") noteWebFetches();
        flags |= callCounted;
        if (args)
            for (std::string_view key : {"file_path", "absolute_path", "dir_path", "path"}) {
                auto v = args->nonEmpty(key);
                if (!v || !v->starts_with("/")) continue;
                if (key == "dir_path") {
                    addCandidate(*v);
                } else {
                    size_t slash = v->rfind('/');
                    addCandidate(slash == 0 ? "/" : v->substr(0, slash));
                }
            }
        endedOnAssistant = false;
    }
    const std::string_view status = c.strView("status").value_or("");
    if (isFinal(status)) pending.erase(id);
    else if (pending.size() < pendingLimit) pending.insert(id);
    if (status == "error" && !(flags & errorCounted)) {
        noteToolError();
        flags |= errorCounted;
    }
    if (status == "success" && !(flags & fileHandled) && args) {
        if (GeminiEdits::writeTools().count(lower) && lower != "save_memory")
            if (auto p = GeminiEdits::argumentPath(args)) {
                // Set only once a path was found, so a successful record without one leaves a
                // later record free to supply it.
                flags |= fileHandled;
                noteFile(CodexTools::resolve(*p, projectCwd));
            }
    }
    tools[h] = flags;
    std::optional<double> t = dateOf(c, "timestamp");
    agentActivity(t ? t : fallbackTs);
}

void GeminiChatBuilder::agentActivity(std::optional<double> ts) {
    if (!ts || !pairStart) return;
    // Only moves forward: after a prompt at 100, activity at 130 and then 125 leaves the end at
    // 130, and the span closes as 100 to 130.
    if (!pairLast || *ts > *pairLast) pairLast = ts;
}

void GeminiChatBuilder::closePair() {
    if (pairStart && pairLast && *pairLast > *pairStart) {
        addTurn(activity, pairStart, pairLast, true);
        pairStart.reset();
        pairLast.reset();
    }
}

std::optional<SessionSummary> GeminiChatBuilder::summary(int64_t fileSize, std::optional<double> fileMtime) const {
    // Tokens alone are enough for a summary, as a billed request counts here too.
    if (promptCount <= 0 && messageCount <= 0 && toolCalls <= 0 && usage.requests() <= 0) return std::nullopt;
    std::string stem = pathTail(path);
    // The dot must not be the first character, or a name such as ".chat" would become an empty id.
    if (size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
    const std::string nativeID = sessionID.value_or(stem);

    SessionSummary s(agent, nativeID, StorageRef::file(path));
    SessionTally::apply(s);
    s.generatedTitle = summaryTitle;
    s.cwd = projectCwd ? projectCwd : GeminiLayout::matchRoot(projectHash, candidates);
    // Either the recorded kind or the file's folder marks a subagent. When just the kind says so,
    // the parent id stays empty.
    if (kind == "subagent" || fileParent) {
        s.source = "Subagent";
        s.isProgrammatic = true;
        s.parentID = fileParent;
    } else {
        s.source = "CLI";
    }
    s.createdAt = startTime ? startTime : firstTs ? firstTs : fileMtime;
    if (lastUpdated && lastTs) s.updatedAt = std::max(*lastUpdated, *lastTs);
    else if (lastUpdated) s.updatedAt = lastUpdated;
    else if (lastTs) s.updatedAt = lastTs;
    else s.updatedAt = fileMtime;
    // Adds the span still open since the last prompt to the summary alone; the builder's own span
    // stays open and can grow with later records.
    applyActivity(s, pairStart, pairLast, true);
    s.sizeBytes = fileSize;
    s.pendingToolCall = !pending.empty();
    s.endedOnAssistant = endedOnAssistant;
    // A copy, so that title, folder and id do not pile up in the builder's corpus each time a
    // summary is made.
    SearchCorpus text = corpus;
    text.add(summaryTitle);
    text.add(s.cwd);
    text.add(nativeID);
    s.searchText = text.text();
    if (model) s.extras["Model"] = *model;
    if (rewinds > 0) s.extras["Rewinds"] = std::to_string(rewinds);
    if (!directories.empty()) {
        std::string joined;
        for (const auto& d : directories) {
            if (!joined.empty()) joined += ", ";
            joined += d;
        }
        s.extras["Workspace dirs"] = joined;
    }
    if (path.ends_with(".json")) s.extras["Format"] = "legacy JSON";
    s.resolveTitle();
    return s;
}

void GeminiChatBuilder::BilledReply::fields(Archive& ar) {
    ar("id", id);
    ar("tokens", tokens);
    ar("model", model);
    ar.date("at", at);
}

// One function serves reading and writing, with `ar.reading()` telling which. The names are the
// stored keys, so renaming one loses that value from state already stored.
void GeminiChatBuilder::fields(Archive& ar) {
    ar("path", path);
    ar("agent", agent);
    ar("projectCwd", projectCwd);
    ar("fileParent", fileParent);
    ar("sessionID", sessionID);
    ar("projectHash", projectHash);
    ar("kind", kind);
    ar("summaryTitle", summaryTitle);
    ar("directories", directories);
    ar.date("startTime", startTime);
    ar.date("lastUpdated", lastUpdated);
    ar("model", model);
    SessionTally::fields(ar);
    // Has to follow the tally's own fields, which may already have filled `modelTurns`; the old
    // name is consulted just when they did not.
    if (ar.reading() && modelTurns.empty()) {
        // Records stored before the turns moved into the tally kept them under their own name.
        std::optional<std::map<std::string, int64_t>> seen;
        ar("modelsSeen", seen);
        if (seen) modelTurns = std::move(*seen);
    }
    ar("users", users);
    ar("replies", replies);
    ar("billed", billed);
    std::optional<std::vector<BilledReply>> booked;
    if (!ar.reading()) {
        booked.emplace();
        // The map's key is not written: each reply holds the same hash as its `id`, which rebuilds
        // the map on reading.
        for (const auto& [h, reply] : billedReplies) booked->push_back(reply);
    }
    ar("billedReplies", booked);
    if (ar.reading()) {
        billedReplies.clear();
        if (booked)
            for (BilledReply& reply : *booked) billedReplies[reply.id] = std::move(reply);
    }
    // Hash and flags in turn: the stored form has no maps keyed by numbers.
    std::vector<uint64_t> flat;
    if (!ar.reading())
        for (const auto& [h, flags] : tools) {
            flat.push_back(h);
            flat.push_back(flags);
        }
    ar("tools", flat);
    if (ar.reading()) {
        // Pairs are written flat, so {7: 1, 9: 5} becomes 7, 1, 9, 5. An odd length means a hash
        // without its flags, and reading fails rather than pairing values wrongly.
        if (flat.size() % 2) throw CodingError("tools: odd length");
        tools.clear();
        for (size_t i = 0; i + 1 < flat.size(); i += 2) tools[flat[i]] = static_cast<uint8_t>(flat[i + 1]);
    }
    ar("pending", pending);
    ar.date("pairStart", pairStart);
    ar.date("pairLast", pairLast);
    ar("endedOnAssistant", endedOnAssistant);
    ar("rewinds", rewinds);
    ar("candidates", candidates);
    ar("thoughtsIncluded", thoughtsIncluded);
}

}  // namespace ludrel

/*
 * Reads a Claude Code log one line at a time into a running state, from which a session summary
 * can be made at any point. The constructor takes the session's identity from the log's path;
 * `ingest` then parses a line and `record` sends it on by its type. Replies add to the usage and
 * the call ledger, while tool calls wait in `pending`, `publishCalls` and `artifactCalls` until a
 * user record brings their results. Lines must therefore come in log order. The waiting state is
 * stored with the rest, so that a restored builder can go on where it stopped.
 */
#include "Ludrel/Providers/Claude/ClaudeBuilder.h"
#include "Ludrel/Providers/Claude/ClaudeBuilderIngest.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/CachedSource.h"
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

// Inner blanks stay: for " a b\t" the first kept index is 1 and the last is 3, so three characters
// from index 1 remain. A string of blanks gives an empty view. The result points into the
// argument.
std::string_view withoutSpacesAndTabs(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    const size_t z = s.find_last_not_of(" \t");
    return s.substr(a, z - a + 1);
}

}  // namespace

// ---------------------------------------------------------------- creation

ClaudeBuilder::ClaudeBuilder(std::string p) {
    // The path is moved into the member first because `last` and `parts` below are views into it.
    path = std::move(p);
    std::string_view last = path;
    if (size_t slash = last.rfind('/'); slash != std::string_view::npos) last = last.substr(slash + 1);
    // "/x/projects/-p/abc.jsonl" gives "abc". A dot at the very start is not taken for an
    // extension, so the id never ends up empty for a name such as ".jsonl".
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
    // Searched from the end, so the innermost "subagents" folder decides. In
    // "/p/S1/subagents/workflows/W1/agent-a.jsonl" it is part 2: the part before it, "S1", is the
    // parent session, and part 4, "W1", is the workflow. With nothing before "subagents" there is
    // no parent to name, and the log counts as an ordinary session.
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

void ClaudeBuilder::ingest(std::string_view line) {
    // A line that does not parse, such as one cut short, changes nothing.
    if (auto record = JSONLine::parse(line, false)) ClaudeBuilderIngest::record(*this, *record);
}

// The folder, branch and entry point keep their first non-empty value, so they describe where the
// session began; the version follows the latest record, since a session can be resumed under a
// newer one. "HEAD" is what git reports when no branch is checked out, so it is passed over and a
// later real branch can still fill the field.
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
    // Names and bindings pair up by position, so a member added to one list must be added at the
    // same place in the other.
    auto [type, cwd, gitBranch, version, entrypoint, timestamp, message, requestID] =
        r.members({"type", "cwd", "gitBranch", "version", "entrypoint", "timestamp", "message", "requestId"});
    const std::string_view T = type.strView().value_or("");
    // Done before the type is looked at, so that records of unknown types still supply the folder,
    // version and times.
    common(b, cwd.strView(), gitBranch.strView(), version.strView(), entrypoint.strView());
    std::optional<double> t;
    if (auto ts = timestamp.strView()) t = ISOTimes::ofRecord(*ts);
    // A time that is not finite is treated as absent, which keeps it out of the sums and
    // comparisons further on.
    if (t && !std::isfinite(*t)) t.reset();
    b.touch(t);

    if (T == "assistant") {
        assistant(b, message, requestID, t);
    } else if (T == "user") {
        user(b, r, t);
    } else if (T == "system") {
        // The record is written when the turn ends, so the span runs backwards from its time:
        // 90000 ms at t = 1000 s covers 910 to 1000. Without a time there is no place for a span,
        // and just the length is added. Zero and negative durations are ignored.
        if (auto d = r.double_("durationMs"); d && *d > 0) {
            if (t) {
                b.activity.addSpan(*t - *d / 1000.0, *t);
            } else if (auto ms = ReadNumber::plausible(std::trunc(*d))) {
                // The value is checked before the cast, as converting a double beyond the range of
                // `int64_t` is undefined.
                b.activity.addUntimed(static_cast<int64_t>(*ms));
            }
        }
        bounds(b);
    } else if (T == "artifact-autoreact-ledger") {
        if (auto account = r.nonEmpty("accountUuid")) {
            // The copy has to outlive the call below, which gets a pointer to it, or null when the
            // record has no artifacts; the account is noted either way.
            const std::optional<JSONObject> artifacts = r.dict("artifacts").looseObject();
            b.noteLedger(*account, artifacts ? &*artifacts : nullptr);
        }
        bounds(b);
    } else if (const NamingRecord* naming = namingRecord(T)) {
        // The table entry says which member to read and which field of the builder to set. The
        // latest name wins, but an empty one does not erase an earlier one.
        if (auto v = r.nonEmpty(naming->member)) b.*naming->field = std::move(v);
        bounds(b);
    } else if (T == "attachment") {
        // A prompt typed while Claude was busy is logged as an attachment and not as a user
        // record; it is counted as a prompt here.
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
    std::vector<SideCall> sideCalls;
    if (usageE.isObject()) {
        tokens = ClaudeBuilder::tokens(usageE);
        // A count that is absent is taken as 0, while `web` stays empty if the usage has no
        // `server_tool_use` at all.
        if (auto s = usageE.dict("server_tool_use"))
            web = {s.int_("web_search_requests").value_or(0), s.int_("web_fetch_requests").value_or(0)};
        // The usage's own counts are the reply's model's; an iteration naming a model of its own (an
        // advisor the reply consulted) is a call of that model besides.
        usageE.find("iterations").eachObject([&](JSONView iteration) {
            if (auto model = iteration.nonEmpty("model")) sideCalls.push_back({std::move(*model), ClaudeBuilder::tokens(iteration)});
        });
    }
    replyCounts(b, idE.strView(), requestID.strView(), modelE.strView(), tokens, web, t, sideCalls);

    bool hasText = false;
    // The blocks are read even when `replyCounts` has met the reply before: its records repeat the
    // usage, but each brings blocks of its own, and skipping them would lose tool calls.
    contentE.eachObject([&](JSONView block) {
        auto [typeE, nameE, idE2, input] = block.members({"type", "name", "id", "input"});
        const auto type = typeE.strView();
        if (type == std::string_view("tool_use")) {
            // A call without a name is still counted, under "tool".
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
                // An action left out means "publish". The call's id is remembered so that `user`
                // can tell its result from those of other tools; uploads marked as an asset are
                // not pages and are not remembered.
                const std::string_view action = input.strView("action").value_or("publish");
                if (action == "publish" && !input.find("asset").flag()) {
                    b.publishCalls.insert(callID);
                    // The icon and type are known from the call, not from the result, so they wait
                    // under the call's id for `notePublished`.
                    std::map<std::string, std::string> asked;
                    if (auto icon = input.nonEmpty("icon")) asked["icon"] = std::move(*icon);
                    if (auto typeURL = input.nonEmpty("type_url")) asked["type"] = std::move(*typeURL);
                    if (!asked.empty()) {
                        if (!b.artifactCalls) b.artifactCalls.emplace();
                        (*b.artifactCalls)[callID] = std::move(asked);
                    }
                } else if (action == "quickstart") {
                    // `user` tests for the key alone; the "1" is just a filler.
                    if (!b.artifactCalls) b.artifactCalls.emplace();
                    (*b.artifactCalls)[callID] = {{"quickstart", "1"}};
                }
            }
        } else if (type == std::string_view("text")) {
            // Text of nothing but white space does not make the session look answered.
            if (auto text = block.strView("text"); text && !TextClean::trim(*text).empty()) hasText = true;
        }
    });
    // Set anew by each assistant message, so the last one decides. Text followed by a tool call
    // still waiting for its result is not an end: the reply will go on.
    b.endedOnAssistant = hasText && b.pending.empty();
    bounds(b);
}

namespace {

// A model's name as the usage takes it, in storage of this thread's kept from call to call (a reply
// names its model on every record of it): good until the next call.
const std::optional<std::string>& replyModelName(std::optional<std::string_view> model) {
    // An equal name is left as it is and a different one reuses the string's storage, so a run of
    // records from one model allocates nothing.
    thread_local std::optional<std::string> name;
    if (!model) name.reset();
    else if (!name) name.emplace(*model);
    else if (*name != *model) name->assign(*model);
    return name;
}

// A reply's key, in `local` when it fits, else in `spill`: its message id, which names one response
// of the API; "|<request id>" for one without an id; "#<replies so far>|" for one with neither,
// which is its log's own. Every record of a reply makes one, and building it in a string cost a
// good part of the record's counting.
template <size_t N>
std::string_view replyKey(std::optional<std::string_view> id, std::optional<std::string_view> requestID, int64_t replies,
                          char (&local)[N], std::string& spill) {
    // The id is handed back as it is, without a copy, so the key may point at the log line, at
    // `local` or at `spill` and is good only while that stays unchanged.
    if (id) return *id;
    // Room for "#" and the longest 64-bit number, 20 characters with its sign, so `to_chars`
    // cannot fail.
    char count[24] = {'#'};
    // Request id "req_1" gives "|req_1"; with no ids and 12 replies so far the key is "#12|". The
    // bar keeps both forms apart from a plain message id.
    const std::string_view first =
        requestID ? std::string_view()
                  : std::string_view(count, static_cast<size_t>(std::to_chars(count + 1, count + sizeof count, replies).ptr - count));
    const std::string_view second = requestID.value_or(std::string_view());
    const size_t size = first.size() + 1 + second.size();
    char* out = local;
    if (size > N) {
        spill.resize(size);
        out = spill.data();
    }
    // An empty view may hold a null pointer, which `memcpy` must not be given even for zero bytes.
    if (!first.empty()) std::memcpy(out, first.data(), first.size());
    out[first.size()] = '|';
    if (!second.empty()) std::memcpy(out + first.size() + 1, second.data(), second.size());
    return std::string_view(out, size);
}

}  // namespace

void ClaudeBuilderIngest::replyCounts(ClaudeBuilder& b, std::optional<std::string_view> id, std::optional<std::string_view> requestID,
                                      std::optional<std::string_view> model, const std::optional<TokenUsage>& tokens,
                                      std::optional<std::pair<int64_t, int64_t>> web, std::optional<double> t,
                                      std::span<const SideCall> sideCalls) {
    // These are messages Claude Code writes itself, not answers of a model, so they add neither a
    // reply nor usage.
    if (model == std::string_view("<synthetic>")) return;
    // A reply is one model call however often the log repeats it: Claude Code writes each block of a
    // reply as a record of its own, with the reply's id, request id and usage so far, so it counts
    // once, with the usage of its last record. Its message id names one response of the API, under
    // whatever request id a record gives it; a reply without an id is known by its request id, and
    // one with neither counts each time it is read here.
    //
    // The calls of the session's logs (the ledger) are known by the same key: a sub-agent's log
    // opens with copies of its parent's replies, the same id, model and usage under a request id of
    // its own, and a resumed session's log repeats its parent's; the settling counts each once. A
    // sub-agent's calls are marked as such copies, so that the parent's log owns a reply it holds
    // whatever time the copy bears; among sub-agents alone the earliest holds it.
    char local[160];
    thread_local std::string spill;
    // Must be built before `noteMessage` below, since the reply count is part of the key of a
    // reply without ids. The key may live in `local` or `spill`, and `sideKey` reads it again
    // later, so neither may be reused before the function ends.
    const std::string_view key = replyKey(id, requestID, b.messageCount, local, spill);
    // A key made from the reply count would match unrelated replies in other logs ("#4|" can occur
    // in any), so it serves `seen` but is not passed on to the ledger, which gets 0.
    const std::string_view identity = id || requestID ? key : std::string_view();
    const uint64_t callKey = identity.empty() ? 0 : CallLedger::keyOf(identity);
    // Side calls have no id of their own, so they are told apart by position: reply "msg_1" has
    // "msg_1#0", "msg_1#1" and so on. A later record that lists them in the same order finds them
    // again.
    auto sideKey = [&](size_t i) {
        return identity.empty() ? 0 : CallLedger::keyOf(std::string(identity) + "#" + std::to_string(i));
    };
    // Usage totals and the ledger are fed together here and in `revise`; changing one without the
    // other would make the two disagree.
    auto count = [&](uint64_t k, const std::optional<std::string>& m, std::optional<double> at, const TokenUsage& u) {
        b.usage.add(u, m, at, std::nullopt, true);
        b.calls.add(k, at, m ? std::string_view(*m) : std::string_view("unknown"), u, std::nullopt, b.isSubagentFile);
    };
    if (!b.seen.insert(key)) {
        // A later record of a reply counted before: its usage stands for the reply's.
        LedgerCall* call = b.calls.recent(callKey, kReviseWindow);
        if (!call) return;
        // The time is copied out before the loop, where `count` adds to the ledger that `call`
        // points into; `call` is not used after that. Side calls found now get the reply's first
        // time, not that of this record.
        const std::optional<double> at = std::isfinite(call->at) ? std::optional<double>(call->at) : std::nullopt;
        if (tokens) revise(b, *call, *tokens);
        for (size_t i = 0; i < sideCalls.size(); ++i) {
            const uint64_t k = sideKey(i);
            // A side call already in the ledger is revised like the reply itself; one that first
            // shows up in a later record is counted now.
            if (LedgerCall* side = b.calls.recent(k, kReviseWindow)) revise(b, *side, sideCalls[i].tokens);
            else count(k, std::string(sideCalls[i].model), at, sideCalls[i].tokens);
        }
        return;
    }
    b.noteMessage();
    const std::optional<std::string>& name = replyModelName(model);
    if (tokens) {
        count(callKey, name, t, *tokens);
        if (web) {
            // A negative count in the log is taken as 0, so it cannot lower the totals.
            b.noteWebSearches(std::max<int64_t>(web->first, 0));
            b.noteWebFetches(std::max<int64_t>(web->second, 0));
        }
    } else {
        // A reply without usage has no tokens to add, but its model is still noted.
        b.usage.noteModel(name);
    }
    for (size_t i = 0; i < sideCalls.size(); ++i) count(sideKey(i), std::string(sideCalls[i].model), t, sideCalls[i].tokens);
}

// Replaces a call's usage by adding just the difference to the totals. If a reply was counted with
// 5 output tokens and its next record says 120, 115 are added, at the time and under the model
// first noted. The ledger entry must then take the new figures, or the following record would add
// the same difference again.
void ClaudeBuilderIngest::revise(ClaudeBuilder& b, LedgerCall& call, const TokenUsage& tokens) {
    if (call.tokens == tokens) return;
    const std::optional<double> at = std::isfinite(call.at) ? std::optional<double>(call.at) : std::nullopt;
    b.usage.add(tokens - call.tokens, replyModelName(call.model.view()), at, std::nullopt, false);
    call.tokens = tokens;
}

void ClaudeBuilderIngest::toolCall(ClaudeBuilder& b, std::string_view name, std::optional<std::string_view> id,
                                   std::optional<std::string_view> writtenPath) {
    b.noteTool(name);
    // The id waits here until `user` meets its result. A call without an id could never be
    // cleared, so it is not entered and does not make the session look busy.
    if (id) b.pending.insert(std::string(*id));
    if (writtenPath) b.noteFile(withoutSpacesAndTabs(*writtenPath));
}

void ClaudeBuilderIngest::user(ClaudeBuilder& b, JSONView r, std::optional<double> t) {
    auto [isMeta, compact, messageE, resultE] = r.members({"isMeta", "isCompactSummary", "message", "toolUseResult"});
    // Meta records are written by the program, not typed by the user, and are skipped whole.
    if (isMeta.flag()) return;
    const JSONView toolUseResult = resultE.isObject() ? resultE : JSONView();
    std::vector<std::string_view> texts;
    int64_t images = 0;
    const JSONView content = messageE.find("content");
    // The content is either one string or a list of blocks; both end up in `texts`, as views into
    // the record.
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
                    // What the call asked for is moved out and its entry erased, whether the call
                    // worked or failed, so nothing is left waiting for a second result.
                    std::optional<std::map<std::string, std::string>> asked;
                    if (b.artifactCalls) {
                        if (auto it = b.artifactCalls->find(callID); it != b.artifactCalls->end()) {
                            asked = std::move(it->second);
                            b.artifactCalls->erase(it);
                        }
                    }
                    // A quickstart result teaches the title of a page type. It is kept by the
                    // type's URL, and `notePublished` looks it up to name the kind of pages
                    // published later.
                    if (asked && asked->count("quickstart") && !isError) {
                        const JSONView match = toolUseResult.dict("quickstart").dict("match");
                        auto typeURL = match.nonEmpty("type_url");
                        auto title = match.nonEmpty("title");
                        if (typeURL && title) {
                            if (!b.typeTitles) b.typeTitles.emplace();
                            (*b.typeTitles)[*typeURL] = std::move(*title);
                        }
                    }
                    // Erased before the outcome is checked, so a failed publish is forgotten as
                    // well. The page counts once the result is no error and names a URL;
                    // publishing to the same URL again does not raise the number of pages.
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
                // Outside the id check, so an error counts even if its call cannot be identified.
                if (isError) b.noteToolError();
            } else if (type == std::string_view("text")) {
                texts.push_back(block.strView("text").value_or(""));
            } else if (type == std::string_view("image")) {
                ++images;
            }
        });
    }
    // A compaction summary is not something the user typed. The check comes after the blocks so
    // that tool results in the same record are still settled.
    if (compact.flag()) return;
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) joined += '\n';
        joined += texts[i];
    }
    prompt(b, joined, images, t);
}

// Images make a prompt even without words, whether they come as blocks or as annotations in the
// text. A record of nothing but tool results arrives here with empty text and no images. A prompt
// also ends the answered state, which stays off until an assistant message sets it again.
void ClaudeBuilderIngest::prompt(ClaudeBuilder& b, std::string_view text, int64_t images, std::optional<double> t) {
    PromptFilter::Stripped stripped = PromptFilter::stripImageAnnotations(text);
    if (PromptFilter::isReal(stripped.text) || images > 0 || !stripped.images.empty()) {
        b.notePrompt(stripped.text, t);
        b.endedOnAssistant = false;
    }
    bounds(b);
}

// Keeps ids whose results never come from piling up in a long log. A set over its cap is emptied
// as a whole, since its order does not show which ids are old; exactly at the cap it stays.
// Results arriving for dropped ids then find no match, so a page published by such a call is not
// noted.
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
    // A URL seen before updates its page. Title and artifact id follow the latest result, whereas
    // icon and kind keep the first value found.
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
        // The type asked for in the call goes before the one the result reports. If its title has
        // not been learned from a quickstart, the kind stays empty and a later publish may still
        // fill it.
        if (auto it = asked.find("type"); it != asked.end()) typeURL = it->second;
        else if (const JSONObject* type = result.dict("type")) typeURL = type->nonEmpty("url");
        if (typeURL && typeTitles) {
            if (auto it = typeTitles->find(*typeURL); it != typeTitles->end()) page.kind = it->second;
        }
    }
    if (!page.firstAt) page.firstAt = at;
    // The later of the two times is kept, so a record out of order cannot move the page back.
    if (at) page.lastAt = page.lastAt ? std::max(*at, *page.lastAt) : *at;
    // Until a ledger confirms it, the page carries the last account seen, if there was one, as a
    // provisional answer. It is queued once per URL for `noteLedger`; a confirmed page is not
    // queued again.
    if (!page.accountConfirmed) {
        if (!page.accountUUID) page.accountUUID = ledgerAccount;
        if (!awaitingLedger) awaitingLedger.emplace();
        if (std::find(awaitingLedger->begin(), awaitingLedger->end(), url) == awaitingLedger->end())
            awaitingLedger->push_back(url);
    }
    (*pages)[url] = std::move(page);
}

void ClaudeBuilder::noteLedger(const std::string& account, const JSONObject* artifacts) {
    // Set even if no page is waiting, as pages published later start out with this account.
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
                // The newest `savedAt` dates the ledger, changed from milliseconds to seconds to
                // match `lastAt`: 1700000 becomes 1700. Entries without a usable number are passed
                // over.
                if (!ledgerTime || *ms / 1000.0 > *ledgerTime) ledgerTime = *ms / 1000.0;
            }
        }
        for (const std::string& url : *awaitingLedger) {
            auto it = pages->find(url);
            if (it == pages->end() || it->second.accountConfirmed) continue;
            PublishedPage& page = it->second;
            // A ledger saved too long after the page's last publish may belong to another login,
            // so it does not confirm the page. A gap of exactly the window still does, and so does
            // a ledger or page without a time.
            if (ledgerTime && page.lastAt && *ledgerTime > *page.lastAt + ledgerWindowSeconds) continue;
            page.accountUUID = account;
            page.accountConfirmed = true;
        }
    }
    // Emptied even of pages passed over above: they keep their provisional account and join the
    // queue again if they are published once more.
    awaitingLedger = std::vector<std::string>{};
}

// ---------------------------------------------------------------- summary

std::optional<SessionSummary> ClaudeBuilder::summary(int64_t fileSize) const {
    // If the file cannot be looked up, the summary is made without its time.
    std::optional<double> mtime;
    if (auto fp = FileFingerprint::of(path)) mtime = fp->mtime();
    return summary(fileSize, mtime);
}

std::optional<SessionSummary> ClaudeBuilder::summary(int64_t fileSize, std::optional<double> mtime) const {
    // A log with no time, title, prompt or reply has nothing to list. A folder or branch alone is
    // not enough.
    if (!firstTs && !customTitle && !aiTitle && !firstPrompt && messageCount == 0) return std::nullopt;
    // A sub-agent is named under its parent, as in "S1/agent-a", so equal file names under
    // different sessions stay apart.
    std::string nativeID = isSubagentFile ? parentSessionID.value_or("?") + "/" + sessionID : sessionID;
    SessionSummary s(AgentID::claude, std::move(nativeID), StorageRef::file(path));

    // The file's time goes in before `apply`, so that what the log itself says can replace it.
    s.createdAt = mtime;
    s.updatedAt = mtime;
    apply(s);
    s.calls = calls;
    s.customTitle = customTitle;
    // The title written by the model goes before the one from a summary record.
    s.generatedTitle = aiTitle ? aiTitle : summaryTitle;
    // Comes after `apply` so that the log's own last-prompt record overrides the tallied prompt.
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
        // True for entry points that begin with "sdk", such as "sdk-x"; a log without an entry
        // point counts as interactive.
        s.isProgrammatic = entrypoint && entrypoint->rfind("sdk", 0) == 0;
    }
    if (version) s.extras["Claude Code"] = *version;
    s.publishedCount = static_cast<int64_t>(published.size());
    std::vector<PublishedPage> list;
    if (pages)
        for (const auto& [url, page] : *pages) list.push_back(page);
    std::stable_sort(list.begin(), list.end(), [](const PublishedPage& a, const PublishedPage& b) {
        // Pages without a time sort first. The sort is stable, so pages with equal times keep the
        // order they had in `pages`.
        const double x = a.firstAt.value_or(-INFINITY), y = b.firstAt.value_or(-INFINITY);
        return x < y;
    });
    s.published = std::move(list);
    s.publishedFormat = pagesFormat;
    s.sizeBytes = fileSize;
    s.pendingToolCall = !pending.empty();
    s.endedOnAssistant = endedOnAssistant;
    // A copy, because a summary can be asked for again as the log grows; adding to the builder's
    // own corpus would repeat these entries each time.
    SearchCorpus search = corpus;
    search.add(customTitle);
    search.add(aiTitle);
    search.add(cwd);
    search.add(gitBranch);
    search.add(sessionID);
    s.searchText = search.text();
    // Last, since it needs the titles and prompts set above.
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
    // The last "projects" in the path decides, and the folder after it is decoded: "-home-me-app"
    // gives "/home/me/app". An absolute path encodes to a name starting with "-", so any other
    // name is refused. A folder that had a "-" of its own comes out wrong, "my-app" as "my/app",
    // so the caller must check that the result exists.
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

// `std::less<>` lets the set be searched with a `string_view` without building a string for each
// tool call.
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
    // Covers the whole family of names starting with "sdk"; a name not known here is shown as it
    // is.
    if (e.substr(0, 3) == "sdk") return "SDK";
    return std::string(e);
}

// ---------------------------------------------------------------- stored form

bool ClaudeBuilder::resumableFor(std::string_view logPath) {
    // A builder that kept pages in an older bookkeeping reads the log again.
    const bool pagesCurrent = (pages && pagesFormat == currentPagesFormat) || published.empty();
    // A builder goes on only with the log it was made for. One that has published nothing has no
    // old page records to redo, so its format is simply raised to the current one.
    if (!pagesCurrent || path != logPath) return false;
    if (published.empty()) pagesFormat = currentPagesFormat;
    return true;
}

void ClaudeBuilder::storeLedgerWith(const SessionSummary& session) { storedLedger_.storeWith(calls, session); }

bool ClaudeBuilder::takeLedgerFrom(const CachedSource* previous) { return storedLedger_.takeFrom(calls, previous); }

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
    // The ledger, or only its number of calls where the session holds it (storeLedgerWith).
    storedLedger_.fields(ar, calls);
    // `seen` and the waiting ids below must be stored along with the totals. Without them, a reply
    // whose records straddle the stopping point would count twice, and a result could no longer be
    // matched to its call.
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

/*
 * Turns rollout lines into transcript items: ingest passes each line to the walker, and handle
 * sorts the records it gets back by type and adds their items to the builder. Usage is reported in
 * events of its own, so the parser carries either an item waiting for usage or usage waiting for
 * an item from line to line. Lines must come in file order, because the walker, the meter and that
 * pairing all build on what came before. A transcript can be taken between lines, and what is
 * still pending is settled on the builder handed to finished, not in the parser's own state.
 */
#include "Ludrel/Providers/Codex/CodexTranscriptParser.h"

#include "Ludrel/Providers/Codex/CodexText.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

using Kind = TranscriptItem::Kind;

void CodexTranscriptParser::ingest(const JSONObject& line) {
    // Read before accept, so that a refused line can be told apart: a higher count afterwards
    // means it was dropped as inherited, not for lacking a payload.
    const int64_t inheritedBefore = w_.gate.inherited;
    auto rec = w_.accept(line);
    if (!rec) {
        // The parent's token counts add no usage to the items here, but the meter still has to see
        // them before it works out a delta for the session's own counts.
        if (w_.gate.inherited > inheritedBefore && line.strView("type") == std::optional<std::string_view>("event_msg")) {
            if (const JSONObject* p = line.dict("payload"); p && p->strView("type") == std::optional<std::string_view>("token_count"))
                meter_.absorb(*p);
        }
        return;
    }
    // Waits until the gate is off, so that the note comes once, ahead of the first record handed
    // on after the hidden ones. The test for at least one inherited record keeps it out of
    // sessions where nothing was hidden.
    if (!announcedReplay_ && w_.gate.inherited >= 1 && w_.gate.phase == CodexReplayGate::Phase::off) {
        announcedReplay_ = true;
        b_.add(Kind::system, "Continues from session " + w_.parent.value_or("?") + " — " +
                                 std::to_string(w_.gate.inherited) +
                                 " earlier records belong to the parent and are hidden.",
               {.at = rec->ts});
    }
    handle(*rec);
}

// Pairs a model item with usage. With items 5, 6 and 7 followed by a token count, 5 is the target
// and gets the usage. With the count first, item 5 takes the pending usage and item 6 becomes the
// next target. The two fields are never set together.
void CodexTranscriptParser::modelItem(int64_t index) {
    if (pendingTokens_) {
        b_.inner.attachTokens(*pendingTokens_, index);
        pendingTokens_.reset();
    } else if (!tokenTarget_) {
        tokenTarget_ = index;
    }
}

void CodexTranscriptParser::addUser(const std::optional<std::string>& prompt, std::vector<TranscriptImage> images,
                                    std::optional<double> ts) {
    if (!prompt && images.empty()) return;
    // Usage reported after a prompt must not land on an answer from before it. A call with neither
    // prompt nor images has returned by now and leaves the target as it was.
    tokenTarget_.reset();
    b_.add(Kind::user, prompt ? std::string_view(*prompt) : std::string_view(), {.at = ts, .images = std::move(images)});
}

namespace {
// Summary parts come before content parts, with a blank line between them. Parts without text add
// no separator, and text that is only white space comes back empty, which handle takes as nothing
// readable.
std::string reasoningText(const JSONObject& p) {
    std::string joined;
    bool first = true;
    auto take = [&](const JSONObject* part) {
        auto t = part->strView("text");
        if (!t) return;
        if (!first) joined += "\n\n";
        joined += *t;
        first = false;
    };
    for (const JSONObject* s : p.dicts("summary")) take(s);
    for (const JSONObject* c : p.dicts("content")) take(c);
    return std::string(TextClean::trim(joined));
}
}  // namespace

// Model items come from "response_item" records and side reports from "event_msg" records. The
// walker labels bare lines "response_item", so a bare session never reaches the event branches.
void CodexTranscriptParser::handle(const CodexWalker::Record& r) {
    const JSONObject& p = *r.payload;
    const auto ts = r.ts;
    if (r.type == "turn_context") {
        // Stays in force for later items until another turn names a model; an empty name does not
        // clear it.
        if (auto m = p.nonEmpty("model")) model_ = std::move(m);
        return;
    }
    if (r.type == "compacted") {
        auto message = trimmedNonEmpty(p.str("message"));
        b_.add(Kind::system, message ? "Context compacted — summary carried forward:\n\n" + *message : "Context compacted",
               {.at = ts});
        return;
    }
    if (r.type == "inter_agent_communication") {
        if (auto content = p.nonEmpty("content"))
            b_.add(Kind::system, "Message from " + p.str("author").value_or("agent") + ":\n\n" + *content, {.at = ts});
        return;
    }
    auto kind = p.strView("type");
    if (r.type == "response_item") {
        if (!kind) return;
        if (*kind == "message") {
            auto role = p.strView("role");
            if (role == std::optional<std::string_view>("assistant")) {
                if (auto text = trimmedNonEmpty(CodexText::contentText(p)))
                    modelItem(b_.add(Kind::assistant, *text, {.at = ts, .model = model_}));
            } else if (role == std::optional<std::string_view>("user") && w_.bare && *w_.bare) {
                // Only bare sessions take prompts from here. In the envelope layout they come from
                // the events below, and reading both would show a prompt twice.
                if (auto prompt = CodexText::prompt(CodexText::contentText(p))) addUser(prompt, {}, ts);
            }
        } else if (*kind == "reasoning") {
            std::string text = reasoningText(p);
            // Reasoning with readable text becomes an item. With encrypted content alone it is
            // only counted, for the note that finished adds.
            if (!text.empty()) modelItem(b_.add(Kind::thinking, text, {.at = ts, .model = model_}));
            else if (p.contains("encrypted_content")) ++hiddenReasoning_;
        } else if (*kind == "function_call" || *kind == "custom_tool_call" || *kind == "local_shell_call") {
            std::string name = *kind == "local_shell_call" ? std::string("local_shell") : p.nonEmpty("name").value_or("tool");
            // The raw text is kept beside the parsed object, so arguments that do not parse still
            // reach inputText.
            auto rawArgs = p.str("arguments");
            std::optional<JSONObject> args;
            if (rawArgs) args = JSONText::parseObject(*rawArgs);
            if (*kind == "local_shell_call") {
                if (const JSONObject* action = p.dict("action"))
                    if (const JSONValue* cmd = action->find("command")) {
                        // Wraps the action's command as {"command": ...}, so that CodexTools
                        // receives it in the same form as the parsed arguments of other calls.
                        JSONObject made;
                        made.set("command", *cmd);
                        args = std::move(made);
                    }
            }
            auto input = p.str("input");
            auto callID = p.nonEmpty("call_id");
            // "call_id" goes first because it is the id an output record carries, which lets the
            // call and its result share one.
            if (!callID) callID = p.nonEmpty("id");
            const JSONObject* a = args ? &*args : nullptr;
            modelItem(b_.add(Kind::toolCall, "",
                             {.at = ts,
                              .model = model_,
                              .toolName = name,
                              .toolCallID = callID,
                              .toolInput = CodexTools::inputText(name, a, rawArgs, input),
                              .toolSummary = CodexTools::summary(name, a, input)}));
        } else if (*kind == "function_call_output" || *kind == "custom_tool_call_output") {
            // Added without modelItem: a tool's output is not the model's work, so it neither
            // takes pending usage nor becomes the target.
            auto out = CodexTools::output(p.find("output"));
            b_.add(Kind::toolResult, out.text, {.at = ts, .toolCallID = p.nonEmpty("call_id"), .isError = out.isError});
        } else if (*kind == "web_search_call") {
            const JSONObject* action = p.dict("action");
            std::string query;
            if (action) {
                // A non-empty "query" wins, else the first string in "queries": [3, "a", "b"]
                // gives "a".
                if (auto q = action->nonEmpty("query")) query = *q;
                else if (const JSONArray* qs = action->arr("queries")) {
                    for (const auto& v : *qs)
                        if (const std::string* s = v.string()) {
                            query = *s;
                            break;
                        }
                }
                // With no query the address stands in, which is what an "open_page" action shows
                // after "Open".
                if (query.empty()) {
                    if (auto u = action->nonEmpty("url")) query = *u;
                }
            }
            std::string summary = action && action->strView("type") == std::optional<std::string_view>("open_page")
                                      ? "Open " + TextClean::oneLine(query, 70)
                                      : "Web search “" + TextClean::oneLine(query, 60) + "”";
            std::optional<JSONValue> actionValue;
            if (action) actionValue = JSONValue(*action);
            modelItem(b_.add(Kind::toolCall, "",
                             {.at = ts,
                              .model = model_,
                              .toolName = "web_search",
                              .toolCallID = p.nonEmpty("id"),
                              .toolInput = JSONText::pretty(actionValue),
                              .toolSummary = summary}));
        } else if (*kind == "image_generation_call") {
            modelItem(b_.add(Kind::toolCall, "",
                             {.at = ts,
                              .model = model_,
                              .toolName = "image_generation",
                              .toolCallID = p.nonEmpty("id"),
                              .toolInput = p.str("revised_prompt"),
                              .toolSummary = "Generate image"}));
        }
        return;
    }
    if (r.type != "event_msg" || !kind) return;
    if (*kind == "user_message") {
        auto k = p.strView("kind");
        // An absent kind counts as plain; a message of another kind adds nothing.
        if (k && *k != "plain") return;
        addUser(CodexText::prompt(p.strView("message").value_or("")), CodexText::imagesOfEvent(p), ts);
    } else if (*kind == "item_completed") {
        const JSONObject* item = p.dict("item");
        if (!item || item->strView("type") != std::optional<std::string_view>("UserMessage")) return;
        addUser(CodexText::prompt(CodexText::itemText(*item)), CodexText::imagesOfItem(*item), ts);
    } else if (*kind == "token_count") {
        // Without a delta there is nothing to attach, and the target stays for the next count.
        auto d = meter_.delta(p);
        if (!d) return;
        TokenUsage u = d->normalized();
        // Usage goes to the first model item since the last count or prompt. With no such item it
        // waits, and several waiting counts are summed, so 100 and then 50 output tokens reach the
        // next model item as 150.
        if (tokenTarget_) b_.inner.attachTokens(u, *tokenTarget_);
        else pendingTokens_ = pendingTokens_ ? *pendingTokens_ + u : u;
        // Ends the group: the next model item becomes a new target instead of the next count
        // landing on the old one.
        tokenTarget_.reset();
    } else if (*kind == "turn_aborted") {
        std::string text = "Turn interrupted";
        if (auto reason = p.nonEmpty("reason")) text += " (" + *reason + ")";
        b_.add(Kind::system, text, {.at = ts});
    } else if (*kind == "error") {
        if (auto m = p.nonEmpty("message")) b_.add(Kind::system, *m, {.at = ts, .isError = true});
    } else if (*kind == "thread_rolled_back") {
        // Only a note is added; the items of the turns rolled back stay in the transcript. A
        // missing count reads as "0 turns".
        int64_t n = p.int_("num_turns").value_or(0);
        b_.add(Kind::system, "Rolled back " + std::to_string(n) + " turn" + (n == 1 ? "" : "s"), {.at = ts});
    } else if (*kind == "entered_review_mode") {
        b_.add(Kind::system, "Entered review mode", {.at = ts});
    } else if (*kind == "exited_review_mode") {
        b_.add(Kind::system, "Exited review mode", {.at = ts});
    } else if (*kind == "thread_name_updated") {
        if (auto name = p.nonEmpty("thread_name")) b_.add(Kind::system, "Renamed to “" + *name + "”", {.at = ts});
    } else if (*kind == "collab_agent_spawn_end") {
        std::string label;
        auto nick = p.nonEmpty("new_agent_nickname");
        auto role = p.nonEmpty("new_agent_role");
        if (nick) label = *nick;
        // The separator appears only when both parts exist: "kit" and "tester" give "kit ·
        // tester", a role alone gives "tester".
        if (role) label += (label.empty() ? "" : " · ") + *role;
        std::string text = "Spawned sub-agent";
        if (!label.empty()) text += " " + label;
        if (auto prompt = p.nonEmpty("prompt")) text += "\n\n" + *prompt;
        b_.add(Kind::subagent, text, {.at = ts});
    }
}

// Works on a copy of the builder, so more lines can be ingested afterwards.
Transcript CodexTranscriptParser::transcript() const& { return finished(b_.inner); }

// Moves the items out and saves the copy, for a caller that is done with this parser.
Transcript CodexTranscriptParser::transcript() && { return finished(std::move(b_.inner)); }

Transcript CodexTranscriptParser::finished(TranscriptBuilder b) const {
    // Usage no later model item claimed goes to the last item, whatever its kind. pendingTokens_
    // itself is untouched, so a parser that goes on can still give it to the right item.
    if (pendingTokens_ && !b.items().empty()) b.attachTokens(*pendingTokens_, static_cast<int64_t>(b.items().size()) - 1);
    if (hiddenReasoning_ > 0)
        b.notes.push_back(std::to_string(hiddenReasoning_) + " reasoning block" + (hiddenReasoning_ == 1 ? " is" : "s are") +
                          " encrypted by the model and not shown.");
    return std::move(b).build();
}

}  // namespace ludrel

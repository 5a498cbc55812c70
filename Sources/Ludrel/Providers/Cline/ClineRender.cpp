/*
 * Turns a Cline task's logs into a flat list of events, and that list into a transcript. One
 * Renderer walks a log in order: message() reads UI log messages, entry() reads API history
 * entries, and both append to the same event list. Token usage waits in a pending slot until the
 * next agent item or tool call takes it, and pictures are filed under the ordinal of the prompt or
 * tool event they belong to. load() tries the UI log first and falls back to the API history;
 * transcript() hands the pictures back by those same ordinals.
 */
#include "Ludrel/Providers/Cline/ClineRender.h"

#include <algorithm>

#include "Ludrel/Providers/Cline/ClineTasks.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::ClineRender {

namespace {

using Kind = TesselEvent::Kind;

std::string trimmed(std::string_view s) { return std::string(TextClean::trim(s)); }

// The body of a followup or mode reply: when it is an object, its "question" (else "response")
// followed by its answer options ("options", else "suggest"), one "- " line each.
std::string replyBody(const std::string& text) {
    const std::optional<JSONObject> o = JSONText::parseObject(text);
    // Text that is not a JSON object is the reply itself and passes through as it stands. An
    // object with neither "question" nor "response" starts from an empty body, and the caller
    // drops the reply if nothing is left after trimming.
    if (!o) return text;
    std::string body = o->str("question").value_or(o->str("response").value_or(""));
    const JSONArray* options = o->arr("options");
    if (!options) options = o->arr("suggest");
    if (!options || options->empty()) return body;
    // This break and the one that starts each option leave a blank line before the list:
    // {"question":"Which?","options":["A","B"]} becomes "Which?", an empty line, "- A", "- B".
    body += "\n";
    for (const JSONValue& option : *options) {
        std::string line;
        if (const std::string* s = option.string()) line = *s;
        else if (const JSONObject* answer = option.object(); answer && answer->str("answer")) line = *answer->str("answer");
        else line = JSONText::pretty(option);
        body += "\n- " + line;
    }
    return body;
}

// The prompts handed to sub-agents: a "prompts" list of texts, else each "items" entry's "prompt".
std::vector<std::string> subagentPrompts(const std::string& text) {
    std::vector<std::string> out;
    const std::optional<JSONObject> o = JSONText::parseObject(text);
    if (!o) return out;
    if (const JSONArray* prompts = o->arr("prompts")) {
        // The list counts only if every entry is text; a single other entry sends the search on to
        // "items". The check runs before anything is copied, so a mixed list leaves no half-filled
        // result behind.
        bool texts = true;
        for (const JSONValue& v : *prompts) texts = texts && v.string();
        if (texts) {
            for (const JSONValue& v : *prompts) out.push_back(*v.string());
            return out;
        }
    }
    for (const JSONObject* item : o->dicts("items"))
        if (std::optional<std::string> prompt = item->str("prompt")) out.push_back(std::move(*prompt));
    return out;
}

// Holds the state carried from one log record to the next, so records must be fed in log order and
// one instance serves one log. take() comes last, because it moves the event list out.
class Renderer {
public:
    Renderer(const std::optional<std::string>& cwd, TesselDetail detail, Models models = {})
        : cwd_(cwd), full_(detail == TesselDetail::full), models_(std::move(models)) {}

    // May be called before take(): the output flushed there is text only and adds no picture.
    Images takeImages() { return std::move(images_); }

    bool saidTask_ = false;  // the log holds a said "task"
    // Has to be set before the first message() call, since it decides whether a partial message is
    // shown or skipped.
    int64_t lastIndex_ = -1;  // the index of the log's last message

    std::vector<TesselEvent> take() {
        // Output still being gathered becomes an event only when something flushes it, so a log
        // that ends in command output would lose that result without this call.
        flushOutput();
        // Usage no later agent item took stays on the last one: the summary counts it too.
        if (pending_ && lastAgent_) {
            TesselEvent& e = out_[*lastAgent_];
            e.tokens = e.tokens ? add(*e.tokens, *pending_) : *pending_;
        }
        return std::move(out_);
    }

    void message(const ClineFormat::Message& m) {
        // What the extension is still streaming is left out, except the log's last message, shown
        // as it stands (a running task's live text, a file write not finished yet).
        if (m.partial && m.index != lastIndex_) return;
        const std::string& k = m.kind;
        // Any other kind of message ends the output being gathered, so the result lands before the
        // event this message adds. A skipped partial message has already returned above and does
        // not split the output.
        if (k != "command_output") flushOutput();
        // The message's own model, else the one the task's metadata had in use at its time, else the
        // task's most used one; with none of them, the model in force stays.
        bool resolved = true;
        // Whatever is chosen here stays in model_ and is stamped on each later agent item and call
        // until another message changes it.
        if (m.modelID) model_ = m.modelID;
        else if (std::optional<std::string> at = models_.at ? models_.at(m.ts) : std::nullopt) model_ = std::move(at);
        else if (models_.fallback) model_ = models_.fallback;
        else resolved = false;
        // The opening text of a log that says no task is the user's prompt.
        const bool opening = m.index == 0 && k == "text" && !saidTask_;
        if (!m.isAsk && (k == "task" || k == "user_feedback" || opening)) {
            TesselEvent e{.kind = Kind::user, .text = ClineFormat::cleanPrompt(m.text), .at = m.ts};
            e.images = static_cast<int64_t>(m.images.size());
            if (full_) {
                // A pasted image is kept as a data URL; any other entry still takes its position.
                std::vector<TranscriptImage> found;
                // The id joins the message index and the picture's position: the second picture of
                // message 4 is "4-1", even when the first entry was not a data URL and was
                // dropped.
                for (size_t j = 0; j < m.images.size(); ++j)
                    if (std::optional<TranscriptImage> img = image(m.images[j], std::to_string(m.index) + "-" + std::to_string(j)))
                        found.push_back(std::move(*img));
                // Filed under the prompt's ordinal before prompts_ moves on, so the first prompt's
                // pictures are under 0. A prompt without usable pictures gets no entry, which
                // transcript() reads as none.
                if (!found.empty()) images_.prompts[prompts_] = std::move(found);
            }
            ++prompts_;
            out_.push_back(std::move(e));
            return;
        }
        if (k == "api_req_started") {
            const ClineFormat::Request r = ClineFormat::request(JSONText::parseObject(m.text).value_or(JSONObject{}), m, true);
            // A request adds no item of its own for its usage. If two requests with 100 and 50
            // input tokens come before the next item, that item carries 150.
            if (r.hasUsage) pending_ = pending_ ? add(*pending_, r.tokens) : r.tokens;
            // The model named by the request is the weakest source: it is used only when the
            // message, the metadata lookup and the fallback all gave nothing.
            if (r.model && !resolved) model_ = r.model;
            if (r.failure) system("API request failed: " + *r.failure, m.ts, true);
            else if (r.cancelReason == std::optional<std::string>("user_cancelled")) system("Request cancelled", m.ts);
            return;
        }
        if (k == "text" && !m.isAsk) {
            // Reasoning kept on a text message is logged before the text, so the thinking item is
            // the one that takes any pending usage.
            if (m.reasoning) agent(Kind::thinking, *m.reasoning, m.ts);
            if (std::string t = trimmed(m.text); !t.empty()) agent(Kind::assistant, t, m.ts);
        } else if (k == "reasoning") {
            if (std::string t = trimmed(m.text); !t.empty()) agent(Kind::thinking, t, m.ts);
        } else if (k == "completion_result") {
            std::string t = m.text;
            // The marker is 11 characters long and sits at the very end, so "Done.HAS_CHANGES"
            // becomes "Done.". It is cut before trimming, which then removes any space or line
            // break left in front of it.
            if (t.ends_with("HAS_CHANGES")) t.erase(t.size() - 11);
            if (t = trimmed(t); !t.empty()) agent(Kind::assistant, t, m.ts);
        } else if (k == "followup" || k == "plan_mode_respond" || k == "act_mode_respond") {
            if (std::string t = trimmed(replyBody(m.text)); !t.empty()) agent(Kind::assistant, t, m.ts);
        } else if (k == "tool") {
            const std::optional<JSONObject> payload = JSONText::parseObject(m.text);
            const std::optional<std::string> name = payload ? payload->str("tool") : std::nullopt;
            if (!name) return;
            TesselEvent& e = toolCall(*name, m, m.ts);
            std::vector<TesselFileOp> ops = ClineFormat::ops(*payload);
            ClineFormat::apply(ops, cwd_, full_ ? TesselDetail::full : TesselDetail::summary);
            // The operations are moved into the event here, so apply() has to work on them first.
            attach(e, std::move(ops));
            if (*name == "newTask") {
                // A sub-task: its mode and what it was asked.
                const std::optional<std::string> mode = payload->nonEmpty("mode");
                // Replaces whatever summary the call would otherwise show: mode "code" with
                // content "Fix the tests" reads "Subtask (code) · Fix the tests", and without a
                // mode the brackets are left out.
                e.toolSummary = "Subtask" + (mode ? " (" + *mode + ")" : std::string()) + " · " +
                                TextClean::oneLine(payload->str("content").value_or(""), 70);
            }
            if (full_) {
                e.toolInput = TesselRender::pretty(*payload, TesselRender::argumentClip);
                e.toolArgs = *payload;
            }
        } else if (k == "command") {
            const std::string command = trimmed(m.text);
            if (command.empty()) return;
            TesselEvent& e = toolCall("execute_command", m, m.ts);
            e.toolSummary = "$ " + TextClean::oneLine(command, 90);
            JSONObject args;
            args.set("command", command);
            if (full_) {
                e.toolInput = command;
                e.toolArgs = std::move(args);
            }
        } else if (k == "command_output") {
            // The chunks of one command's output, one after the other, are one result of the last
            // call (of the chunk itself before any call), a line break between two chunks.
            if (!full_) return;
            // While there is a last call, consecutive chunks share its id. Before any call each
            // chunk falls back to its own message id, so the ids differ and each such chunk
            // becomes a separate result.
            const std::string call = lastCallID_.value_or(messageID(m));
            if (output_ && output_->call != call) flushOutput();
            if (output_) {
                // Chunks "a" and "b" give "a", a line break, "b". An empty chunk adds just the
                // break once gathering has begun, and on its own does not begin it.
                if (!output_->text.empty()) output_->text += "\n";
                output_->text += m.text;
            } else if (!m.text.empty()) {
                output_ = Output{call, m.text, m.ts};
            }
        } else if (k == "use_mcp_server") {
            const JSONObject o = JSONText::parseObject(m.text).value_or(JSONObject{});
            const std::string server = o.str("serverName").value_or("mcp");
            // The first of the tool's name, the resource's URI and the request's type that is
            // present names the call, so a request that reads a resource is still labelled by what
            // it read.
            const std::string tool = o.str("toolName").value_or(o.str("uri").value_or(o.str("type").value_or("tool")));
            TesselEvent& e = toolCall(server + "/" + tool, m, m.ts);
            e.toolSummary = "MCP " + server + " · " + tool;
            if (full_) {
                // The arguments arrive as a string that itself holds JSON. It is parsed so it can
                // be laid out readably, and shown raw when it does not parse; without that string
                // the whole payload is shown.
                if (std::optional<std::string> a = o.str("arguments")) {
                    const std::optional<JSONValue> parsed = JSONText::parse(*a);
                    e.toolInput = parsed ? TesselRender::pretty(&*parsed, TesselRender::argumentClip) : *a;
                } else {
                    e.toolInput = TesselRender::pretty(o, TesselRender::argumentClip);
                }
                e.toolArgs = o;
            }
        } else if (k == "mcp_server_response") {
            if (full_) result(m.text, lastCallID_, m.ts);
        } else if (k == "browser_action_launch") {
            // Asked for approval or said when approved beforehand: either way the one call.
            TesselEvent& e = toolCall("browser_action", m, m.ts);
            e.toolSummary = "Browser · open " + TextClean::oneLine(m.text, 70);
            if (full_) e.toolInput = m.text;
        } else if (k == "browser_action") {
            const JSONObject o = JSONText::parseObject(m.text).value_or(JSONObject{});
            TesselEvent& e = toolCall("browser_action", m, m.ts);
            e.toolSummary = "Browser · " + o.str("action").value_or("action");
            if (full_) e.toolInput = TesselRender::pretty(o, TesselRender::argumentClip);
        } else if (k == "browser_action_result") {
            if (full_) {
                const JSONObject o = JSONText::parseObject(m.text).value_or(JSONObject{});
                std::string text = trimmed(o.str("currentUrl").value_or(""));
                if (std::string logs = trimmed(o.str("logs").value_or("")); !logs.empty()) text += (text.empty() ? "" : "\n") + logs;
                // The result is added even when both the address and the logs are empty, because
                // its ordinal is the key under which the screenshot is filed.
                const size_t ordinal = result(std::move(text), lastCallID_, m.ts);
                if (std::optional<std::string> shot = o.str("screenshot"))
                    if (std::optional<TranscriptImage> img = image(*shot, std::to_string(m.index) + "-shot"))
                        images_.results[ordinal] = {std::move(*img)};
            }
        } else if (k == "new_task") {
            const std::optional<JSONObject> o = JSONText::parseObject(m.text);
            const std::optional<std::string> context = o ? o->str("context") : std::nullopt;
            // The payload is either an object with a "context" text or the plain text itself; when
            // the object or that field is missing, the message text is shown unchanged.
            if (std::string t = trimmed(context ? *context : m.text); !t.empty()) agent(Kind::subagent, t, m.ts);
        } else if (k == "subagent" || k == "use_subagents") {
            std::string lines;
            for (const std::string& prompt : subagentPrompts(m.text)) lines += (lines.empty() ? "- " : "\n- ") + prompt;
            if (!lines.empty()) agent(Kind::subagent, lines, m.ts);
        } else if (k == "user_feedback_diff") {
            const std::optional<JSONObject> o = JSONText::parseObject(m.text);
            const std::optional<std::string> path = o ? o->str("path") : std::nullopt;
            system("You edited " + path.value_or("the proposed change") + " before approving", m.ts);
        } else if (k == "error" || k == "diff_error" || k == "clineignore_error" || k == "rooignore_error" ||
                   k == "api_req_failed" || k == "mistake_limit_reached" || k == "condense_context_error" ||
                   k == "command_permission_denied" || k == "shell_integration_warning" ||
                   k == "shell_integration_warning_with_suggestion" || k == "info") {
            // Warnings and notices are said plainly; the rest are errors.
            const bool notice = k == "shell_integration_warning" || k == "shell_integration_warning_with_suggestion" || k == "info";
            if (std::string t = trimmed(m.text); !t.empty()) system(t, m.ts, !notice);
            // These kinds mean the last call's change was refused or could not be applied, so the
            // call is marked as failed too. This happens even when the message has no text and
            // adds no line of its own.
            if ((k == "diff_error" || k == "clineignore_error" || k == "rooignore_error") && lastCall_)
                lastCall()->toolStatus = TesselEvent::ToolStatus::error;
        } else if (k == "condense_context") {
            std::string text = "Context condensed";
            const JSONObject* c = m.raw ? m.raw->dict("contextCondense") : nullptr;
            if (std::string summary = c ? trimmed(c->str("summary").value_or("")) : ""; !summary.empty())
                text += " — summary carried forward:\n\n" + summary;
            system(text, m.ts);
        } else if (k == "sliding_window_truncation") {
            system("Older messages dropped to fit the context window", m.ts);
        } else if ((k == "resume_task" || k == "resume_completed_task") && m.isAsk) {
            system("Task resumed", m.ts);
        }
    }

    void entry(const JSONObject& e) {
        const std::optional<double> at = DateParse::epoch(DateParse::value(e.find("ts")));
        const std::optional<std::string_view> role = e.strView("role");
        if (role == "user") {
            // One user entry can hold both typed text and tool results, so the blocks below are
            // walked whether or not a prompt was added.
            if (std::string text = ClineTasks::userText(e); !text.empty()) {
                ++prompts_;
                out_.push_back(TesselEvent{.kind = Kind::user, .text = text, .at = at});
            }
            for (const JSONObject* block : e.dicts("content")) {
                if (block->strView("type") != std::optional<std::string_view>("tool_result")) continue;
                const std::optional<std::string> id = block->str("tool_use_id");
                // The search runs from the newest event back and stops at the first match, so a
                // repeated id goes to its latest call. The outcome is written onto the call
                // itself, unlike the UI log's separate result events; a result without an id or a
                // matching call adds nothing.
                for (auto it = out_.rbegin(); id && it != out_.rend(); ++it)
                    if (it->kind == Kind::tool && it->toolID == id) {
                        if (block->bool_("is_error").value_or(false)) it->toolStatus = TesselEvent::ToolStatus::error;
                        if (full_) it->toolResult = flatten(block->find("content"));
                        break;
                    }
            }
        } else {
            // Any other role, or none, is the model's turn; its model is its own, never an earlier
            // entry's.
            const JSONObject* info = e.dict("modelInfo");
            model_ = info ? info->nonEmpty("modelId") : std::nullopt;
            if (const JSONObject* metrics = e.dict("metrics"))
                if (const JSONObject* t = metrics->dict("tokens")) {
                    const int64_t prompt = t->int_("prompt").value_or(0), cached = t->int_("cached").value_or(0);
                    TokenUsage u;
                    // The prompt count includes the cached tokens, so they are taken out to avoid
                    // counting them twice: prompt 1200 with 1000 cached gives input 200 and
                    // cacheRead 1000. If cached is larger than prompt, input stops at 0.
                    u.input = std::max<int64_t>(0, saturatingSub(prompt, cached));
                    u.output = t->int_("completion").value_or(0);
                    u.cacheRead = cached;
                    // Stored before the content is read, so the entry's first item takes it. An
                    // entry that yields no item leaves its usage to the next one.
                    pending_ = pending_ ? add(*pending_, u) : u;
                }
            if (std::optional<std::string> s = e.str("content")) {
                if (std::string t = trimmed(*s); !t.empty()) agent(Kind::assistant, t, at);
                // Content that is one string has no blocks, so the entry is finished here.
                return;
            }
            for (const JSONObject* block : e.dicts("content")) {
                const std::optional<std::string_view> type = block->strView("type");
                if (type == "text") {
                    if (std::string t = trimmed(block->str("text").value_or("")); !t.empty()) agent(Kind::assistant, t, at);
                } else if (type == "thinking") {
                    if (std::string t = trimmed(block->str("thinking").value_or("")); !t.empty()) agent(Kind::thinking, t, at);
                } else if (type == "tool_use") {
                    const std::string name = block->str("name").value_or("tool");
                    const JSONObject input = block->dict("input") ? *block->dict("input") : JSONObject{};
                    TesselEvent& ev = toolCall(name, at);
                    // Calls here keep the id the model gave them, which is what a later
                    // "tool_result" block names.
                    ev.toolID = block->str("id");
                    ev.toolStatus = TesselEvent::ToolStatus::pending;
                    // The files a call touched count only in the assistant's own entries.
                    if (role == "assistant") {
                        std::vector<TesselFileOp> ops = ClineFormat::ops(name, input);
                        ClineFormat::apply(ops, cwd_, full_ ? TesselDetail::full : TesselDetail::summary);
                        attach(ev, std::move(ops));
                    }
                    if (full_) {
                        ev.toolInput = TesselRender::pretty(input, TesselRender::argumentClip);
                        ev.toolArgs = input;
                    }
                }
            }
        }
    }

private:
    // Sums field by field and saturates, so damaged or huge counts stop at the limit instead of
    // overflowing.
    static TokenUsage add(TokenUsage a, const TokenUsage& b) {
        a.input = saturatingAdd(a.input, b.input);
        a.output = saturatingAdd(a.output, b.output);
        a.cacheRead = saturatingAdd(a.cacheRead, b.cacheRead);
        a.cacheWrite = saturatingAdd(a.cacheWrite, b.cacheWrite);
        a.reasoning = saturatingAdd(a.reasoning, b.reasoning);
        return a;
    }

    // Callers trim and drop empty text first, so an item is added only when there is something to
    // show.
    TesselEvent& agent(Kind kind, std::string text, std::optional<double> at) {
        out_.push_back(TesselEvent{.kind = kind, .text = std::move(text), .at = at, .model = model_});
        return took();
    }

    // Finishes the event just pushed: it becomes the last agent item and takes the pending usage,
    // which is then cleared so that it counts once. Results and notices do not pass through here
    // and so carry no usage.
    TesselEvent& took() {
        TesselEvent& e = out_.back();
        if (e.kind != Kind::user) {
            lastAgent_ = out_.size() - 1;
            if (pending_) {
                e.tokens = *pending_;
                pending_.reset();
            }
        }
        return e;
    }

    // The returned reference points into out_ and holds only until the next event is pushed, so
    // callers fill the call in before they add anything else.
    TesselEvent& toolCall(std::string name, std::optional<double> at) {
        out_.push_back(TesselEvent{.kind = Kind::tool, .at = at, .model = model_, .toolName = std::move(name)});
        lastCall_ = out_.size() - 1;
        ++calls_;
        return took();
    }

    // A call of the UI log, known by its message's id, which its results name.
    TesselEvent& toolCall(std::string name, const ClineFormat::Message& m, std::optional<double> at) {
        TesselEvent& e = toolCall(std::move(name), at);
        e.toolID = messageID(m);
        lastCallID_ = e.toolID;
        return e;
    }

    static std::string messageID(const ClineFormat::Message& m) { return "ui-" + std::to_string(m.index); }

    // One result of the call `call` (none: logged before any call), after whatever came between;
    // every result is kept, none replaces an earlier one. The result's ordinal among tool events.
    size_t result(std::string text, std::optional<std::string> call, std::optional<double> at) {
        TesselEvent e{.kind = Kind::tool, .at = at, .toolID = std::move(call), .toolResult = std::move(text)};
        e.resultOnly = true;
        // The name is copied only when the result belongs to the last call; a result logged before
        // any call stays unnamed.
        if (lastCall_ && e.toolID && e.toolID == lastCallID_) e.toolName = out_[*lastCall_].toolName;
        out_.push_back(std::move(e));
        // Results share the counter with calls: a call is 0, its result 1 and the next call 2.
        return calls_++;
    }

    void flushOutput() {
        if (!output_) return;
        Output done = std::move(*output_);
        // The slot is emptied before the result is added, so the same output cannot be added
        // twice.
        output_.reset();
        result(std::move(done.text), std::move(done.call), done.at);
    }

    TesselEvent* lastCall() { return lastCall_ ? &out_[*lastCall_] : nullptr; }

    void system(std::string text, std::optional<double> at, bool isError = false) {
        TesselEvent e{.kind = Kind::system, .text = std::move(text), .at = at};
        e.isError = isError;
        out_.push_back(std::move(e));
    }

    static void attach(TesselEvent& e, std::vector<TesselFileOp> ops) {
        // Stops here for an empty list, since front() and begin() + 1 below need at least one
        // entry. With three operations, the first goes to file and the other two to moreFiles.
        if (ops.empty()) return;
        e.file = std::move(ops.front());
        e.moreFiles.assign(std::make_move_iterator(ops.begin() + 1), std::make_move_iterator(ops.end()));
    }

    std::optional<std::string> cwd_;
    // In summary detail the tool inputs, arguments, result texts and pictures are left out; calls,
    // summaries and usage are still recorded.
    bool full_;
    Models models_;
    std::vector<TesselEvent> out_;
    // Usage read from the log that no agent item or call has taken yet.
    std::optional<TokenUsage> pending_;
    std::optional<std::string> model_;
    // Positions in out_ rather than pointers, because the vector may move its events as it grows.
    std::optional<size_t> lastAgent_, lastCall_;
    // Set only for UI log calls; API history calls are found by their own ids.
    std::optional<std::string> lastCallID_;
    // Command output being gathered for one call.
    struct Output {
        std::string call, text;
        std::optional<double> at;
    };
    std::optional<Output> output_;
    size_t prompts_ = 0;  // user events so far
    size_t calls_ = 0;    // tool events so far
    Images images_;
};

}  // namespace

std::vector<TesselEvent> events(const std::vector<ClineFormat::Message>& messages, const std::optional<std::string>& cwd,
                                TesselDetail detail, Images* images, Models models) {
    Renderer r(cwd, detail, std::move(models));
    // The whole log is searched up front, because whether the opening text is the prompt depends
    // on a "task" message that may come later.
    r.saidTask_ = std::any_of(messages.begin(), messages.end(),
                              [](const ClineFormat::Message& m) { return !m.isAsk && m.kind == "task"; });
    if (!messages.empty()) r.lastIndex_ = messages.back().index;
    for (const ClineFormat::Message& m : messages) r.message(m);
    if (images) *images = r.takeImages();
    return r.take();
}

std::vector<TesselEvent> events(const std::vector<const JSONObject*>& entries, const std::optional<std::string>& cwd,
                                TesselDetail detail) {
    Renderer r(cwd, detail);
    for (const JSONObject* e : entries) r.entry(*e);
    return r.take();
}

std::optional<std::vector<TesselEvent>> load(const std::string& dir, const std::optional<std::string>& uiName,
                                             const std::optional<std::string>& cwd, TesselDetail detail,
                                             std::string* problem, Images* images, Models models) {
    if (uiName) {
        const std::string path = dir + "/" + *uiName;
        // A log that loads is final, even if it holds no messages; the API history is read only
        // when loading fails.
        if (std::optional<ClineFormat::MessageLog> log = ClineTasks::loadUILog(dir, *uiName))
            return events(log->messages, cwd, detail, images, std::move(models));
        // A log that does not exist is no problem to report; only one that exists but cannot be
        // read sets the text.
        if (problem && FS::exists(path)) *problem = "The task's message log could not be read; showing what the API history holds.";
    }
    const std::string history = dir + "/" + std::string(ClineTasks::kAPIHistory);
    const std::optional<JSONValue> doc = FS::readJSON(history);
    // The entries point into doc, which lives until the events are built. This path fills no
    // pictures and needs no model lookup, as each entry names its own model.
    if (doc && doc->isArray()) return events(doc->dicts(), cwd, detail);
    if (problem && FS::exists(history)) *problem = "The task's logs could not be read.";
    return std::nullopt;
}

Transcript transcript(std::vector<TesselEvent> list, const std::vector<std::string>& notes, Images images) {
    // An empty assistant item that carries usage stays, so its tokens still count. Removing the
    // others does not shift the picture ordinals, which count only user and tool events.
    std::erase_if(list, [](const TesselEvent& e) { return e.kind == Kind::assistant && e.text.empty() && !e.tokens; });
    auto taken = [](std::map<size_t, std::vector<TranscriptImage>>& from, size_t at) {
        auto it = from.find(at);
        // The pictures are moved out, so each ordinal can be served once; an ordinal without
        // pictures gives an empty list.
        return it == from.end() ? std::vector<TranscriptImage>{} : std::move(it->second);
    };
    return TesselRender::transcript(
        list, notes, [&](size_t prompt, int64_t) { return taken(images.prompts, prompt); },
        [&](size_t call, int64_t) { return taken(images.results, call); });
}

std::string flatten(const JSONValue* content) {
    if (!content) return {};
    if (const std::string* s = content->string()) return *s;
    const JSONArray* parts = content->array();
    if (!parts) return {};
    std::string out;
    // Tracked apart from the text so that an empty first part still counts: "" and "b" give a line
    // break and then "b". Parts with no usable text are skipped and add no break.
    bool first = true;
    for (const JSONValue& part : *parts) {
        std::optional<std::string> text;
        if (const std::string* s = part.string()) text = *s;
        else if (const JSONObject* o = part.object()) {
            const std::optional<std::string_view> type = o->strView("type");
            if (type == "text") text = o->str("text");
            else if (type == "image") text = "[image]";
            else if (!(text = o->str("text"))) text = o->str("content");
        }
        if (!text) continue;
        if (!first) out += '\n';
        first = false;
        out += *text;
    }
    return out;
}

std::optional<TranscriptImage> image(std::string_view url, std::string id) {
    if (!url.starts_with("data:")) return std::nullopt;
    const size_t comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    // For "data:image/jpeg;base64,AAAA" the comma is at 22, so this takes the 17 characters
    // "image/jpeg;base64"; cutting at the semicolon leaves "image/jpeg", and "AAAA" becomes the
    // payload.
    std::string_view header = url.substr(5, comma - 5);
    header = header.substr(0, header.find(';'));
    TranscriptImage img;
    img.id = std::move(id);
    // A data URL may leave its type out, as in "data:;base64,AAAA"; it is then taken as PNG.
    img.mediaType = header.empty() ? "image/png" : std::string(header);
    img.base64 = std::string(url.substr(comma + 1));
    return img;
}

}  // namespace ludrel::ClineRender

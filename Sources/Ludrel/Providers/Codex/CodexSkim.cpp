// The fast reading of a Codex rollout's common records: CodexBuilder::skim, which reads a record
// from its first members alone (JSONHead) and leaves the rest of the line unread.
//
// Why it exists: nearly every byte of a rollout sits in records read for their kind, time and a
// few short members, and parsing every line whole costs more than the whole reader may
// (bench/bench_log_mix.cpp: BM_CodexLogsOneCore runs below the BM_CodexLinesParsedOnly floor).
// Its readings are inlined into one function (gnu::flatten, always_inline) and its scratch kept
// per thread (thread_local), so that the head stays in registers through a record; beside
// Util/JSONHead, this file (with the two headers below) and ClaudeSkim.cpp are the builders' only
// ones with those attributes, and their compile cost stays here. What it takes in must be exactly
// what the full reading (CodexBuilder.cpp) takes from the same line:
// CodexBuilderLines.SkimmedLinesAgreeWithWholeLines
// (Tests/Ludrel/Providers/Codex/CodexBuilderLinesTests.cpp) and the fuzz target fuzz/fuzz_codex.cpp
// compare the two readings' stored forms byte for byte.
//
// The readings it is made of are in CodexSkimHead.h (the record's frame) and CodexSkimMembers.h
// (the payload's members), each included here alone.

#include <string>
#include <vector>

#include "Ludrel/Providers/Codex/CodexBuilder.h"
#include "Ludrel/Providers/Codex/CodexSkimHead.h"
#include "Ludrel/Providers/Codex/CodexSkimMembers.h"
#include "Ludrel/Providers/Codex/CodexText.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Util/ISOTimes.h"
#include "Ludrel/Util/JSONHead.h"

namespace ludrel {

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
                                   std::optional<std::string_view>& recordModel, std::optional<CodexRawUsage>& recordUsage,
                                   std::optional<CodexRawUsage>& threadUsage) {
    if (!endsRecord(line)) return false;
    Envelope e;
    const bool enveloped = headEnvelope(line, e);
    JSONHead h = enveloped ? JSONHead(line, e.at, 2, e.kinded) : JSONHead(line);
    if (!enveloped && !headRecordStart(h, e)) return false;
    if (!same(e.type, "token_usage_record")) return false;
    int read = 0;  // bits: 1 the response id, 2 the model, 4 the usage, 8 the thread's total
    while (read != 15) {
        auto key = h.key();
        if (!key) break;
        if (same(*key, "response_id") || same(*key, "model")) {
            const bool isModel = same(*key, "model");
            if (!headTextView(h, isModel ? recordModel : responseID)) return false;
            read |= isModel ? 2 : 1;
        } else if (same(*key, "usage") || same(*key, "thread_token_usage")) {
            const bool isThread = same(*key, "thread_token_usage");
            if (!headUsageOrScalar(h, isThread ? threadUsage : recordUsage)) return false;
            read |= isThread ? 8 : 4;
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

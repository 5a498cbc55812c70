// The builder reads the common records straight from the parsed line, and skims complete lines by
// their first members; either way it must end up exactly where the loose tree of the same lines
// leads it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Codex/CodexBuilder.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSONL.h"

using namespace ludrel;

namespace {

std::string stored(const CodexBuilder& b) { return CodedJSON::toJSON(encodeRecord(b)); }
// The stored form's very bytes (the JSON form shows bytes that are not UTF-8 as U+FFFD).
std::string storedBytes(const CodexBuilder& b) {
    const auto coded = ResumeCodec::encode(b);
    return coded ? std::string(coded->bytes.begin(), coded->bytes.end()) : std::string();
}

// Feeds `lines` to `whole` by the full reading and to a builder of its own through the skim, padded
// as the scan hands lines over, holding the two to each other after every line.
void ingestBothWays(const std::vector<std::string>& lines, CodexBuilder& whole) {
    CodexBuilder skimmed("/h/.codex/sessions/rollout-x.jsonl", false);
    for (const auto& line : lines) {
        whole.ingest(line);
        std::string padded = line + std::string(JSONText::kPadding, '\0');
        skimmed.ingestPadded(std::string_view(padded.data(), line.size()));
        ASSERT_EQ(stored(skimmed), stored(whole)) << "after: " << line;
        ASSERT_EQ(storedBytes(skimmed), storedBytes(whole)) << "after: " << line;
    }
}

std::string envelope(const std::string& time, const std::string& type, const std::string& payload) {
    return R"({"timestamp":)" + time + R"(,"type":")" + type + R"(","payload":)" + payload + "}";
}

std::vector<std::string> mixedLines() {
    const std::string t = R"("2025-09-15T10:00:01.000Z")";
    const std::string later = R"("2025-09-15T10:00:09.500Z")";
    return {
        envelope(t, "session_meta", R"({"id":"0199A1B2-0000-7000-8000-000000000001","cwd":"/w","originator":"codex_cli_rs","source":"cli"})"),
        envelope(t, "turn_context", R"({"model":"gpt-5","effort":"high","sandbox_policy":{"mode":"read-only"}})"),
        envelope(t, "turn_context", R"({"model":"","sandbox_policy":""})"),
        envelope(t, "event_msg", R"({"type":"task_started"})"),
        envelope(t, "event_msg", R"({"type":"user_message","message":"Fix it","kind":"plain","images":["u",5],"local_images":[{"path":"/a.png"},{"x":1}]})"),
        envelope(t, "event_msg", R"({"type":"user_message","message":"ignored","kind":"other"})"),
        envelope(t, "response_item", R"({"type":"reasoning","encrypted_content":"gAAA"})"),
        envelope(t, "response_item", R"({"type":"message","role":"assistant","content":[{"type":"output_text","text":"  "},"x"]})"),
        envelope(t, "response_item", R"({"type":"message","role":"assistant","content":"Done"})"),
        // A repeated key keeps its last value, at every level.
        R"({"timestamp":)" + t + R"(,"type":"response_item","payload":{"type":"reasoning"},"payload":{"type":"web_search_call","action":{"type":"open_page"}}})",
        envelope(t, "response_item", R"({"type":"function_call","name":"shell","call_id":"c1","arguments":"{\"command\":[\"bash\",\"-lc\",\"ls\"]}"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","call_id":"c1","output":"{\"output\":\"x\",\"metadata\":{\"exit_code\":\"2\"},\"metadata\":{\"exit_code\":1}}"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","call_id":"c2","output":"{\"output\":\"x\",\"metadata\":{\"exit_code\":0}}"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","output":"Exit code: 3\nboom"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","output":"{\"output\":\"\\ud800\",\"metadata\":{\"exit_code\":4}}"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","output":{"content":"c","success":false}})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call","name":"apply_patch","call_id":"p1","input":"*** Begin Patch\n*** Add File: notes/a.md\n+x\n*** End Patch\n"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call_output","call_id":"p1","output":"{\"output\":\"Success.\",\"metadata\":{\"exit_code\":0}}"})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":{"input_tokens":"100","output_tokens":10.9,"total_tokens":110},"last_token_usage":{"input_tokens":100,"cached_input_tokens":true,"output_tokens":10},"model":"gpt-x"}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":{"input_tokens":"100","output_tokens":10.9,"total_tokens":110}}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":null,"input_tokens":7,"output_tokens":2})"),
        // A figure past the counting bound, in the running total and the turn's own usage.
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":{"input_tokens":9223372036854775807,"output_tokens":17,"total_tokens":9223372036854775807},"last_token_usage":{"input_tokens":9223372036854775807,"output_tokens":7}}})"),
        envelope(later, "event_msg", R"({"type":"task_complete","duration_ms":"2000"})"),
        envelope("5", "event_msg", R"({"type":"turn_started","started_at":1757930400})"),
        envelope("null", "event_msg", R"({"type":"turn_aborted","completed_at":"2025-09-15T10:01:00Z","duration_ms":1500})"),
        envelope(t, "event_msg", R"({"type":"thread_name_updated","thread_name":"Named"})"),
        envelope(t, "compacted", R"({})"),
        envelope(t, "event_msg", R"({"type":"agent_message","n":123456789012345678901234567890})"),
        R"({"timestamp":)" + t + R"(,"type":"response_item","payload":5})",
        R"([1,2])",
        R"({"timestamp":)" + t + R"(,"type":"response_item","payload":{"type":"reasoning"}} trailing)",
    };

}

}  // namespace

TEST(CodexBuilderLines, LineAndLooseTreeAgree) {
    const std::vector<std::string> lines = mixedLines();
    CodexBuilder fromLines("/h/.codex/sessions/rollout-x.jsonl", false);
    CodexBuilder fromTree("/h/.codex/sessions/rollout-x.jsonl", false);
    for (const auto& line : lines) {
        fromLines.ingest(line);
        if (auto o = JSONL::object(line)) fromTree.ingest(*o);
        ASSERT_EQ(stored(fromLines), stored(fromTree)) << "after: " << line;
    }
    EXPECT_EQ(fromLines.toolErrors, 4);  // exit code 1, "Exit code: 3", the lenient text, success false
    EXPECT_EQ(fromLines.webFetches, 1);
    EXPECT_EQ(fromLines.state().compactions, 1);
    EXPECT_EQ(fromLines.state().threadName, std::optional<std::string>("Named"));
    auto a = fromLines.summary(100, 1.0), b = fromTree.summary(100, 1.0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(CodedJSON::toJSON(encodeRecord(*a)), CodedJSON::toJSON(encodeRecord(*b)));
}

// Lines as a scan hands them over (complete, padded) are skimmed where their first members tell
// all the builder needs; the skim gives up on anything it does not read strictly, and the line is
// parsed whole. Only a key repeated after the members read would part the two readings, which
// Codex never writes, so those lines are left out here.
TEST(CodexBuilderLines, SkimmedLinesAgreeWithWholeLines) {
    const std::string t = R"("2025-09-15T10:00:01.000Z")";
    const std::string later = R"("2025-09-15T10:00:30.000Z")";
    std::vector<std::string> lines;
    for (auto& line : mixedLines())
        if (line.find(R"(},"payload":)") == std::string::npos) lines.push_back(std::move(line));
    const std::string usage = R"({"input_tokens":120,"cached_input_tokens":20,"cache_write_input_tokens":0,"output_tokens":30,"reasoning_output_tokens":5,"total_tokens":150})";
    const std::vector<std::string> more = {
        R"({"timestamp":)" + t + R"(,"ordinal":3,"type":"world_state","payload":{"full":true,"state":{"a":[1,{"b":"}"}]}}})",
        R"({"timestamp":)" + t + R"(,"ordinal":4,"type":"token_usage_record","payload":{"usage":)" + usage + "}}",
        // As Codex writes it (the running totals after the call's own usage), then out of that
        // order, without a model, and with a usage that is no object.
        R"({"timestamp":)" + t + R"(,"ordinal":5,"type":"token_usage_record","payload":{"thread_id":"x","turn_id":"y","session_id":"x","root_turn_id":"y","response_id":"resp_1","model":"gpt-5.5","usage":)" +
            usage + R"(,"turn_token_usage":)" + usage + R"(,"thread_token_usage":{"input_tokens":9,"nested":[{"}":1}]}}})",
        R"({"timestamp":)" + t + R"(,"ordinal":6,"type":"token_usage_record","payload":{"usage":{"output_tokens":3},"thread_token_usage":)" + usage +
            R"(,"model":"","response_id":"resp_2","turn_id":"y"}})",
        R"({"timestamp":)" + t + R"(,"ordinal":7,"type":"token_usage_record","payload":{"response_id":"resp_3","usage":)" + usage + R"(,"turn_id":"y"}})",
        R"({"timestamp":)" + t + R"(,"ordinal":8,"type":"token_usage_record","payload":{"response_id":"resp_4","model":"m","usage":null,"turn_token_usage":)" + usage + "}}",
        envelope(t, "event_msg", R"({"type":"task_started","started_at":1})"),
        envelope(t, "response_item", R"({"type":"message","id":"m","role":"developer","content":[{"type":"input_text","text":"<rules>"}]})"),
        envelope(t, "response_item", R"({"type":"message","id":"m","role":"user","content":[{"type":"input_text","text":"Hi"}]})"),
        envelope(t, "response_item", R"({"type":"message","id":"m","role":"assistant","content":[{"type":"output_text","text":"Hello"}]})"),
        // The status and id before the role as Codex writes them, then in other ways.
        envelope(t, "response_item", R"({"type":"message","status":"completed","id":"m","role":"assistant","content":[{"type":"output_text","text":"Hi"}]})"),
        envelope(t, "response_item", R"({"type":"message","status":"completed","id":"m","role":"user","content":[{"type":"input_text","text":"Hi"}]})"),
        envelope(t, "response_item", R"({"type":"message","status":5,"id":"m","role":"assistant","content":"Hi"})"),
        envelope(t, "response_item", R"({"type":"message","status":"completed","id":"m","role":"assistant","content":[{"type":"output_text","text":" Hi"}]})"),
        envelope(t, "response_item", R"({"type":"message","status":"completed","id":"m","role":"assistant","content":[{"type":"refusal","text":"No"},{"type":"output_text","text":"Yes"}]})"),
        envelope(t, "response_item", R"({"type":"message","status":"completed","id":"m","role":"assistant","content":[{"type":"output_text","text":"\u00a0"}]})"),
        envelope(t, "response_item", R"({"type":"message","id":"m","status":"completed","role":"assistant","content":"Hi"})"),
        envelope(t, "response_item", R"({"type":"message","id":"m\\","role":"assistant","content":"Hi"})"),
        envelope(t, "response_item", R"({"type":"message","id":"m","role":"assist\u0061nt","content":"Hi"})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","item":{"type":"UserMessage","id":"u","content":[{"type":"text","text":"Do it"}]}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","item":{"type":"Reasoning","id":"r","summary_text":["s"]}})"),
        // The ids before the item as Codex writes them, then nearly so.
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":{"type":"AgentMessage","id":"a"}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x\"y","turn_id":"y","item":{"type":"AgentMessage"}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":7,"item":{"type":"AgentMessage"}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","at":1,"item":{"type":"Reasoning"}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":{"id":"i","type":"Reasoning"}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":{"type":"Reas\u006fning"}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":{"type":"Plan"}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":5})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":{"type":"UserMessage","content":[{"type":"text","text":"Ship it"}]}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":{"type":"UserMessage","id":"u","content":[{"type":"text","text":"Ship it now","text_elements":[]}]}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":{"type":"UserMessage","id":"u","content":[{"type":"text","text":"<environment_context>x</environment_context>","text_elements":[]}]}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":{"type":"UserMessage","id":"u","content":[{"type":"text","text":"two\nlines","text_elements":[]}]}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":{"type":"UserMessage","id":"u","content":[{"type":"text","text":"marked","text_elements":[{"start":0}]}]}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":{"type":"UserMessage","id":"u","content":[{"type":"text","text":"and a picture","text_elements":[]},{"type":"image","url":"u"}]}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","item":{"type":"FileChange","id":"f","changes":{"/w/a.txt":{"type":"add","content":"x"}},"status":"completed"}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":)" + usage + R"(,"last_token_usage":)" + usage + R"(,"model_context_window":258400},"rate_limits":{"primary":{"used_percent":11.0}}})"),
        // Codex's order with a usage out of it, the last usage first, a total repeated, a model after them.
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":{"output_tokens":3,"input_tokens":4},"last_token_usage":)" + usage + "}}"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":)" + usage + R"(,"last_token_usage":{"total_tokens":8,"input_tokens":7}}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"last_token_usage":)" + usage + R"(,"total_token_usage":)" + usage + "}}"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":)" + usage + R"(,"last_token_usage":)" + usage + R"(,"total_token_usage":{"input_tokens":900,"output_tokens":90},"model":"gpt-5.5-mini"}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":null,"last_token_usage":)" + usage + "}}"),
        // The info's end as Codex writes it, then nearly so.
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":)" + usage + R"(,"last_token_usage":)" + usage + R"(,"last_usage_includes_reasoning":false,"model_context_window":258400},"rate_limits":{"primary":null}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":)" + usage + R"(,"last_token_usage":)" + usage + R"(,"last_usage_includes_reasoning":true,"model_context_window":0}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":)" + usage + R"(,"last_token_usage":)" + usage + R"(,"last_usage_includes_reasoning":false,"model_context_window":07}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":)" + usage + R"(,"last_token_usage":)" + usage + R"(,"last_usage_includes_reasoning":false,"model_context_window":2.5e5}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":)" + usage + R"(,"last_token_usage":)" + usage + R"(,"last_usage_includes_reasoning":null,"model_context_window":9}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":)" + usage + R"(,"last_token_usage":)" + usage + R"(,"last_usage_includes_reasoning":false,"model_context_window":9,"model":"gpt-5.5-pro"}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"total_token_usage":)" + usage + R"(,"last_token_usage":)" + usage + R"(,"window":[1,{"model":"nested"}],"note":"a\"b","flag":true,"model":"gpt-5.5-nano"}})"),
        // Counts out of Codex's order, null, a key written with an escape, spaces, a fraction.
        envelope(t, "event_msg", R"({"type":"token_count","info":{"last_token_usage":{"total_tokens":9,"input_tokens":null,"output_tokens":4},"model":""}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"last_token_usage":{"input_tok\u0065ns":7}}})"),
        envelope(t, "event_msg", R"({ "type" : "token_count", "info" : { "last_token_usage" : { "input_tokens" : 5 } } })"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":5.0}}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":123456789012345678901}}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"last_token_usage":[1]}})"),
        // All six counts in Codex's order (read in one pass) but one that is no plain count.
        envelope(t, "event_msg", R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":1,"cached_input_tokens":0,"cache_write_input_tokens":0,"output_tokens":2,"reasoning_output_tokens":0,"total_tokens":3.5}}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":1,"cached_input_tokens":01,"cache_write_input_tokens":0,"output_tokens":2,"reasoning_output_tokens":0,"total_tokens":3}}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":1,"cached_input_tokens":0,"cache_write_input_tokens":0,"output_tokens":2,"reasoning_output_tokens":0,"total_tokens":1234567890123456789}}})"),
        envelope(t, "event_msg", R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":1,"cached_input_tokens":0,"cache_write_input_tokens":0,"output_tokens":2,"reasoning_output_tokens":0,"total_tokens":123456789012345678}}})"),
        envelope(t, "event_msg", R"({"type":"agent_reasoning","text":"\ud800"})"),
        R"({"timestamp":)" + t + R"(,"type":"resp\u006ense_item","payload":{"type":"reasoning"}})",
        R"({"timestamp":5,"type":"world_state","payload":{}})",
        R"({"type":"world_state","timestamp":)" + t + R"(,"payload":{}})",
        R"({"timestamp":)" + t + R"(,"payload":{},"type":"world_state"})",
        envelope(later, "event_msg", R"({"type":"task_complete","last_agent_message":"ok","duration_ms":1})"),
        envelope(later, "event_msg", R"({"type":"task_complete","duration_ms":1000})"),
        envelope(t, "compacted", R"({"message":"m"})"),
        // Answers count when a text part holds more than white space.
        envelope(t, "response_item", R"({"type":"message","id":"m","role":"assistant","content":[{"type":"output_text","text":"","annotations":[]},{"text":"Done\n","type":"output_text"}],"phase":"final"})"),
        envelope(t, "response_item", R"({"type":"message","role":"assistant","content":[5,{"type":"refusal","text":"No"},{"type":"output_text","text":"  \n"}]})"),
        envelope(t, "response_item", R"({"type":"message","role":"assistant","content":[{"type":"output_text","text":"\u00a0x"}]})"),
        envelope(t, "response_item", R"({"type":"message","role":"assistant","content":"\u2003"})"),
        envelope(t, "response_item", R"({"type":"message","role":"assistant","content":null})"),
        envelope(t, "event_msg", R"({"type":"thread_settings_applied","thread_id":"x","thread_settings":{"model":"gpt-6","runtime_workspace_roots":["/w"],"collaboration_mode":{"mode":"default","settings":{"model":"no"}},"reasoning_effort":"high","reasoning_effort":null}})"),
        envelope(t, "event_msg", R"({"type":"thread_settings_applied","thread_settings":null})"),
        // Shell calls and tool outputs: the exit code header read from the written text.
        envelope(t, "response_item", R"({"type":"function_call","id":"fc","name":"exec_command","arguments":"{\"cmd\": \"ls\"}","call_id":"k1"})"),
        envelope(t, "response_item", R"({"type":"function_call","name":"exec_command","call_id":"k2","arguments":"{\"cmd\": \"cat \u002a\u002a\u002a Begin Patch\"}"})"),
        envelope(t, "response_item", R"({"type":"function_call","name":"shell","call_id":"k3","arguments":"{\"command\":[\"apply_patch\",\"*** Begin Patch\\n*** Add File: b.md\\n+x\\n*** End Patch\"]}"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","id":"o","call_id":"k1","output":"Exit code: 2\nWall time: 0 seconds"})"),
        // The header read where the output starts in the line: a text that ends on the code, one
        // shorter than the header, an empty one, each followed by bytes that must not be taken
        // for its own.
        envelope(t, "response_item", R"({"type":"function_call_output","id":"o","call_id":"k6","output":"Exit code: 12","n":34})"),
        envelope(t, "response_item", R"({"type":"function_call_output","id":"o","call_id":"k6","output":"Exit","x":"\\"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","id":"o","call_id":"k6","output":"","x":"Exit code: 3"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call_output","id":"o","call_id":"k6","output":"Exit code: 0","x":"Exit code: 4"})"),
        // Calls and outputs with their ids and status first, as Codex writes them, then out of that order.
        envelope(t, "response_item", R"({"type":"function_call","status":"completed","id":"fc","name":"exec_command","arguments":"{\"cmd\": \"pwd\"}","call_id":"k4"})"),
        envelope(t, "response_item", R"({"type":"function_call","status":"completed","id":"fc","arguments":"{}","name":"shell","call_id":"k5"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","id":"o","output":"Exit code: 5","call_id":"k4"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","id":"o","call_id":"k5","output":{"content":"c","success":false}})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call","id":"ctc","status":"completed","call_id":"p12","name":"js","input":"x\ty"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call","id":"ctc","status":"completed","call_id":"p13","name":"js","input":{"code":1}})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call","id":"ctc","status":"completed","name":"js","call_id":"p14","input":"z"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","call_id":"k2","output":"Exit code: 0\nOutput:\nok"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call_output","output":"Exit code: 7","call_id":""})"),
        envelope(t, "response_item", R"({"type":"function_call_output","call_id":"k9","output":"Exit code: 1\u0661"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","call_id":"k9","output":"Exit code: 3١"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","call_id":"k9","output":"\u0045xit code: 4\n"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","call_id":"k9","output":"Chunk ID: a\nProcess exited with code 1\n"})"),
        envelope(t, "response_item", R"({"type":"function_call_output","call_id":"k3","output":"{\"output\":\"Success.\",\"metadata\":{\"exit_code\":0}}"})"),
        // Patches: a call's input read with its escapes undone, its outcome from the output's text,
        // and the files of finished file changes in the order of their keys.
        envelope(t, "response_item", R"({"type":"custom_tool_call","id":"ctc","status":"completed","call_id":"p2","name":"apply_patch","input":"*** Begin Patch\n*** Add File: src/caf\u00e9 \"q\".md\n+\tx\\y\n*** Update File: /w/b.txt\n*** Move to: c.txt\n@@\n-x\n+y\n*** End Patch\n"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call_output","id":"o","call_id":"p2","output":"Exit code: 0\nWall time: 0 seconds\nOutput:\nSuccess. Updated the following files:\nA src/café.md\n"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call","call_id":"p3","name":"apply_patch","input":"*** Begin Patch\n*** Delete File: gone.txt\n*** End Patch"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call_output","call_id":"p3","output":"apply_patch verification failed: no such file"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call","call_id":"p4","name":"apply_patch","input":"*** Begin Patch\n*** Add File: four.txt\n+4\n*** End Patch"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call_output","call_id":"p4","output":"Exit code: 1\nOutput:\nnope"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call","call_id":"p5","name":"apply_patch","input":"*** Begin Patch\n*** Add File: five.txt\n+5\n*** End Patch"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call_output","call_id":"p5","output":"\u007b\"output\":\"Success.\",\"metadata\":{\"exit_code\":3}}"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call","call_id":"p6","name":"apply_patch","input":"*** Begin Patch\n*** Add File: \ud83d\ude00.txt\n+6\n*** End Patch"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call","call_id":"p7","name":"","input":"see *** Begin Patch\n*** Add File: seven.txt\n+7\n*** End Patch trailing"})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call","call_id":"p8","name":"apply_patch","input":{"patch":"*** Begin Patch"}})"),
        envelope(t, "response_item", R"({"type":"custom_tool_call","call_id":"p9","name":"js","input":"console.log(1)\r\n\/\b\f"})"),
        envelope(t, "response_item", std::string(R"({"type":"custom_tool_call","call_id":"p10","name":"apply_patch","input":"*** Begin Patch\n*** Add File: a)") + "\xff" + R"(.txt\n*** End Patch"})"),
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":{"type":"FileChange","id":"f2","changes":{"/w/z.txt":{"type":"update","unified_diff":"@@ {\"x\"}","move_path":"/w/y.txt"},"b.txt":{"type":"delete"},"/w/z.txt":{"type":"add","content":"x"},"c.txt":5,"d.txt":{"type":"other"},"/w/m.txt":{"move_path":"/w/n.txt","type":"update"},"/w/e.txt":{"type":"update","move_path":""}},"status":"completed","stdout":"ok"}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","item":{"type":"FileChange","status":"failed","id":"f3","changes":{"/w/failed.txt":{"type":"add"}}}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","item":{"type":"FileChange","id":"f4","changes":{"/w/declined.txt":{"type":"add"}},"status":"declined"}})"),
        envelope(t, "event_msg", R"({"type":"patch_apply_begin","call_id":"f5","changes":{"/w/begun.txt":{"type":"add","content":"x"}}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","item":{"type":"FileChange","id":"f5","changes":null,"status":"completed"}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","item":{"type":"FileChange","id":"","changes":{"/w/kind.txt":{"update":{"move_path":"/w/kind2.txt"}}}}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","item":{"type":"FileChange","id":"f6","changes":{"/w/\u0041.txt":{"type":"add"}}}})"),
        envelope(t, "event_msg", std::string(R"({"type":"item_completed","item":{"type":"FileChange","id":"f7","changes":{"/w/)") + "\xfe" + R"(.txt":{"type":"add"}}}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","item":{"type":"FileChange","id":"f8","changes":{"/w/t.txt":{"type":5}}}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","item":{"type":"FileChange","id":"f9","changes":{"/w/again.txt":{"type":"add"}},"type":"UserMessage","content":[{"type":"text","text":"typed twice"}]}})"),
        // Prompts from finished user message items, their texts joined and images counted.
        envelope(t, "event_msg", R"({"type":"item_completed","thread_id":"x","turn_id":"y","item":{"type":"UserMessage","id":"u","content":[{"type":"text","text":"Fix the build","text_elements":[]},{"type":"image","url":"data:image/png;base64,AA"},{"text":"please","type":"text"},{"type":"local_image","path":"/tmp/a\\b.png"},{"type":"local_image","path":5},7]}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","item":{"type":"UserMessage","content":[{"type":"image","url":"u"}]}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","item":{"type":"UserMessage","content":[{"type":"text","text":"two\nlines"}]}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","item":{"type":"UserMessage","content":[{"type":"text","text":"<environment_context>x</environment_context>"}]}})"),
        envelope(t, "event_msg", R"({"type":"item_completed","item":{"type":"UserMessage","content":"plain"}})"),
        // Kept texts whose bytes are not UTF-8 are left to the full parse, which repairs them.
        envelope(t, "turn_context", std::string(R"({"model":"gpt-)") + "\xff" + R"(","effort":"x)" + "\xc3" + R"("})"),
        envelope(t, "response_item", std::string(R"({"type":"function_call","name":"sh)") + "\xfe" + R"(","call_id":"b)" + "\xff" + R"(","arguments":"{}"})"),
        envelope(t, "response_item", std::string(R"({"type":"function_call_output","call_id":"b)") + "\xff" + R"(","output":"ok"})"),
        envelope(t, "event_msg", std::string(R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":5},"model":"m)") + "\xff" + R"("}})"),
        envelope(t, "event_msg", std::string(R"({"type":"item_completed","item":{"type":"UserMessage","content":[{"type":"text","text":"a prompt longer than sixteen bytes )") + "\xff" + R"( then more"}]}})"),
        envelope(t, "event_msg", std::string(R"({"type":"item_completed","item":{"type":"UserMessage","content":[{"type":"text","text":"exactly sixteen )") + "\xc3" + R"("}]}})"),
        // Turn contexts are read whole; a repeated key keeps its last value there too.
        envelope(t, "turn_context", R"({"turn_id":"x","disabled_plugin_ids":["a","]"],"cwd":"/w2","permission_profile":{"type":"disabled","n":[{"}":1}]},"model":"gpt-5.5","model":"","effort":"low","sandbox_policy":{"type":"danger-full-access"}})"),
        envelope(t, "turn_context", R"({"model":"gpt-5.5","approval_policy":"never","sandbox_policy":{"type":"x","mode":"read-only","mode":5}})"),
        envelope(t, "turn_context", R"({"model":"gpt-5.5","sandbox_policy":"","effort":{"a":1}})"),
        envelope(t, "turn_context", R"({"model":"gpt-5.5","sandbox_policy":["x"],"cwd":"/w\/3"})"),
        // Turns that repeat the settings before them after new ids, then change one; bytes equal
        // to a turn read before that follow something else.
        envelope(t, "turn_context", R"({"turn_id":"a","root_turn_id":"a","cwd":"/w4","model":"gpt-5.6","effort":"low","sandbox_policy":{"type":"x"}})"),
        envelope(t, "turn_context", R"({"turn_id":"b","root_turn_id":"b","cwd":"/w4","model":"gpt-5.6","effort":"low","sandbox_policy":{"type":"x"}})"),
        envelope(t, "turn_context", R"({"turn_id":"c","cwd":"/w4","model":"gpt-5.6","effort":"low","sandbox_policy":{"type":"x"}})"),
        envelope(t, "turn_context", R"({"turn_id":"d","cwd":"/w4","model":"gpt-5.7","effort":"low","sandbox_policy":{"type":"x"}})"),
        envelope(t, "turn_context", R"({"model":"gpt-5.8"})"),
        envelope(t, "turn_context", R"({"turn_id":"e""model":"gpt-5.8"})"),
        envelope(t, "turn_context", R"({"turn_id":"e","model":"gpt-5.8"})"),
        envelope(t, "turn_context", R"({"turn_id":"f","model":"gpt-5.8"})"),
        envelope(t, "turn_context", R"({"model":"gpt-5.9"})"),
        envelope(t, "turn_context", R"({"type":"x""model":"gpt-5.9"})"),
        R"({"timestamp":)" + t + R"(,"type":"world_state","payload":{"a":1})" + "\r",
        R"({"timestamp":)" + t + R"(,"type":"world_state","payload":{"a":1})",
    };
    lines.insert(lines.end(), more.begin(), more.end());
    // The same lines again with an ordinal after their time, as Codex writes every record (read by
    // comparisons in place), then envelopes that only nearly have that shape.
    const size_t plain = lines.size();
    for (size_t i = 0; i < plain; ++i) {
        std::string line = lines[i];
        const size_t at = line.find(R"(Z",)");
        if (line.starts_with(R"({"timestamp":")") && at != std::string::npos)
            line.insert(at + 3, R"("ordinal":)" + std::to_string(i) + ",");
        lines.push_back(std::move(line));
    }
    const std::vector<std::string> nearly = {
        R"(,"ordinal":07,"type":"event_msg","payload":{"type":"task_started"}})",
        R"(,"ordinal":123456789012345,"type":"event_msg","payload":{"type":"task_started"}})",
        R"(,"ordinal":1234567890123456,"type":"event_msg","payload":{"type":"task_started"}})",
        R"(,"ordinal":-1,"type":"event_msg","payload":{"type":"task_started"}})",
        R"(,"ordinal":1.5,"type":"event_msg","payload":{"type":"task_started"}})",
        R"(,"ordinal":,"type":"event_msg","payload":{"type":"task_started"}})",
        R"(,"ordinal":1,"type":"event_msg","payload": {"type":"task_started"}})",
        R"(,"ordinal":1,"type":"event_msg","payload":{"type":"task_started"}})",
        R"(,"ordinal":1,"type":"event_msg","payload":{"type":"task_started"}})",
        R"(,"ordinal":1,"type":"turn_context","payload":{"type":"x","model":"gpt-7"}})",
        R"(,"ordinal":1,"type":"event_msg","payload":{"type":5}})",
        R"(,"ordinal":1,"type":"event_msg","payload":{"type":")",
    };
    for (const auto& rest : nearly) {
        lines.push_back(R"({"timestamp":"2025-09-15T10:00:02.000Z")" + rest);
        lines.push_back(R"({"timestamp":"2025-09-15T10:00:02.000Z")" + rest);
        lines.push_back(R"({"timestamp":"2025-09-15T10:00:02.0000Z")" + rest);
    }

    CodexBuilder whole("/h/.codex/sessions/rollout-x.jsonl", false);
    ingestBothWays(lines, whole);
    EXPECT_GT(whole.usage.requests(), 0);
}

// Codex writes a thread's settings again with the same bytes each time they are applied, which the
// skim reads once on a thread: a record whose settings are written as the last one's takes its
// texts, in this file or the next, and one that differs anywhere in them (by a byte near the end,
// or only in length) is read for itself, never handed another record's texts.
TEST(CodexBuilderLines, RepeatedThreadSettingsAgreeWithWholeLines) {
    const std::string t = R"("2025-09-15T10:00:01.000Z")";
    // As Codex writes the record, with its ordinal.
    auto applied = [&](const std::string& thread, const std::string& settings) {
        return R"({"timestamp":)" + t + R"(,"ordinal":7,"type":"event_msg","payload":{"type":"thread_settings_applied","thread_id":")" + thread +
               R"(","thread_settings":)" + settings + "}}";
    };
    auto settings = [](const std::string& model, const std::string& cwd, const std::string& effort) {
        return R"({"model":")" + model + R"(","permission_profile":{"type":"disabled"},"cwd":")" + cwd +
               R"(","collaboration_mode":{"mode":"default","settings":{"model":"no"}},"reasoning_effort":")" + effort + R"("})";
    };
    const std::string header = envelope(t, "session_meta", R"({"id":"0199A1B2-0000-7000-8000-000000000001","source":"cli"})");
    struct File {
        std::vector<std::string> lines;
        std::string model, cwd, effort;  // what the full reading ends on
    };
    const std::vector<File> files = {
        {{header, applied("a", settings("gpt-6", "/w1", "high")), applied("b", settings("gpt-6", "/w1", "high")),
          applied("c", settings("gpt-6", "/w1", "higH")), applied("d", settings("gpt-7", "/w1", "higH")),
          applied("e", settings("gpt-7", "/w1", "higher")), applied("f", settings("gpt-6", "/w1", "high"))},
         "gpt-6", "/w1", "high"},
        // After the same bytes as the file before's last record, then after settings that differ
        // from them only in the folder, which a new file takes from its first settings.
        {{header, applied("g", settings("gpt-6", "/w1", "high"))}, "gpt-6", "/w1", "high"},
        {{header, applied("h", settings("gpt-6", "/w2", "high")), applied("i", settings("gpt-8", "/w3", "low"))}, "gpt-8", "/w2", "low"},
        {{header, applied("j", settings("gpt-8", "/w3", "low"))}, "gpt-8", "/w3", "low"},
        // Settings that are no object, then the same bytes as a record read before.
        {{header, applied("k", "null"), applied("l", settings("gpt-8", "/w3", "low"))}, "gpt-8", "/w3", "low"},
    };
    for (const auto& file : files) {
        CodexBuilder whole("/h/.codex/sessions/rollout-x.jsonl", false);
        ingestBothWays(file.lines, whole);
        EXPECT_EQ(whole.state().model, file.model);
        EXPECT_EQ(whole.state().cwd, file.cwd);
        EXPECT_EQ(whole.state().effort, file.effort);
    }
}

// A rollout's header is read member by member to its end, the base instructions passed over: each
// header as a file's first line (which also tells the format), then after another one, must leave
// the builder where the full reading does.
TEST(CodexBuilderLines, SkimmedHeadersAgreeWithWholeHeaders) {
    const std::string instructions = R"("base_instructions":{"text":"You are Codex. \"Quote\" {braces} [and] \\ escapes\n"})";
    const std::vector<std::string> headers = {
        // As Codex writes one, then with the other members the builder reads.
        R"({"account_scoped":true,"session_id":"s","id":"0199A1B2-0000-7000-8000-0000000000AA","timestamp":"2025-09-15T10:00:00.000Z","cwd":"/w","runtime_workspace_roots":["/w"],"originator":"codex_exec","cli_version":"0.177.3","source":"exec","thread_source":"user","model_provider":"mock",)" +
            instructions + R"(,"history_mode":"paginated","context_window":{"window_id":"x"},"git":{}})",
        R"({"id":"a","cwd":"/w","originator":"codex_cli_rs","source":"cli","git":{"commit_hash":"c","branch":"main","repository_url":"git@h:r.git"},"model_provider":"openai"})",
        R"({"id":"b","forked_from_id":"f","parent_thread_id":"p","agent_nickname":"Nick","agent_role":"","agent_type":"worker","thread_source":"subagent","source":"vscode"})",
        R"({"id":"c","forked_from_id":"f","history_base":{"ordinal":3},"git":null,"thread_source":5,"agent_nickname":7})",
        R"({"cwd":"","originator":"","source":"exec",)" + instructions + "}",
        // Left to the full reading: a source that is no text, a start of the copied history, a
        // member read twice, a text with an escape.
        R"({"id":"d","source":{"subagent":{"thread_spawn":{"parent_thread_id":"p2","depth":1,"agent_nickname":"N","agent_role":"r"}}}})",
        R"({"id":"e","forked_from_id":"f","subagent_history_start_ordinal":3})",
        R"({"id":"f","cwd":"/a","cwd":"/b"})",
        R"({"id":"g","git":{"branch":"x","branch":"y"}})",
        R"({"id":"h","cwd":"/w\/x"})",
        R"({"id":"i","source":null})",
    };
    const std::string t = R"("2025-09-15T10:00:01.000Z")";
    for (const auto& header : headers) {
        const std::vector<std::string> lines = {
            R"({"timestamp":)" + t + R"(,"ordinal":0,"type":"session_meta","payload":)" + header + "}",
            envelope(t, "response_item", R"({"type":"message","role":"assistant","content":"Hi"})"),
            envelope(t, "session_meta", R"({"id":"later","cwd":"/later"})"),
            envelope(t, "session_meta", header),
        };
        CodexBuilder whole("/h/.codex/sessions/rollout-x.jsonl", false);
        ingestBothWays(lines, whole);
        EXPECT_TRUE(whole.state().metaSeen) << header;
    }
}

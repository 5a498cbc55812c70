#pragma once
// Token usage from a Gemini-style token record: the chat recording's short form ("tokens" of a
// message) or the model API's "usageMetadata". Input is reported without the cached tokens, and
// output with the thinking tokens (which the record may or may not count in its output already).

#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::GeminiTokens {

// `thoughtsIncludedByDefault` decides whether the output count already holds the thinking tokens
// when the record's total does not settle it: false for the Gemini CLI, true for Qwen Code.
TokenUsage fromSummary(const JSONObject& tokens, bool thoughtsIncludedByDefault);
TokenUsage fromSummary(const JSONView& tokens, bool thoughtsIncludedByDefault);
TokenUsage fromUsageMetadata(const JSONObject& usage, bool thoughtsIncludedByDefault);
TokenUsage fromUsageMetadata(const JSONView& usage, bool thoughtsIncludedByDefault);

}  // namespace ludrel::GeminiTokens

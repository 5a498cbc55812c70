#pragma once
// The "content" of a Gemini CLI message (the model API's list of parts) read as text, thoughts,
// images, function calls and function responses. Shared by every Gemini-style reader (the Gemini
// CLI and Qwen Code's older layout).
//
// Content is read as a list of parts: absent gives none; a text is one part {"text": it}; an object
// with "parts" gives the parts of that value, any other object is itself the one part; a list gives
// a part per text element and per object element (its own "parts" not followed); anything else none.

#include <functional>
#include <string>
#include <vector>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::GeminiParts {

// Calls `visit` with each part in order; a bare text part comes as `text` with a null object.
void forEach(const JSONValue* content, const std::function<void(const JSONObject* part, const std::string* text)>& visit);

std::vector<JSONObject> parts(const JSONValue* content);
// f(part) for each object part of a view, in order (bare text parts are passed over).
void forEachObject(const JSONView& content, const std::function<void(const JSONView& part)>& f);
// The "text" of every part that is not a thought ("thought" true or a non-zero number), joined
// without a separator.
std::string text(const JSONValue* content);
// The same over a view (the scan reads each line once, without a loose tree).
std::string text(const JSONView& content);
// Each thought part's text, trimmed; empty ones dropped.
std::vector<std::string> thoughts(const JSONValue* content);
std::vector<JSONObject> functionCalls(const JSONValue* content);
std::vector<JSONObject> functionResponses(const JSONValue* content);
// A tool call's "result": each function response's output, error or content text (else the
// response object as pretty JSON), and each other part's text, joined with "\n".
std::string toolResultText(const JSONValue* content);
// Inline and file images whose media type begins "image/", with ids "<prefix>-<part index>".
std::vector<TranscriptImage> images(const JSONValue* content, const std::string& prefix);
// The number of such images, without building them.
size_t imageCount(const JSONValue* content);
size_t imageCount(const JSONView& content);

}  // namespace ludrel::GeminiParts

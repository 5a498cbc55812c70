#pragma once
// The short name a model is shown and ranked under: "claude-opus-4-5-20251101" is "Opus 4.5",
// "gpt-5-codex" is "GPT-5 Codex". Usage rankings merge the raw ids that share one.

#include <string>
#include <string_view>

namespace ludrel {

// The provider prefix ("openai/"), a bracketed suffix ("[1m]") and a trailing "-YYYYMMDD" are
// dropped; Claude ids become family and version, GPT and Gemini ids keep their brand, o-series
// ids stay as they are, anything else becomes capitalised words. Never empty unless `id` is.
std::string modelDisplayName(std::string_view id);

}  // namespace ludrel

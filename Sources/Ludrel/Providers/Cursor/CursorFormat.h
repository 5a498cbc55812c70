#pragma once
// Small rules shared by Cursor's editor reader and its Agent CLI reader: the canonical names of a
// tool call's arguments, and the short counts the summaries show.

#include <cstdint>
#include <string>

#include "Ludrel/Util/JSON.h"

namespace ludrel::CursorFormat {

// `args` with every key of `extra` it lacks, then the canonical "path", "glob" and "query" added
// from the first of their alias keys that holds a non-empty text (or a non-empty list of texts, whose
// first element is taken). A canonical key already present, of any kind, is left alone; alias keys
// stay as they are.
JSONObject normalizedArgs(const JSONObject& args, const JSONObject& extra);

// A short count: "999", "1k", "1000k" (thousands rounded), "2M", "2.5M" (millions to one decimal
// unless whole). Negative numbers are written in full.
std::string compact(int64_t n);

}  // namespace ludrel::CursorFormat

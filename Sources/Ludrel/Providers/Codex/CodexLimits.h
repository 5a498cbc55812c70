#pragma once
// The rate limits Codex writes into its rollouts ("rate_limits" of its "token_count" events), read
// from the newest rollouts of a home and turned into local limit windows.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Limits.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONL.h"

namespace ludrel::CodexLimits {

inline constexpr int64_t tailBytes = 1048576;
inline constexpr int64_t wholeReadBelow = 67108864;
// Files read whole in one call, at most this many bytes together; beyond it the search goes on
// with tails only.
inline constexpr int64_t wholeReadBudget = 268435456;

struct Reading {
    JSONObject rate;
    double observedAt = 0;
};

struct File {
    std::string path;
    double mtime = 0;
};

// The rate-limit object of one log line, or nullptr (points into the line).
const JSONObject* snapshot(const JSONObject& line);
// "limit_id" trimmed, lower-cased, "-" as "_"; "codex" when absent or empty.
std::string limitID(const JSONObject& rate);
// "Pro", "Pro Lite", "Self Serve Business", ...; none without a plan.
std::optional<std::string> planName(const std::optional<std::string>& planType);
std::optional<std::string> kindFor(std::optional<int64_t> minutes);
std::string label(const std::string& kind, std::optional<int64_t> minutes);

// Reads a whole file line by line (JSONL::forEachLine, which tests may replace).
using ReadLines = std::function<JSONL::ReadResult(const std::string& path, int64_t from, const JSONL::LineHandler& handler)>;

// The newest reading of every limit among the files, newest file first. Stops at the first file
// more than 5 seconds older than the newest main reading found. A file whose tail holds no reading
// is read whole (within a budget); one read whole without a reading is remembered under its change
// stamp and not read whole again, unless its read failed.
std::map<std::string, Reading> newest(const std::vector<File>& files, const ReadLines& readLines = JSONL::forEachLine);
// The windows of the main limit, then of the other limits in ascending id order.
std::vector<LimitWindow> windows(const std::map<std::string, Reading>& readings);
std::vector<LimitWindow> windows(const Reading& reading, const std::string& limitID, bool isMain);

}  // namespace ludrel::CodexLimits

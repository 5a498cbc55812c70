#pragma once
// The AI summaries file ("ai-summaries.json" in the support folder): one JSON object from session
// id to the summary stored for it, written compact with sorted keys and whole-second UTC dates
// ("2024-05-01T09:59:00Z"). Absent fields are left out; null is never written.
//
// Reading goes entry by entry: an entry that does not read (a required key missing, a value of the
// wrong type, an unknown engine, a date with a fraction) is skipped and counted, the others kept.
// A file that is not a JSON object at all, or is larger than the cap, does not read.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Summary/AIBrief.h"

namespace ludrel {

enum class SummaryEngine { onDevice, claude, agent };
std::string_view summaryEngineText(SummaryEngine engine);
std::optional<SummaryEngine> summaryEngineFromText(std::string_view text);

struct SummaryEntry {
    std::string text;  // AIBrief::plain of `brief`
    std::optional<AIBrief> brief;
    std::optional<SummaryEngine> engine;
    std::optional<std::string> model;
    double at = 0;  // whole seconds since 1970 once stored
    int64_t messages = 0;
    std::optional<std::string> stateKey;
    std::optional<int64_t> turns;
    std::optional<std::vector<StretchNote>> stretches;

    bool operator==(const SummaryEntry&) const = default;
};

namespace SummariesFile {

inline constexpr std::string_view fileName = "ai-summaries.json";
// The largest file read (64 MiB): far beyond what summaries of every session make.
inline constexpr int64_t maxBytes = int64_t{64} << 20;

struct Decoded {
    bool readable = false;
    std::map<std::string, SummaryEntry> entries;
    int64_t skipped = 0;  // entries that did not read
};

Decoded decode(std::string_view bytes);
std::string encode(const std::map<std::string, SummaryEntry>& entries);

// Only the whole-second form isoSecondUTC writes.
std::optional<double> parseDate(std::string_view text);

}  // namespace SummariesFile
}  // namespace ludrel

#pragma once
// The envelope Cursor writes around a typed prompt: a "timestamp" tag with the wall-clock time it
// was sent and a "user_query" tag with the prompt itself.

#include <optional>
#include <string>
#include <string_view>

namespace ludrel {

namespace CursorEvents {

struct Unwrapped {
    std::string text;
    std::optional<double> at;
    bool operator==(const Unwrapped&) const = default;
};

// The prompt inside "<user_query>" (else the whole text without its timestamp tags), trimmed, and
// the time of the "<timestamp>" tag when it reads.
Unwrapped unwrapPrompt(std::string_view text);

// Reads "Monday, Jan 6, 2025, 3:04 PM (UTC+1)" (weekday, month, day, year, 12-hour time, then the
// zone's offset from UTC as "+h", "-h:mm" or nothing) as an instant. Absent without " (UTC" or when
// the date does not read.
std::optional<double> parseTimestampTag(std::string_view text);

}  // namespace CursorEvents

}  // namespace ludrel

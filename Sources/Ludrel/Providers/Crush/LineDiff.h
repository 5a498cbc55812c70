#pragma once
// The changed regions between two versions of a text, line by line, for stores that keep whole file
// versions rather than the edits (Crush's "files" table).
//
// Lines are split at line feeds only; a carriage return stays at the end of its line, so CRLF texts
// diff line by line like LF texts and joining a side's lines with "\n" gives its bytes back. The
// common leading and trailing lines are dropped first; the middle parts are compared by a longest
// common subsequence when their line counts multiply to at most `cellCap`, else they form one hunk.
// Hunks carry no context lines.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ludrel::LineDiff {

// The largest comparison table filled (cells of 32 bits: 1 MB).
inline constexpr int64_t cellCap = 250000;

// (removed lines, added lines), each joined with "\n", in text order. Identical texts give none.
std::vector<std::pair<std::string, std::string>> hunks(std::string_view before, std::string_view after);

}  // namespace ludrel::LineDiff

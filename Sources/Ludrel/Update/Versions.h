#pragma once
// The dotted-version rule of the updater and of What's New. Pure; any thread.
//
// A version splits at "." (empty pieces dropped); each piece is the whole number of the ASCII
// digits it begins with, so a piece stops at its first non-digit: "2.0-beta3" reads 2, 0 and a
// pre-release never reads newer than its release. A piece that begins with no digit, or whose
// number does not fit in 64 signed bits, counts as 0. Missing trailing parts count as 0, so 1.2 and
// 1.2.0 are the same version and "" is the same as "0". Builds play no part.

#include <cstdint>
#include <string_view>
#include <vector>

namespace ludrel::Versions {

std::vector<int64_t> parts(std::string_view version);
// -1 when `a` is the older version, 1 when the newer, 0 when neither.
int compare(std::string_view a, std::string_view b);

}  // namespace ludrel::Versions

#pragma once
// The two limits the menu-bar item shows side by side.

#include <string>
#include <vector>

namespace corvane::MenuBarPair {

// The stored pair's ids that are still available, else the fallback's; at most two, each once.
std::vector<std::string> resolved(const std::vector<std::string>& stored, const std::vector<std::string>& available,
                                  const std::vector<std::string>& fallback);

}  // namespace corvane::MenuBarPair

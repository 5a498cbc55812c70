#pragma once
// The two limits the menu-bar item shows side by side.

#include <string>
#include <vector>

namespace corvane::MenuBarPair {

// The stored pair's ids that are still available, else the fallback's; at most two, each once.
std::vector<std::string> resolved(const std::vector<std::string>& stored, const std::vector<std::string>& available,
                                  const std::vector<std::string>& fallback);

// The pair after a click on `id`'s pin: an id not in it is appended (the oldest dropped beyond two);
// an id in it is taken out, unless it is the only one, which stays.
std::vector<std::string> toggled(const std::string& id, const std::vector<std::string>& pair);

}  // namespace corvane::MenuBarPair

#pragma once
// The sessions the application started itself (its summary requests), which no screen lists.

#include <string>
#include <string_view>
#include <vector>

#include "Corvane/Store/CoreModel.h"
#include "Ludrel/Summary/SummaryPrompts.h"

namespace corvane::CorvaneOwn {

inline constexpr std::string_view marker = ludrel::SummaryPrompts::requestMarker;
inline constexpr std::string_view formerMarker = "[Corvane summary request]";
// The support folder, then the former one.
std::vector<std::string> folders();
bool isOwn(const ludrel::SessionSummary& session, const std::vector<std::string>& supportDirectories);

}  // namespace corvane::CorvaneOwn

#pragma once
// The text of an amount of an agent's own credits (Kiro, Warp), as their apps show it.

#include <string>
#include <string_view>

namespace ludrel {

// "12 credits" for a whole amount, else two decimals: "3.50 credits". The unit is written as given
// (no singular form).
std::string formatCredits(double amount, std::string_view unit = "credits");

}  // namespace ludrel

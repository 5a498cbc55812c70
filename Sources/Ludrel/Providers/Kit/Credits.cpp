#include "Ludrel/Providers/Kit/Credits.h"

#include <cmath>

#include <fmt/format.h>

namespace ludrel {

std::string formatCredits(double amount, std::string_view unit) {
    const std::string number = std::isfinite(amount) && amount == std::floor(amount) && std::fabs(amount) < 1e15
                                   ? fmt::format("{:.0f}", amount)
                                   : fmt::format("{:.2f}", amount);
    return number + " " + std::string(unit);
}

}  // namespace ludrel

/*
 * Works out which limit ids the menu bar shows, with functions that take lists and return a new
 * one, leaving storage to the caller. Position carries meaning: the front id is the first limit
 * shown and, when a pin is toggled, the oldest one.
 */
#include "Corvane/Store/MenuBarPair.h"

#include <algorithm>

namespace corvane {

std::vector<std::string> MenuBarPair::resolved(const std::vector<std::string>& stored,
                                               const std::vector<std::string>& available,
                                               const std::vector<std::string>& fallback) {
    // Keeps the order of `from`, so the earlier of two repeated ids decides the place.
    auto pick = [&](const std::vector<std::string>& from) {
        std::vector<std::string> out;
        for (const auto& id : from) {
            if (std::find(available.begin(), available.end(), id) == available.end()) continue;
            if (std::find(out.begin(), out.end(), id) != out.end()) continue;
            out.push_back(id);
        }
        return out;
    };
    auto out = pick(stored);
    // The fallback steps in only when no stored id survives; it does not top up a single one.
    // Stored {a, b} with only b available gives {b}, whatever the fallback holds.
    if (out.empty()) out = pick(fallback);
    if (out.size() > 2) out.resize(2);
    return out;
}

std::vector<std::string> MenuBarPair::toggled(const std::string& id, const std::vector<std::string>& pair) {
    std::vector<std::string> out = pair;
    auto it = std::find(out.begin(), out.end(), id);
    if (it != out.end()) {
        // The menu bar always shows at least one limit.
        if (out.size() > 1) out.erase(it);
        return out;
    }
    // With {a, b}, toggling c makes {a, b, c}, and the trim from the front leaves {b, c}.
    out.push_back(id);
    while (out.size() > 2) out.erase(out.begin());
    return out;
}

std::vector<std::string> MenuBarPair::everyAccount(const std::vector<AccountState>& accounts) {
    std::vector<std::string> out;
    // Being live is not enough here: without one reading the result is empty, even if some
    // accounts are live.
    if (std::none_of(accounts.begin(), accounts.end(), [](const AccountState& a) { return a.read; })) return out;
    for (const auto& a : accounts)
        if (a.read || a.live) out.push_back(a.id);
    return out;
}

std::vector<std::string> MenuBarPair::pickedFirst(const std::string& id, const std::vector<std::string>& pair) {
    std::vector<std::string> out{id};
    // Starts at 1 because `id` takes over the first place. From {a, b}, picking c gives {c, b},
    // while picking b gives {b} alone, not a swap.
    for (size_t i = 1; i < pair.size() && out.size() < 2; ++i)
        if (pair[i] != id) out.push_back(pair[i]);
    return out;
}

std::vector<std::string> MenuBarPair::pickedSecond(const std::string& id, const std::vector<std::string>& pair) {
    std::vector<std::string> out;
    if (!pair.empty()) out.push_back(pair.front());
    if (!id.empty() && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    return out;
}

}  // namespace corvane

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

// One account of the "Every account's limit" mode: whether it has a reading and whether its limits
// are read live from the vendor.
struct AccountState {
    std::string id;
    bool read = false;
    bool live = false;
};
// The accounts that show a figure: none while no account has a reading (a row of dashes says
// nothing); otherwise those with a reading or a live read, in order.
std::vector<std::string> everyAccount(const std::vector<AccountState>& accounts);

// The pair after `id` is chosen as the first limit of the shown `pair`: `id`, then the shown ones after
// the first that are not `id`; at most two.
std::vector<std::string> pickedFirst(const std::string& id, const std::vector<std::string>& pair);
// The pair after `id` is chosen as the second limit (empty: "None"): the shown first, then `id` unless
// it is empty or already there.
std::vector<std::string> pickedSecond(const std::string& id, const std::vector<std::string>& pair);

}  // namespace corvane::MenuBarPair

/*
 * Flattens a scan's per-source results, removes repeated error sentences and works out the key
 * order of sources without moving the sources themselves.
 */
#include "Ludrel/Model/ScanOutput.h"

#include <algorithm>

namespace ludrel {

std::vector<SessionSummary> ScanOutput::summaries() const {
    std::vector<SessionSummary> out;
    size_t n = 0;
    for (const auto& s : sources) n += s.summaries.size();
    out.reserve(n);
    for (const auto& s : sources) out.insert(out.end(), s.summaries.begin(), s.summaries.end());
    return out;
}

void ScanOutput::sayOnce(std::optional<std::string> sentence) {
    // Appended first and sifted with the rest: a sentence said before is dropped as the later
    // copy.
    if (sentence) errors.push_back(std::move(*sentence));
    std::vector<std::string> said;
    said.reserve(errors.size());
    for (std::string& line : errors)
        if (std::find(said.begin(), said.end(), line) == said.end()) said.push_back(std::move(line));
    errors = std::move(said);
}

std::vector<std::size_t> inKeyOrder(const std::vector<CachedSource>& sources) {
    std::vector<std::size_t> order(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) order[i] = i;
    const auto byKey = [&](std::size_t a, std::size_t b) { return sources[a].key < sources[b].key; };
    // Everything before `tail` is already sorted, which `upper_bound` relies on. Keys a c e b d
    // leave two positions over: b goes in after a, then d after c. With more than 8 left over, the
    // whole list is sorted instead.
    const auto tail = std::is_sorted_until(order.begin(), order.end(), byKey);
    if (order.end() - tail > 8) {
        std::stable_sort(order.begin(), order.end(), byKey);
    } else {
        // After every equal key before it, so equal keys keep their order.
        for (auto it = tail; it != order.end(); ++it) std::rotate(std::upper_bound(order.begin(), it, *it, byKey), it, it + 1);
    }
    return order;
}

}  // namespace ludrel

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
    if (sentence) errors.push_back(std::move(*sentence));
    std::vector<std::string> said;
    said.reserve(errors.size());
    for (std::string& line : errors)
        if (std::find(said.begin(), said.end(), line) == said.end()) said.push_back(std::move(line));
    errors = std::move(said);
}

}  // namespace ludrel

#include "Ludrel/Model/ScanOutput.h"

namespace ludrel {

std::vector<SessionSummary> ScanOutput::summaries() const {
    std::vector<SessionSummary> out;
    size_t n = 0;
    for (const auto& s : sources) n += s.summaries.size();
    out.reserve(n);
    for (const auto& s : sources) out.insert(out.end(), s.summaries.begin(), s.summaries.end());
    return out;
}

}  // namespace ludrel

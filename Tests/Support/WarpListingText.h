#pragma once
// A Warp listing as text, for the test and the fuzz target that hold the listing taken leaf by leaf to
// the one that reads both tables whole: its stamps, and the tallies with their spans of rowids joined
// where they touch (a tally made leaf by leaf has a span for each leaf a stretch of queries crosses).

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/Warp/WarpStore.h"

namespace ludrel::testing {

inline std::string warpListingText(const std::vector<SQLiteSessionScan::Listed>& listed, const WarpStore::QueryRows& rows) {
    std::string out;
    for (const auto& l : listed) out += l.id + "=" + l.fingerprint + "\n";
    std::map<std::string, std::string> tallies;
    for (const auto& [id, t] : rows) {
        std::string text = std::to_string(t.count) + "|" + std::to_string(t.completed) + "|" + std::to_string(t.latestClass) + "|" + t.latest;
        std::vector<std::pair<int64_t, int64_t>> runs;
        for (const auto& run : t.runs) {
            if (!runs.empty() && run.first == runs.back().second + 1) runs.back().second = run.second;
            else runs.push_back(run);
        }
        for (const auto& [first, last] : runs) text += " " + std::to_string(first) + "-" + std::to_string(last);
        tallies[id] = text;
    }
    for (const auto& [id, t] : tallies) out += id + ":" + t + "\n";
    return out;
}

}  // namespace ludrel::testing

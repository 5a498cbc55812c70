/*
 * Collects work counts and notes in one process-wide store. Run counts accumulate, while beginPass
 * empties the pass counts and notes, so those must be read before the next pass starts.
 */
#include "Corvane/Theme/HangDetector.h"

#include "Corvane/Theme/PerfFlags.h"

namespace corvane {

namespace {
struct Counts {
    std::map<std::string, int, std::less<>> run, pass;
    std::vector<QString> notes;
};
Counts& counts() {
    static Counts c;
    return c;
}
}  // namespace

void HangDetector::count(std::string_view name) {
    if (!enabled_) return;
    Counts& c = counts();
    std::string key = DebugSnapshots::stepName();
    key += " \u00b7 ";
    key += name;
    ++c.run[key];
    // The transparent comparator accepts the string_view directly; a std::string is built only for
    // a name new to this pass.
    if (auto it = c.pass.find(name); it != c.pass.end())
        ++it->second;
    else
        c.pass.emplace(std::string(name), 1);
}

std::vector<QString>& HangDetector::passNotes() { return counts().notes; }

void HangDetector::beginPass() {
    counts().notes.clear();
    counts().pass.clear();
}

const std::map<std::string, int, std::less<>>& HangDetector::counters() { return counts().run; }
const std::map<std::string, int, std::less<>>& HangDetector::passCounts() { return counts().pass; }

}  // namespace corvane

#pragma once
// The runs of an Aider chat log as the scan reads them: the same runs forEachRun gives, each held as
// one buffer of its lines rather than a string a line. A scan of a 100 MB log made a few million
// small strings only to read them once; here a run's lines are views of one buffer that the next run
// reuses, and the lines of one reply that follow each other in the file are read as one view of it.
//
// Held to forEachRun line for line, header for header and count for count by a table of cases and a
// fuzz target: a run given here turned into a Run equals the Run forEachRun gives.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Providers/Aider/AiderFormat.h"

namespace ludrel::AiderFormat {

class RunText {
public:
    int64_t offset = 0;
    std::string header;
    std::optional<double> start;

    // The run's lines, each a view of the buffer followed there by a line feed: a line's view ends
    // one byte before the next line's begins. Valid until the reader moves to the next run.
    const std::vector<std::string_view>& lines() const { return lines_; }
    // The same run with a string a line.
    Run run() const;

    // Calls `body` once per complete run from byte `from` on, as forEachRun does, with the start of
    // the run that follows it (absent for the last run, and for a next run whose header does not
    // read as a time). Returns, throws and counts what it passed over as forEachRun.
    static int64_t forEach(const std::string& path, int64_t from,
                           const std::function<void(const RunText&, bool last, std::optional<double> nextStart)>& body,
                           Skipped* skipped = nullptr);

private:
    std::string text_;
    std::vector<std::size_t> ends_;
    std::vector<std::string_view> lines_;
    int64_t held_ = 0;
    bool cut_ = false;

    void begin(int64_t offset, std::string header);
    bool keep(std::string_view line);
    void seal();
};

}  // namespace ludrel::AiderFormat

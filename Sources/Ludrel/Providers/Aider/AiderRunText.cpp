/*
 * Splits a chat log into runs, each gathered in one text buffer that is emptied and reused for the
 * next. A header line first seals and hands over the run before it, then begins a new one; the end
 * of the log hands over the last, flagged as such. Lines before the first header are passed over.
 */
#include "Ludrel/Providers/Aider/AiderRunText.h"

namespace ludrel::AiderFormat {

Run RunText::run() const {
    Run out;
    out.offset = offset;
    out.header = header;
    out.start = start;
    out.lines.assign(lines_.begin(), lines_.end());
    return out;
}

void RunText::begin(int64_t at, std::string text) {
    offset = at;
    start = localDate(text);
    header = std::move(text);
    text_.clear();
    ends_.clear();
    lines_.clear();
    held_ = 0;
    cut_ = false;
}

// The same cost and cap keepLine counts, so that the same lines are kept and the same runs cut.
bool RunText::keep(std::string_view line) {
    const int64_t cost = static_cast<int64_t>(line.size() + sizeof(std::string));
    if (held_ + cost > kMaxRunBytes) return false;
    held_ += cost;
    text_.append(line);
    text_.push_back('\n');
    // Positions rather than views, as growing the buffer can move it: the lines "ab" and "c" leave
    // 2 and 4, the places of their line feeds.
    ends_.push_back(text_.size() - 1);
    return true;
}

// The views are made once the buffer has stopped growing.
void RunText::seal() {
    lines_.clear();
    lines_.reserve(ends_.size());
    std::size_t begin = 0;
    for (const std::size_t end : ends_) {
        lines_.emplace_back(text_.data() + begin, end - begin);
        begin = end + 1;
    }
}

int64_t RunText::forEach(const std::string& path, int64_t from,
                         const std::function<void(const RunText&, bool, std::optional<double>)>& body, Skipped* skipped) {
    RunText run;
    bool pending = false;
    const int64_t size = forEachLine(path, from, [&](int64_t offset, std::string_view line) {
        if (line.starts_with(kHeaderPrefix)) {
            std::string header = *headerText(line);
            if (pending) {
                run.seal();
                body(run, false, localDate(header));
            }
            run.begin(offset, std::move(header));
            pending = true;
        } else if (pending && !run.cut_ && !run.keep(line)) {
            // The first line over the cap ends the run's text, even if a later, shorter one would
            // fit, so a run is counted here once at most.
            run.cut_ = true;
            if (skipped) ++skipped->cutRuns;
        }
        return true;
    }, skipped);
    if (pending) {
        run.seal();
        body(run, true, std::nullopt);
    }
    return size;
}

}  // namespace ludrel::AiderFormat

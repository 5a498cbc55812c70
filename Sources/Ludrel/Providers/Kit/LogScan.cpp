/*
 * Supplies the non-template side of the log readers: the steps that follow a scan, and the
 * sentences for its failures and warnings. The parse functions in the header hand a system_error
 * to gone first and word it with failure only when that says no. A finished read goes through
 * skippedLines and skippedCounts, whose sentences joined turns into one warning. finishScan and
 * keepRemoved work on the ScanOutput of the whole scan and change it in place.
 */
#include "Ludrel/Providers/Kit/LogScan.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_set>


#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Model/UserDeletions.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::LogScan {

void finishScan(ScanOutput& out, const AgentRoots& roots, const ProviderContext& ctx) {
    out.parsedCount += AccountRoots::tag(out.sources, roots.roots(ctx), roots.primary(ctx));
}

// An empty cache counts as fully listed and ends here at once; an empty file list beside a cached
// log does not, and goes on to the removed records.
void keepRemoved(ScanOutput& out, const std::map<std::string, CachedSource>& cache, const std::vector<std::string>& files,
                 const std::function<bool(const std::string& key)>& folderAlive) {
    // Nearly always every cached log is still listed: that is told by a walk beside the cache where
    // the logs were listed in its order (else with a hash of the names), and the ordered set the
    // removed records are found through is made only when some log is missing.
    auto allListed = [&] {
        // The walk needs the names in the byte order std::map gives its keys, which is the order
        // is_sorted checks with std::string's own comparison.
        if (std::is_sorted(files.begin(), files.end())) {
            // The cursor is shared by all entries and only moves forward, so the walk is linear.
            // With cached a, c and listed a, b, c, it stops on a, then passes a and b to stop on
            // c.
            auto file = files.begin();
            return std::all_of(cache.begin(), cache.end(), [&](const auto& entry) {
                int c = 1;
                while (file != files.end() && (c = file->compare(entry.first)) < 0) ++file;
                // The loop stops at the end of the list or at the first name not below the key; a
                // name above it (c > 0) proves the key is not listed.
                return file != files.end() && c == 0;
            });
        }
        // The views point into the strings of files, which outlive this set, so no name is copied.
        const std::unordered_set<std::string_view> listed(files.begin(), files.end());
        return std::all_of(cache.begin(), cache.end(), [&](const auto& entry) { return listed.count(entry.first) > 0; });
    };
    if (allListed()) return;
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::set<std::string> scanned(files.begin(), files.end());
    RemovedRecords::keep(
        out, cache, scanned, now, [](const std::string& key) { return FS::exists(key); }, folderAlive,
        [](const std::string& key) { return UserDeletions::shared().contains(key); });
}

}  // namespace ludrel::LogScan

namespace ludrel::LogScan::detail {

bool gone(const std::string&, const std::system_error& e) {
    // A folder, FIFO or device where the log was is something to report, not a session to drop.
    if (e.code().category() != std::generic_category() && e.code().category() != std::system_category()) return false;
    // The number is an errno value only in the two categories let through above. ENOTDIR covers a
    // path whose parent has become a plain file.
    const int code = e.code().value();
    return code == ENOENT || code == ENOTDIR;
}

std::string failure(std::string_view what, const std::string& path, const std::system_error& e) {
    return "Couldn't read " + std::string(what) + " " + PathDisplay::abbreviate(path) + ": " +
           e.code().message() + ".";
}

// The shift by 20 turns the byte limit into whole MiB, rounding down.
std::string longLines(std::string_view what, const std::string& path, int64_t count) {
    return std::to_string(count) + (count == 1 ? " line" : " lines") + " over " +
           std::to_string(JSONL::kMaxLineBytes >> 20) + " MiB skipped in " + std::string(what) + " " +
           PathDisplay::abbreviate(path) + ".";
}

std::optional<std::string> skippedLines(std::string_view what, const std::string& path, const JSONL::ReadResult& read) {
    std::string out;
    if (read.skippedLongLines > 0) out = longLines(what, path, read.skippedLongLines);
    // One read can skip lines for both reasons; the second sentence then follows the first after a
    // space.
    if (read.skippedDenseLines > 0) {
        if (!out.empty()) out += ' ';
        const int64_t n = read.skippedDenseLines;
        out += std::to_string(n) + (n == 1 ? " line" : " lines") + " of more than " + std::to_string(JSONL::kMaxLineValues) +
               " values skipped in " + std::string(what) + " " + PathDisplay::abbreviate(path) + ".";
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> skippedCounts(std::string_view what, const std::string& path, int64_t records) {
    if (records <= 0) return std::nullopt;
    return std::to_string(records) + (records == 1 ? " usage record" : " usage records") +
           " without a whole token count skipped in " + std::string(what) + " " + PathDisplay::abbreviate(path) + ".";
}

std::optional<std::string> joined(std::optional<std::string> first, std::optional<std::string> sentence) {
    // With no first part the sentence is returned as it is, so two empty inputs stay empty and no
    // blank warning arises.
    if (!first) return sentence;
    if (sentence) *first += " " + *sentence;
    return first;
}

}  // namespace ludrel::LogScan::detail

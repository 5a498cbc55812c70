#include "Ludrel/Util/RecentWrites.h"

#include "Ludrel/Util/FS.h"

#include <atomic>
#include <ctime>
#include <string>

namespace ludrel {

namespace {

// Twice the tick of the clock file times are taken from; 10 ms where the system does not say.
int64_t defaultWindow() {
    struct timespec tick {};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0 || FS::nanosOf(tick) <= 0) return 10'000'000;
    return 2 * FS::nanosOf(tick);
}

// Negative: the default, worked out at first use.
std::atomic<int64_t> window{-1};

}  // namespace

int64_t RecentWrites::defaultWindowNanos() {
    static const int64_t tick = defaultWindow();
    return tick;
}

int64_t RecentWrites::windowNanos() {
    const int64_t set = window.load(std::memory_order_relaxed);
    return set >= 0 ? set : defaultWindowNanos();
}

RecentWrites RecentWrites::now() { return RecentWrites(FS::nowNanos() - windowNanos()); }

bool RecentWrites::holdOf(const struct stat& status) const { return holdOfTime(FS::nanosOf(status.st_mtim)); }

bool RecentWrites::holdOf(const FileFingerprint& stamp) const { return holdOfTime(stamp.ctimeNs); }

bool RecentWrites::holdOfTime(int64_t nanos) const {
    // A window of 0 leaves every file settled, even one written after the moment taken.
    const int64_t window = windowNanos();
    if (window <= 0 || nanos < since_) return false;
    // A time beyond the clock (a file copied from a machine whose clock ran ahead, a network
    // server's) is one no write from now on gives again, so the stamp stands: such files are not
    // read at every scan until the clock reaches them.
    return nanos <= FS::nowNanos() + window;
}

std::optional<std::string> RecentWrites::stamp(const std::string& path) const {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return stamp(status);
}

std::string RecentWrites::stamp(const struct stat& status) const {
    std::string text = FileFingerprint::of(status).text();
    if (holdOf(status)) text += uniqueMark();
    return text;
}

std::string RecentWrites::shortStamp(const struct stat& status) const {
    std::string text = FileFingerprint::of(status).shortText();
    if (holdOf(status)) text += uniqueMark();
    return text;
}

std::string RecentWrites::uniqueMark() {
    // The process's start and a count of the marks it gave.
    static const int64_t started = FS::nowNanos();
    static std::atomic<uint64_t> count{0};
    return '~' + std::to_string(started) + '.' + std::to_string(count.fetch_add(1, std::memory_order_relaxed));
}

RecentWrites::Window::Window(int64_t nanos) : previous_(window.exchange(nanos < 0 ? 0 : nanos)) {}

RecentWrites::Window::~Window() { window.store(previous_); }

}  // namespace ludrel

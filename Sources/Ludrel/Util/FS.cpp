#include "Ludrel/Util/FS.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "Ludrel/Util/Trash.h"

namespace ludrel {

namespace {
int64_t millisOf(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
int64_t nanosOf(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
}  // namespace

std::optional<FileFingerprint> FileFingerprint::of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileFingerprint{static_cast<int64_t>(st.st_size), millisOf(st.st_mtim), static_cast<uint64_t>(st.st_ino)};
}

std::string FileFingerprint::text() const { return fmt::format("{}|{}|{}", size, mtimeMs, inode); }

namespace FS {

namespace {

struct CachedListing {
    int64_t stamp = 0;
    uint64_t ino = 0;
    uint64_t dev = 0;
    std::vector<Entry> entries;
};

// Process-wide; the lock is never held during a file-system call.
struct DirCache {
    std::mutex lock;
    std::unordered_map<std::string, CachedListing> map;
    static constexpr size_t kMaxFolders = 20000;
};

DirCache& dirCache() {
    static DirCache* cache = new DirCache();  // lives until the process ends, never destroyed under a reader
    return *cache;
}

std::vector<Entry> listFolder(const std::string& folder) {
    std::vector<Entry> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out;
    const int dfd = ::dirfd(dir);
    while (struct dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            // Some file systems leave the type out; a link still does not count as a folder.
            struct stat st;
            isDir = ::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back(Entry{name, isDir});
    }
    ::closedir(dir);
    return out;
}

// File times come from a coarse clock, so two changes within one tick leave a folder's
// modification time equal. A listing taken less than this long after the folder last changed may
// miss an item added in the same tick; it is used but not kept.
constexpr int64_t kSettleNanos = 1'000'000'000;

int64_t nowNanos() {
    struct timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    return nanosOf(t);
}

}  // namespace

std::vector<Entry> entries(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    const int64_t stamp = nanosOf(st.st_mtim);
    const uint64_t ino = static_cast<uint64_t>(st.st_ino);
    const uint64_t dev = static_cast<uint64_t>(st.st_dev);
    DirCache& cache = dirCache();
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        auto it = cache.map.find(folder);
        if (it != cache.map.end() && it->second.stamp == stamp && it->second.ino == ino && it->second.dev == dev)
            return it->second.entries;
    }
    std::vector<Entry> listed = listFolder(folder);
    if (nowNanos() - stamp >= kSettleNanos) {
        std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.map.size() > DirCache::kMaxFolders) cache.map.clear();
        cache.map[folder] = CachedListing{stamp, ino, dev, listed};
    }
    return listed;
}

std::vector<std::string> children(const std::string& folder) {
    std::vector<std::string> out;
    for (auto& e : entries(folder)) out.push_back(std::move(e.name));
    return out;
}

namespace {
void walk(const std::string& folder, int depth, int maxDepth, bool includeHidden,
          const std::function<bool(const std::string&)>& filter, std::vector<std::string>& out) {
    if (depth > maxDepth) return;
    for (const Entry& e : entries(folder)) {
        if (!includeHidden && !e.name.empty() && e.name[0] == '.') continue;
        std::string path = folder + "/" + e.name;
        if (e.isDir) walk(path, depth + 1, maxDepth, includeHidden, filter, out);
        else if (filter(path)) out.push_back(std::move(path));
    }
}
}  // namespace

std::vector<std::string> find(const std::string& root, int maxDepth, bool includeHidden,
                              const std::function<bool(const std::string& path)>& filter) {
    std::vector<std::string> out;
    walk(root, 0, maxDepth, includeHidden, filter, out);
    return out;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<double> mtime(const std::string& path) {
    if (auto f = FileFingerprint::of(path)) return f->mtime();
    return std::nullopt;
}

std::optional<JSONValue> readJSON(const std::string& path) {
    // Without blocking: a FIFO put where a JSON file was expected must not hang the scan.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > readJSONCap) {
        ::close(fd);
        return std::nullopt;
    }
    if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size) + JSONText::kPadding);
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
        if (static_cast<int64_t>(bytes.size()) > readJSONCap) ok = false;
        if (!ok) break;
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    const size_t size = bytes.size();
    bytes.append(JSONText::kPadding, '\0');
    return JSONText::parsePadded(std::string_view(bytes.data(), size));
}

void appendLinePreservingTimes(const std::string& path, std::string_view line) {
    struct stat before;
    if (::stat(path.c_str(), &before) != 0) throw std::system_error(errno, std::generic_category());
    // O_APPEND: the agent may be appending to the same log; every write of ours lands at the end as
    // it is then, never over bytes the agent wrote after we looked.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st;
    if (::fstat(fd, &st) != 0) throw std::system_error(errno, std::generic_category());
    std::string record;
    record.reserve(line.size() + 2);
    if (st.st_size > 0) {
        char last = 0;
        ssize_t n;
        do {
            n = ::pread(fd, &last, 1, st.st_size - 1);
        } while (n < 0 && errno == EINTR);
        if (n != 1 || last != '\n') record += '\n';
    }
    record.append(line);
    record += '\n';

    // One write, so a concurrent writer's line can never land inside ours.
    size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::system_error(errno, std::generic_category());
        if (n == 0) throw std::system_error(EIO, std::generic_category());
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) throw std::system_error(errno, std::generic_category());

    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = st.st_mtim;
    (void)::futimens(fd, times);
}

std::string trash(const std::string& path) { return Trash::moveToTrash(path, Trash::homeTrash()); }

}  // namespace FS
}  // namespace ludrel

size_t std::hash<ludrel::FileFingerprint>::operator()(const ludrel::FileFingerprint& f) const noexcept {
    size_t h = std::hash<int64_t>()(f.size);
    h ^= std::hash<int64_t>()(f.mtimeMs) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= std::hash<uint64_t>()(f.inode) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

size_t std::hash<ludrel::FS::Entry>::operator()(const ludrel::FS::Entry& e) const noexcept {
    return std::hash<std::string>()(e.name) ^ (e.isDir ? 0x9e3779b97f4a7c15ull : 0);
}

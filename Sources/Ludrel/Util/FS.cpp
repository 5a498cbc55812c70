#include "Ludrel/Util/FS.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "Ludrel/Util/Trash.h"

namespace ludrel {

namespace {
int64_t millisOf(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
}  // namespace

std::optional<FileFingerprint> FileFingerprint::of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return of(st);
}

FileFingerprint FileFingerprint::of(const struct stat& st) {
    return FileFingerprint{static_cast<int64_t>(st.st_size), millisOf(st.st_mtim), static_cast<uint64_t>(st.st_ino),
                           FS::nanosOf(st.st_ctim)};
}

char* FileFingerprint::shortText(char* at, char second, char third) const {
    char* const end = at + kShortTextRoom;
    at = std::to_chars(at, end, size).ptr;
    *at++ = second;
    at = std::to_chars(at, end, mtimeMs).ptr;
    *at++ = third;
    return std::to_chars(at, end, inode).ptr;
}

std::string FileFingerprint::shortText() const {
    std::array<char, kShortTextRoom> buffer;
    return std::string(buffer.data(), shortText(buffer.data()));
}

std::string_view FileFingerprint::text(TextBuffer& buffer) const {
    char* at = shortText(buffer.data());
    *at++ = '|';
    at = std::to_chars(at, buffer.data() + buffer.size(), ctimeNs).ptr;
    return std::string_view(buffer.data(), static_cast<std::size_t>(at - buffer.data()));
}

std::string FileFingerprint::text() const {
    TextBuffer buffer;
    return std::string(text(buffer));
}

namespace FS {

namespace {

enum class FileError { notARegularFile = 1000, tooLarge, notJSON };

class FileCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "ludrel.file"; }
    std::string message(int value) const override {
        switch (static_cast<FileError>(value)) {
            case FileError::notARegularFile:
                return "not a regular file";
            case FileError::tooLarge:
                return "larger than " + std::to_string(kMaxWholeFileBytes >> 20) + " MiB";
            case FileError::notJSON:
                return "not valid JSON";
        }
        return "unknown error";
    }
};

std::error_code systemError(int err) { return std::error_code(err, std::generic_category()); }

}  // namespace

const std::error_category& fileCategory() {
    static const FileCategory category;
    return category;
}
std::error_code notARegularFile() { return std::error_code(static_cast<int>(FileError::notARegularFile), fileCategory()); }
std::error_code fileTooLarge() { return std::error_code(static_cast<int>(FileError::tooLarge), fileCategory()); }
std::error_code notValidJSON() { return std::error_code(static_cast<int>(FileError::notJSON), fileCategory()); }

InputFile::InputFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO without a writer, or a device, returns at once; O_NOCTTY: a terminal
    // named like a log does not become ours.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        error_ = systemError(errno);
        return;
    }
    if (::fstat(fd_, &status_) != 0) error_ = systemError(errno);
    else if (!S_ISREG(status_.st_mode)) error_ = notARegularFile();
    if (error_) {
        ::close(fd_);
        fd_ = -1;
    }
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_), error_(other.error_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        status_ = other.status_;
        error_ = other.error_;
    }
    return *this;
}

std::error_code readWhole(const std::string& path, std::string& out, int64_t limit, std::size_t spare) {
    out.clear();
    InputFile file(path);
    if (!file.isOpen()) return file.error();
    if (file.size() > limit) return fileTooLarge();
    const std::size_t expected = static_cast<std::size_t>(std::max<int64_t>(file.size(), 0));
    // Room for the whole file and one byte more, which tells that the end was reached. A large
    // buffer is fresh memory: its pages are made present in one call rather than one fault each,
    // which is costly under virtualisation (kernels without MADV_POPULATE_WRITE just fault).
    out.reserve(expected + 1 + spare);
#ifdef MADV_POPULATE_WRITE
    if (expected >= (1 << 20)) {
        const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(out.data()) + page - 1) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(out.data()) + out.capacity()) & ~(page - 1);
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
#endif
    out.resize(expected + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            // The file grew since fstat: it may grow on, but never past the cap.
            if (static_cast<int64_t>(used) > limit) {
                out.clear();
                return fileTooLarge();
            }
            out.resize(std::min<std::size_t>(out.size() * 2, static_cast<std::size_t>(limit) + 1));
        }
        const ssize_t n = ::read(file.fd(), out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            out.clear();
            return systemError(err);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (static_cast<int64_t>(used) > limit) {
        out.clear();
        return fileTooLarge();
    }
    out.resize(used);
    return {};
}

std::string couldNotRead(const std::string& path, std::error_code error) {
    return "Could not read " + displayPath(path) + ": " + error.message() + ".";
}

std::string displayPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    std::size_t i = 0;
    while (i < path.size()) {
        const auto b = static_cast<uint8_t>(path[i]);
        auto cont = [&](std::size_t k) { return i + k < path.size() && (static_cast<uint8_t>(path[i + k]) & 0xC0) == 0x80; };
        std::size_t len = 0;
        if (b < 0x80) len = 1;
        else if (b >= 0xC2 && b < 0xE0 && cont(1)) len = 2;
        else if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
            const auto b1 = static_cast<uint8_t>(path[i + 1]);
            if (!(b == 0xE0 && b1 < 0xA0) && !(b == 0xED && b1 >= 0xA0)) len = 3;  // overlong, surrogate
        } else if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
            const auto b1 = static_cast<uint8_t>(path[i + 1]);
            if (!(b == 0xF0 && b1 < 0x90) && !(b == 0xF4 && b1 >= 0x90)) len = 4;  // overlong, past U+10FFFF
        }
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(path.substr(i, len));
            i += len;
        }
    }
    return out;
}

namespace {

struct CachedListing {
    int64_t stamp = 0;
    uint64_t ino = 0;
    uint64_t dev = 0;
    Listing entries;
};

// Process-wide, in shards by the folder's name, each under a lock of its own: a scan examines
// thousands of small folders on every core at once, and one lock for all made each wait for the
// others (a waiter sleeps, and on a busy machine is slow to wake). No lock is held during a
// file-system call.
struct DirCache {
    struct Shard {
        std::mutex lock;
        std::unordered_map<std::string, CachedListing> map;
    };
    static constexpr size_t kShards = 64;
    static constexpr size_t kMaxFoldersAShard = 20000 / kShards;
    std::array<Shard, kShards> shards;

    Shard& of(const std::string& folder) { return shards[std::hash<std::string>{}(folder) % kShards]; }
};

DirCache& dirCache() {
    static DirCache* cache = new DirCache();  // lives until the process ends, never destroyed under a reader
    return *cache;
}

bool isSpecialType(unsigned char type) { return type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK; }

bool isSpecialMode(mode_t mode) { return !S_ISDIR(mode) && !S_ISREG(mode) && !S_ISLNK(mode); }

// The folder's items; false when it cannot be listed (errno set), or a read of it failed part-way.
bool listFolder(const std::string& folder, std::vector<Entry>& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    const int dfd = ::dirfd(dir);
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        bool isDir = e->d_type == DT_DIR;
        bool isSpecial = isSpecialType(e->d_type);
        bool isLink = e->d_type == DT_LNK;
        if (e->d_type == DT_UNKNOWN) {
            // Some file systems leave the type out; a link still does not count as a folder.
            struct stat st;
            if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                isDir = S_ISDIR(st.st_mode);
                isSpecial = isSpecialMode(st.st_mode);
                isLink = S_ISLNK(st.st_mode);
            }
        }
        out.push_back(Entry{name, isDir, isSpecial, isLink});
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    errno = err;
    return err == 0;
}

const Listing& noItems() {
    static const Listing* none = new Listing(std::make_shared<const std::vector<Entry>>());
    return *none;
}

}  // namespace

int64_t nowNanos() {
    struct timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    return nanosOf(t);
}

Listing listing(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return noItems();
    return listing(folder, st);
}

Listing listing(const std::string& folder, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return noItems();
    const int64_t stamp = nanosOf(st.st_mtim);
    const uint64_t ino = static_cast<uint64_t>(st.st_ino);
    const uint64_t dev = static_cast<uint64_t>(st.st_dev);
    DirCache::Shard& cache = dirCache().of(folder);
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        auto it = cache.map.find(folder);
        if (it != cache.map.end() && it->second.stamp == stamp && it->second.ino == ino && it->second.dev == dev)
            return it->second.entries;
    }
    std::vector<Entry> items;
    if (!listFolder(folder, items)) return noItems();  // not cached: it lists again once it can be read
    Listing listed = std::make_shared<const std::vector<Entry>>(std::move(items));
    if (listingSettled(stamp, nowNanos())) {
        std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.map.size() > DirCache::kMaxFoldersAShard) cache.map.clear();
        cache.map[folder] = CachedListing{stamp, ino, dev, listed};
    }
    return listed;
}

std::vector<Entry> entries(const std::string& folder) { return *listing(folder); }

std::vector<Entry> entries(const std::string& folder, const struct stat& st) { return *listing(folder, st); }

std::error_code listable(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return systemError(errno);
    ::closedir(dir);
    return {};
}

std::vector<std::string> children(const std::string& folder) {
    const Listing items = listing(folder);
    std::vector<std::string> out;
    out.reserve(items->size());
    for (const Entry& e : *items) out.push_back(e.name);
    return out;
}

namespace {
// `deferred`, when given, takes the folders found in those at `depth` in place of walking them:
// each leaves an empty path in `out` where its files belong.
struct Deferred {
    int depth;
    std::vector<std::pair<std::string, int>> folders;  // path, depth
};

void walk(const std::string& folder, int depth, int maxDepth, bool includeHidden,
          const std::function<bool(const std::string&)>& filter, std::vector<std::string>& out, Deferred* deferred = nullptr) {
    if (depth > maxDepth) return;
    const Listing items = listing(folder);
    for (const Entry& e : *items) {
        if (!includeHidden && !e.name.empty() && e.name[0] == '.') continue;
        std::string path = folder + "/" + e.name;
        if (e.isSpecial) {
            // Never opened here; the scan that is given it says it was skipped.
            if (filter(path)) out.push_back(std::move(path));
            continue;
        }
        if (e.isDir) {
            if (deferred && depth == deferred->depth) {
                if (depth + 1 > maxDepth) continue;
                deferred->folders.emplace_back(std::move(path), depth + 1);
                out.emplace_back();
            } else {
                walk(path, depth + 1, maxDepth, includeHidden, filter, out, deferred);
            }
            continue;
        }
        if (!filter(path)) continue;
        out.push_back(std::move(path));
    }
}
}  // namespace

std::vector<std::string> find(const std::string& root, int maxDepth, bool includeHidden,
                              const std::function<bool(const std::string& path)>& filter) {
    std::vector<std::string> out;
    walk(root, 0, maxDepth, includeHidden, filter, out);
    return out;
}

std::vector<std::string> find(const std::string& root, int maxDepth, bool includeHidden,
                              const std::function<bool(const std::string& path)>& filter, int spreadDepth,
                              const SideBySide& spread) {
    std::vector<std::string> top;
    Deferred deferred{spreadDepth - 1, {}};
    walk(root, 0, maxDepth, includeHidden, filter, top, &deferred);
    std::vector<std::vector<std::string>> within(deferred.folders.size());
    spread(within.size(), [&](std::size_t i) {
        const auto& [folder, depth] = deferred.folders[i];
        walk(folder, depth, maxDepth, includeHidden, filter, within[i]);
    });
    // Each deferred folder's files where its empty path stands (a path is never empty otherwise).
    std::vector<std::string> out;
    std::size_t next = 0;
    for (std::string& path : top) {
        if (!path.empty()) {
            out.push_back(std::move(path));
            continue;
        }
        std::vector<std::string>& files = within[next++];
        std::move(files.begin(), files.end(), std::back_inserter(out));
    }
    return out;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool present(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    return !gone(std::error_code(errno, std::generic_category()));
}

bool isDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<double> mtime(const std::string& path) {
    if (auto f = FileFingerprint::of(path)) return f->mtime();
    return std::nullopt;
}

std::optional<double> created(const std::string& path) {
    struct statx stx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0) return std::nullopt;
    auto seconds = [](const struct statx_timestamp& t) { return static_cast<double>(t.tv_sec * 1000 + t.tv_nsec / 1000000) / 1000.0; };
    const double modified = seconds(stx.stx_mtime);
    if (!(stx.stx_mask & STATX_BTIME)) return modified;
    // A file copied with its times kept was "born" after it was last written: the modification
    // time is then the better bound.
    return std::min(seconds(stx.stx_btime), modified);
}

std::optional<std::string_view> readPadded(const std::string& path, std::string& out, int64_t limit) {
    if (readWhole(path, out, limit, JSONText::kPadding)) return std::nullopt;
    const size_t size = out.size();
    out.append(JSONText::kPadding, '\0');
    return std::string_view(out.data(), size);
}

std::optional<JSONValue> readJSON(const std::string& path) {
    std::error_code why;
    return readJSON(path, why);
}

std::optional<JSONValue> readJSON(const std::string& path, std::error_code& why, int64_t limit) {
    std::string bytes;
    why = readWhole(path, bytes, limit, JSONText::kPadding);
    if (why) return std::nullopt;
    const std::size_t size = bytes.size();
    bytes.append(JSONText::kPadding, '\0');
    std::optional<JSONValue> v = JSONText::parsePadded(std::string_view(bytes.data(), size));
    if (!v) why = notValidJSON();
    return v;
}

std::optional<JSONObject> readJSONObject(const std::string& path, int64_t limit) {
    std::string bytes;
    const auto text = readPadded(path, bytes, limit);
    if (!text) return std::nullopt;
    std::optional<JSONValue> v = JSONText::parsePadded(*text);
    if (!v || !v->object()) return std::nullopt;
    return std::move(*v->object());
}

namespace {

[[noreturn]] void failWith(int error) { throw std::system_error(error, std::generic_category()); }

// "<folder>/.<name>.tmp-": where the temporary files of `path` begin.
std::pair<std::string, std::string> temporaryPrefix(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return {folder, "." + name + ".tmp-"};
}

}  // namespace

int writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

std::error_code writeAtomically(const std::string& path, const std::function<int(int fd)>& content,
                                const std::function<void(int fd)>& beforeRename, std::optional<unsigned> mode,
                                Sync sync) {
    const auto [folder, prefix] = temporaryPrefix(path);
    std::string tmp = folder + "/" + prefix + "XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    // A fresh file nobody else holds; the lock tells removeStaleTemporaries it is in use.
    (void)::flock(fd, LOCK_EX);
    int err = content(fd);
    if (!err && mode && ::fchmod(fd, static_cast<mode_t>(*mode & 07777)) != 0) err = errno;
    if (!err && sync != Sync::nothing && ::fsync(fd) != 0) err = errno;
    if (!err && beforeRename) beforeRename(fd);
    // Renamed while still open, so the lock holds until the file has its final name.
    if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err) ::unlink(tmp.c_str());
    ::close(fd);  // after fsync, a failing close loses nothing
    if (err) return {err, std::generic_category()};
    if (sync != Sync::whole) return {};
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::error_code writeAtomically(const std::string& path, std::string_view bytes, std::optional<unsigned> mode, Sync sync) {
    return writeAtomically(path, [bytes](int fd) { return writeAll(fd, bytes); }, {}, mode, sync);
}

void removeStaleTemporaries(const std::string& path) {
    const auto [folder, prefix] = temporaryPrefix(path);
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    while (const struct dirent* e = ::readdir(listing)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        const std::string item = folder + "/" + e->d_name;
        const int fd = ::open(item.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(item.c_str());
        ::close(fd);
    }
    ::closedir(listing);
}

bool appendLine(const std::string& path, std::string_view line, AppendOptions options) {
    // O_APPEND: the agent may be appending to the same file; every write of ours lands at the end
    // as it is then, never over bytes the agent wrote after we looked. O_NONBLOCK: a FIFO named
    // like the file must not hang us; it is refused below.
    const int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC | (options.create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) throw OpenError(errno, std::generic_category());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // The record is made before the file is looked at, so that the look and the write follow each
    // other directly.
    std::string record;
    record.reserve(line.size() + 2);
    record += '\n';
    record.append(line);
    record += '\n';

    struct stat st;
    if (::fstat(fd, &st) != 0) throw OpenError(errno, std::generic_category());
    if (!S_ISREG(st.st_mode)) throw OpenError(notARegularFile());
    bool lineEnded = true;
    if (st.st_size > 0) {
        char last = 0;
        ssize_t n;
        do {
            n = ::pread(fd, &last, 1, st.st_size - 1);
        } while (n < 0 && errno == EINTR);
        lineEnded = n == 1 && last == '\n';
    }
    if (!lineEnded && options.onlyAfterFinishedLine) return false;
    const std::string_view written = lineEnded ? std::string_view(record).substr(1) : std::string_view(record);

    // One write, so a concurrent writer's line can never land inside ours.
    if (const int err = writeAll(fd, written)) failWith(err);
    if (::fsync(fd) != 0) failWith(errno);

    if (options.keepModificationTime) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = st.st_mtim;
        (void)::futimens(fd, times);
    }
    return true;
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
    return std::hash<std::string>()(e.name) ^ (e.isDir ? 0x9e3779b97f4a7c15ull : 0) ^ (e.isSpecial ? 0x85ebca6bull : 0) ^ (e.isLink ? 0xc2b2ae35ull : 0);
}

/*
 * Maps a regular file read-only and hands out its bytes as a string_view. open() checks a path and
 * maps the whole file, while map() works on a descriptor the caller owns and may start at an
 * offset. The mapping begins on a page boundary, so skip_ records how far into it the wanted bytes
 * lie. The device and inode taken at mapping time let sameFile() tell whether a path still leads
 * to the same file.
 */
#include "Ludrel/Util/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace ludrel {

std::optional<MappedFile> MappedFile::open(const std::string& path, int64_t limit) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the S_ISREG test then
    // turns such a file away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
        ::close(fd);
        return std::nullopt;
    }
    MappedFile file;
    // The mapping stays valid after the descriptor is closed.
    const int err = file.map(fd, false);
    ::close(fd);
    if (err) return std::nullopt;
    if (file.base_) ::madvise(file.base_, file.size_, MADV_SEQUENTIAL);
    return file;
}

int64_t MappedFile::sizeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

MappedFile::MappedFile(MappedFile&& o) noexcept
    : base_(std::exchange(o.base_, nullptr)), size_(std::exchange(o.size_, 0)), skip_(std::exchange(o.skip_, 0)),
      device_(o.device_), inode_(o.inode_) {}

MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
    if (this != &o) {
        unmap();
        base_ = std::exchange(o.base_, nullptr);
        size_ = std::exchange(o.size_, 0);
        skip_ = std::exchange(o.skip_, 0);
        device_ = o.device_;
        inode_ = o.inode_;
    }
    return *this;
}

MappedFile::~MappedFile() { unmap(); }

void MappedFile::unmap() {
    if (base_) ::munmap(base_, size_);
    base_ = nullptr;
    size_ = skip_ = 0;
}

// A failed fstat or a file that is not regular leaves the old mapping in place; past those checks
// it is gone, even when mmap then fails.
int MappedFile::map(int fd, bool populate, std::size_t from) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    unmap();
    device_ = st.st_dev;
    inode_ = st.st_ino;
    // mmap refuses a length of 0, so an empty file or an offset at the end counts as success with
    // nothing mapped. The identity is already recorded, so sameFile() still works.
    if (static_cast<std::size_t>(st.st_size) <= from) return 0;
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // mmap needs a page-aligned offset. With 4096-byte pages, `from` 10000 and a file of 12000
    // bytes, at is 8192, size 3808 and skip_ 1808, so bytes() shows the last 2000 bytes.
    const std::size_t at = from / page * page, size = static_cast<std::size_t>(st.st_size) - at;
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, static_cast<off_t>(at));
    if (p == MAP_FAILED) return errno;
    base_ = p;
    size_ = size;
    skip_ = from - at;
    return 0;
}

std::string_view MappedFile::bytes() const {
    if (!base_) return {};
    return std::string_view(static_cast<const char*>(base_), size_).substr(std::min(skip_, size_));
}

bool MappedFile::sameFile(const struct stat& st) const { return st.st_dev == device_ && st.st_ino == inode_; }

void MappedFile::release() const {
    // The mapping is read-only, so dropping its pages loses no data.
    if (base_) ::madvise(base_, size_, MADV_DONTNEED);
}

}  // namespace ludrel

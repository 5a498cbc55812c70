#include "Ludrel/Util/AppendMark.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Ludrel/Util/FS.h"

namespace ludrel {

uint64_t AppendMark::fnv(std::string_view bytes, uint64_t hash) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kPrime;
    }
    return hash;
}

AppendMark AppendMark::Bytes::mark() const {
    const std::string_view all(bytes);
    return AppendMark{fnv(all.substr(0, headSize)), fnv(all.substr(headSize))};
}

namespace {
// Reads exactly `count` bytes at `at`; false on a failure or a short read.
bool readExactly(int fd, char* into, size_t count, off_t at) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, into + done, count - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

std::optional<AppendMark> AppendMark::of(const std::string& path, int64_t offset) {
    if (offset < 0) return std::nullopt;
    FS::InputFile file(path);
    if (!file.isOpen()) return std::nullopt;
    const int fd = file.fd();
    char head[kHeadBytes];
    char tail[kTailBytes];
    const size_t headCount = static_cast<size_t>(std::min(offset, kHeadBytes));
    const int64_t tailStart = offset > kTailBytes ? offset - kTailBytes : 0;
    const size_t tailCount = static_cast<size_t>(offset - tailStart);
    const bool ok = readExactly(fd, head, headCount, 0) && readExactly(fd, tail, tailCount, static_cast<off_t>(tailStart));
    if (!ok) return std::nullopt;
    return AppendMark{fnv(std::string_view(head, headCount)), fnv(std::string_view(tail, tailCount))};
}

bool AppendMark::holds(const std::optional<AppendMark>& saved, const std::string& path, int64_t offset) {
    if (!saved) return false;
    const auto now = of(path, offset);
    return now && *now == *saved;
}

}  // namespace ludrel

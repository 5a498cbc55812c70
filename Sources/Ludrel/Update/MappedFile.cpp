/*
 * Maps a regular file read-only so that its content can be read as one view, and gives the SHA-256
 * of bytes as hex. The object owns its mapping, hands it on when moved and unmaps it at its end,
 * so a view of the bytes is good only until then.
 */
#include "Ludrel/Update/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "Ludrel/Update/UpdateLibraries.h"

namespace ludrel {

std::optional<MappedFile> MappedFile::open(const std::string& path, int64_t limit) {
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, and O_NOFOLLOW refuses a path
    // whose last part is a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Asks the descriptor, not the path, so the checks hold for the very file that gets mapped.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
        ::close(fd);
        return std::nullopt;
    }
    // mmap refuses a length of 0, so an empty file becomes an object with no mapping and an empty
    // view.
    if (st.st_size == 0) {
        ::close(fd);
        return MappedFile(nullptr, 0);
    }
    void* data = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    // The mapping stays after its descriptor is closed.
    if (data == MAP_FAILED) return std::nullopt;
    ::madvise(data, size_t(st.st_size), MADV_SEQUENTIAL);
    return MappedFile(data, size_t(st.st_size));
}

// Applies no limit: a regular file gives its size, and -1 means that stat failed or the path is of
// another kind.
int64_t MappedFile::sizeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

// The source is left with null and 0, so its destructor unmaps nothing.
MappedFile::MappedFile(MappedFile&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
    if (this != &o) {
        if (data_) ::munmap(data_, size_);
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(data_, size_);
}

std::string sha256Hex(std::string_view bytes) {
    // Without the library there is no digest, which matches no expected one.
    const UpdateLibraries::Crypto* lib = UpdateLibraries::crypto();
    unsigned char digest[32];
    unsigned int len = 0;
    if (!lib || lib->EVP_Digest(bytes.data(), bytes.size(), digest, &len, lib->EVP_sha256(), nullptr) != 1 || len != 32)
        return {};
    static const char* hex = "0123456789abcdef";
    std::string out(64, '0');
    for (size_t i = 0; i < 32; ++i) {
        // The high half of the byte comes first: 0xAF gives "af".
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    return out;
}

}  // namespace ludrel

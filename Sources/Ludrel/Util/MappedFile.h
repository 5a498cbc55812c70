#pragma once
// A regular file mapped read-only, never copied into memory: the update archive and the files of
// an install folder while they are hashed, and an agent's index file while its records are read
// in place. The files mapped are only ever appended to or replaced by a rename (the index), or not
// changed at all while they are read (an archive), so the bytes a mapping shows stay whole.
// Move-only; unmapped when destroyed. Not thread-safe to change; bytes() may be read from any
// thread once mapped.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace ludrel {

class MappedFile {
public:
    // Nothing for a file that cannot be opened (a link is not followed), is not regular or is
    // larger than `limit` bytes. Mapped for one reading from start to end.
    static std::optional<MappedFile> open(const std::string& path, int64_t limit);
    // The size of a regular file (a file too large for `open`); -1 when it is none.
    static int64_t sizeOf(const std::string& path);

    // Nothing mapped; map() maps a file into it.
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Maps the open file `fd` in place of what was mapped, from offset `from` on (nothing when the
    // file ends there). `populate` makes every page present in one call, for a file about to be
    // read whole: a fault per page is costly under virtualisation. Returns the error number, 0 on
    // success (EINVAL for a file that is not regular).
    int map(int fd, bool populate, std::size_t from = 0);

    std::string_view bytes() const;
    // Whether `st` describes the file mapped.
    bool sameFile(const struct stat& st) const;

    // Lets go of the pages read so far: they stay in the page cache, and a later read brings them
    // back.
    void release() const;

private:
    void unmap();

    void* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t skip_ = 0;  // from the page boundary mapped to the first byte asked for
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace ludrel

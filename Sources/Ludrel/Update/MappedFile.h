#pragma once
// A regular file mapped read-only for hashing and signature checks: the update archive and the
// files of an install folder are never copied into memory. Move-only; unmapped when destroyed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ludrel {

class MappedFile {
public:
    // Nothing for a file that cannot be opened, is not regular or is larger than `limit` bytes.
    static std::optional<MappedFile> open(const std::string& path, int64_t limit);
    // The size of a file that was too large for `open`, when that was the reason; else -1.
    static int64_t sizeOf(const std::string& path);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    MappedFile(void* data, size_t size) : data_(data), size_(size) {}
    void* data_ = nullptr;
    size_t size_ = 0;
};

// SHA-256 in lower-case hex (OpenSSL, which uses the processor's SHA instructions where present).
std::string sha256Hex(std::string_view bytes);

}  // namespace ludrel

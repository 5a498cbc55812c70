#pragma once
// Decompression of zstd frames held in memory (agents that store documents compressed in their
// databases), with a bound on the output so that a small hostile blob cannot claim gigabytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace ludrel::Zstd {

enum class Failure {
    corrupt,   // not a zstd frame, truncated, or damaged
    tooLarge,  // the content would grow past the cap
};

// The decompressed content of one or more consecutive frames, or why there is none. Never reads or
// writes past the cap; a frame that declares its size is refused before anything is decompressed.
std::variant<std::string, Failure> decompress(std::string_view compressed, int64_t cap);

// "the data is corrupt" / "it expands past <cap in MiB> MiB", for a sentence shown to the user.
std::string describe(Failure failure, int64_t cap);

// The failure as an error code of its own category, for readers that stream a file through the
// decompressor and throw std::system_error; its message is describe's without the cap ("the data is
// corrupt", "it expands past the size read").
std::error_code errorOf(Failure failure);

}  // namespace ludrel::Zstd

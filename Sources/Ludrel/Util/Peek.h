#pragma once
// Cheap looks at files and lines that spare a full read or parse: the bytes just before an offset
// (how an appended-to log is recognised), the newest change time of a set of files, the record type
// at the head of a JSON-lines record, a byte prefix.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel::Peek {

// The up to `count` bytes that end at `before`, read with one positioned read. An offset of 0 or
// less gives empty bytes without opening the file; a file that cannot be opened, a short read or an
// offset beyond the end gives absent. A negative count counts as 0.
std::optional<std::string> bytesBefore(int64_t before, int64_t count, const std::string& path);

// The newest modification time (seconds since 1970, millisecond precision) among the paths that
// exist; absent when none does.
std::optional<double> newestMtime(const std::vector<std::string>& paths);

// The value of a leading "type" key of a JSON-lines record, read without parsing: the line must
// begin with {"type":" exactly and the value end with a double quote within 63 bytes. Invalid
// UTF-8 in the value becomes U+FFFD.
std::optional<std::string> recordType(std::string_view line);

// The bytes begin with the prefix (an empty prefix always matches).
bool hasPrefix(std::string_view bytes, std::string_view prefix);

}  // namespace ludrel::Peek

#pragma once
// Reading append-only JSON-lines logs from a byte offset.
//
// A line is the bytes between the start offset or a newline (0x0A) and the next newline; a
// carriage return before the newline stays part of the line. Empty lines are skipped, and so is a
// UTF-8 byte-order mark at the very start of the file (the first line begins after it). A read hands
// each complete line to the handler and reports how far it got (`committedOffset`), so the next read
// resumes just after the last complete line; an unfinished last line is kept aside in `trailing`
// and handed over whole by the next read once the writer has ended it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::JSONL {

struct ReadResult {
    // Just past the last newline consumed; never above fileSize. The next read starts here.
    int64_t committedOffset = 0;
    // The size of the file when the read began; bytes appended later are left for the next read.
    int64_t fileSize = 0;
    // The bytes after the last newline (an unfinished last line); absent when there are none, when
    // the handler stopped the read, or when the unfinished line is longer than kMaxLineBytes.
    std::optional<std::string> trailing;
    // Complete lines longer than kMaxLineBytes that were passed over.
    int64_t skippedLongLines = 0;
    // Complete lines holding more than kMaxLineValues JSON values that were passed over.
    int64_t skippedDenseLines = 0;
    // The file as it was opened: the bytes read are this file's (its inode, its time).
    FileFingerprint opened;
    // The bytes AppendMark::of hashes at committedOffset, as they were read, when the read began at
    // byte 0 and still held them at its end; absent otherwise (AppendMark::of reads them).
    std::optional<AppendMark::Bytes> markBytes;

    // AppendMark::of the file at committedOffset, from markBytes; absent without them.
    std::optional<AppendMark> mark() const {
        if (!markBytes) return std::nullopt;
        return markBytes->mark();
    }
};

// Bytes read per chunk: few enough that a chunk is still in the core's cache when its lines are
// split and parsed right after the read copied it there (4 MiB chunks cost a fifth more CPU time
// on a whole home).
inline constexpr int64_t kChunkBytes = 256 * 1024;
// Lines longer than this are skipped (never handed over) while committedOffset still moves past
// them, so a corrupt or binary file cannot make a read hold gigabytes.
inline constexpr int64_t kMaxLineBytes = 64 * 1024 * 1024;
// Lines holding more JSON values than this are skipped too (while committedOffset moves past them):
// a parser's memory grows with the values of a line, about a gigabyte for 60 MB of one-digit
// fields, and a line of an agent's log holds far fewer.
inline constexpr int64_t kMaxLineValues = int64_t{1} << 21;

// Whether the line holds more than kMaxLineValues values, counted by the commas, colons and
// openings outside strings. Only lines longer than that many bytes are looked at.
bool tooManyValues(std::string_view line);

// Receives one line; answers true to go on, false to stop. The bytes are valid only during the
// call. They are followed by at least JSONText::kPadding readable bytes, so a handler may parse them
// with JSONText::parsePadded and save the copy that JSONL::object makes.
using LineHandler = std::function<bool(std::string_view line)>;

// Opens through FS::InputFile. Throws std::system_error: the open's error when the file cannot be
// opened (the system's errno, or FS::notARegularFile() for a FIFO, socket, device or folder),
// ESPIPE for a negative offset, and the read's errno when a read
// fails part-way (a failed read is never reported as a shorter file). An offset at or beyond the
// file's size returns committedOffset = fileSize without calling the handler.
ReadResult forEachLine(const std::string& path, int64_t from, const LineHandler& handler);

// The same over the lines of a file compressed with zstd (one or more frames), read whole from
// its start: `committedOffset` counts the decompressed bytes, `fileSize` is the compressed file's
// size, and no append mark is taken. A last line without a newline is in `trailing`. Beside
// forEachLine's errors it throws Zstd::errorOf(corrupt) for bytes that are not zstd or end inside
// a frame, and Zstd::errorOf(tooLarge) once the content grows past `maxBytes`.
ReadResult forEachCompressedLine(const std::string& path, int64_t maxBytes, const LineHandler& handler);
// A compressed log ("….zst") is read up to this much content.
inline constexpr int64_t kMaxDecompressedBytes = int64_t{1} << 30;
// Whether the log at `path` is one compressed whole (its name ends ".zst").
bool isCompressed(std::string_view path);
// Every line of the whole file: forEachLine from byte 0, or forEachCompressedLine of a compressed
// log up to kMaxDecompressedBytes.
ReadResult forEachLineOfWhole(const std::string& path, const LineHandler& handler);

// Every JSON object of the whole file (compressed or not), in order, including a last line without a
// newline; lines that are not JSON objects are skipped. Throws what forEachLineOfWhole throws.
void objects(const std::string& path, const std::function<void(JSONObject&&)>& handler);

// The JSON object of one line; absent for zero bytes, invalid JSON or another top-level kind. A
// line whose bytes are not all UTF-8 is read with each bad byte as U+FFFD, so one mangled character
// does not cost its whole record.
std::optional<JSONObject> object(std::string_view line);
// The same for a line followed by JSONText::kPadding readable bytes (as forEachLine hands them).
std::optional<JSONObject> paddedObject(std::string_view line);

// The bytes with every byte that does not belong to a UTF-8 sequence replaced by U+FFFD.
std::string repairUTF8(std::string_view bytes);

// The JSON objects on the lines within the last maxBytes bytes of the file, oldest first. A cut
// first line is kept only when it parses by itself. Missing or unreadable file: empty list.
std::vector<JSONObject> tailObjects(const std::string& path, int64_t maxBytes);

}  // namespace ludrel::JSONL

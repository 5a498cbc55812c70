/*
 * Judges from the first bytes of a file whether it still holds text, and turns a parse into a
 * failure when it does not. keeping() wraps a parser and asks keep() before each call; keep() goes
 * to the file through replaced() only when the cached source has summaries, so other keys cost no
 * extra read. replaced() samples the head, and isText() weighs the bytes that sequenceAt()
 * rejects.
 */
#include "Ludrel/Providers/Kit/ReplacedText.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Util/FS.h"

namespace ludrel::ReplacedText {
namespace {

// The length of the UTF-8 sequence at `i` (2 to 4), 0 when the bytes there are not one, or -1 when
// it is cut short by the end of the bytes.
int sequenceAt(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    // C0 and C1 could only begin overlong forms, so they fall through to 0 like stray continuation
    // bytes.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        // Earlier bytes are checked first: E2 82 at the end gives -1, but E2 41 gives 0.
        if (i + k >= s.size()) return -1;
        const unsigned char c = byte(i + k);
        if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return 0;
    }
    return length;
}

}  // namespace

bool isText(std::string_view bytes) {
    std::size_t bad = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c != 0 && c < 0x80) {
            ++i;
            continue;
        }
        const int length = c == 0 ? 0 : sequenceAt(bytes, i);
        if (length < 0) break;
        if (length == 0) {
            ++bad;
            // Steps over one byte only, so a valid sequence starting right after a bad lead is
            // still recognised.
            ++i;
        } else {
            i += static_cast<std::size_t>(length);
        }
    }
    // Multiplying avoids a rounded division: of 64 bytes, 8 bad ones pass and 9 do not.
    return bad * 8 <= bytes.size();
}

bool replaced(const std::string& path) {
    FS::InputFile file(path);
    if (!file.isOpen() || file.size() == 0) return false;
    std::string head(static_cast<std::size_t>(std::min<int64_t>(file.size(), kSampleBytes)), '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(file.fd(), head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // If the file shrank after its size was taken, the unread rest of the buffer is still NULs,
    // which isText() would count as bad.
    head.resize(got);
    return !head.empty() && !isText(head);
}

std::optional<FileScanner::ParseOutcome> keep(const std::string& path, const CachedSource* previous) {
    if (!previous || previous->summaries.empty() || !replaced(path)) return std::nullopt;
    return FileScanner::ParseOutcome::failed(UnreadableSources::sentence(path, "its bytes are not text"));
}

FileScanner::ParseFn keeping(FileScanner::ParseFn parse) {
    return [parse = std::move(parse)](const std::string& key, const std::string& fingerprint,
                                      const CachedSource* cached) -> FileScanner::ParseOutcome {
        if (auto kept = keep(key, cached)) return std::move(*kept);
        return parse(key, fingerprint, cached);
    };
}

}  // namespace ludrel::ReplacedText

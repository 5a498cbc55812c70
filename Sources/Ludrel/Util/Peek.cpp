/*
 * Answers small questions about files and record lines from a few bytes or a stat, giving absence
 * where there is no answer. The record type is found by a fixed prefix and a bounded search for
 * the closing quote, and only the value found is then checked as UTF-8.
 */
#include "Ludrel/Util/Peek.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Ludrel/Util/FS.h"

namespace ludrel::Peek {

std::optional<std::string> bytesBefore(int64_t before, int64_t count, const std::string& path) {
    if (before <= 0) return std::string();
    FS::InputFile file(path);
    if (!file.isOpen()) return std::nullopt;
    // Clamped so the offset below cannot go negative: before = 10 with count = 64 reads 10 bytes
    // from offset 0.
    const int64_t n = std::min(before, std::max<int64_t>(count, 0));
    std::string out(static_cast<size_t>(n), '\0');
    ssize_t got;
    do {
        got = ::pread(file.fd(), out.data(), out.size(), static_cast<off_t>(before - n));
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(n)) return std::nullopt;  // failed, or the offset lies past the end
    return out;
}

std::optional<double> newestMtime(const std::vector<std::string>& paths) {
    std::optional<int64_t> newest;
    for (const auto& p : paths) {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0) continue;
        // Whole milliseconds are compared as integers; the finer part is cut off, not rounded.
        const int64_t ms = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (!newest || ms > *newest) newest = ms;
    }
    if (!newest) return std::nullopt;
    return static_cast<double>(*newest) / 1000.0;
}

namespace {
// Decodes UTF-8, putting U+FFFD in place of every invalid sequence (one per maximal bad subpart).
std::string repairedUTF8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        size_t need = 0;
        // These bounds hold for the second byte only. The narrower ones refuse overlong forms (E0,
        // F0), surrogates (ED) and values past U+10FFFF (F4). A lead byte that matches no case
        // leaves need at 0 and is invalid by itself.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) need = 1;
        else if (c == 0xE0) { need = 2; lo = 0xA0; }
        else if (c >= 0xE1 && c <= 0xEC) need = 2;
        else if (c == 0xED) { need = 2; hi = 0x9F; }
        else if (c >= 0xEE && c <= 0xEF) need = 2;
        else if (c == 0xF0) { need = 3; lo = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) need = 3;
        else if (c == 0xF4) { need = 3; hi = 0x8F; }
        size_t k = 1;
        if (need) {
            for (; k <= need && i + k < s.size(); ++k) {
                const unsigned char cc = static_cast<unsigned char>(s[i + k]);
                const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
                if (cc < min || cc > max) break;
            }
        }
        if (need && k == need + 1) {
            out.append(s.substr(i, need + 1));
            i += need + 1;
        } else {
            out += "\xEF\xBF\xBD";
            // Skips the bytes that did fit, and the one that broke the sequence is read afresh: E2
            // 82 41 gives one U+FFFD, then "A".
            i += need ? k : 1;
        }
    }
    return out;
}
}  // namespace

std::optional<std::string> recordType(std::string_view line) {
    static constexpr std::string_view prefix = "{\"type\":\"";
    if (line.size() <= 10) return std::nullopt;
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    // The value starts at byte 9, so the closing quote is sought in bytes 9 to 72, which allows a
    // value of 63 bytes at most. A longer one is absent, not cut.
    const size_t limit = std::min<size_t>(line.size(), 73);
    const void* quote = std::memchr(line.data() + 9, '"', limit - 9);
    if (!quote) return std::nullopt;
    const size_t end = static_cast<size_t>(static_cast<const char*>(quote) - line.data());
    return repairedUTF8(line.substr(9, end - 9));
}

bool hasPrefix(std::string_view bytes, std::string_view prefix) {
    // Returns before memcmp, which must not be given the null pointer an empty view may hold.
    if (prefix.empty()) return true;
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace ludrel::Peek

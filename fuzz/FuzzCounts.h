#pragma once
// The counting invariant every reader's fuzz target holds its sessions to: a session counts no more
// tokens than the input wrote down, and no count of it is negative or wrapped. The most the input
// can give (countBound) is the sum of every number written in it that may be a count, each taken
// whole as often as it is written: a reader that counts one record twice, or makes a count up,
// goes past it. Numbers are found in the bytes as written, inside strings too (counts written as
// texts of digits, or inside a JSON text held in a string), with a \u escape of a digit read as the
// digit; a k, M or B after a number multiplies it (Aider writes "1.2k"), and digits joined by commas
// are also taken as one number (Aider writes "1,234"). Only numbers below 9e18 count, as only they
// are counts.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"

namespace fuzzing {

namespace counts {

inline bool digit(char c) { return c >= '0' && c <= '9'; }

// The bytes with each "\u003N" (a digit written as an escape) and "\u002e" as the character itself.
inline std::string unescapedDigits(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 5 < bytes.size() && bytes[i + 1] == 'u' && bytes[i + 2] == '0' && bytes[i + 3] == '0') {
            const char hi = bytes[i + 4], lo = bytes[i + 5];
            if (hi == '3' && digit(lo)) {
                out += lo;
                i += 5;
                continue;
            }
            if (hi == '2' && (lo == 'e' || lo == 'E')) {
                out += '.';
                i += 5;
                continue;
            }
        }
        out += bytes[i];
    }
    return out;
}

// What a k, M or B after a number multiplies it by, with spaces between them allowed (Aider's
// pattern takes "12 k sent"); 1 when none follows.
inline long double unitAfter(const std::string& bytes, size_t end) {
    while (end < bytes.size() && std::string_view(" \t\n\v\f\r").find(bytes[end]) != std::string_view::npos) ++end;
    if (end >= bytes.size()) return 1;
    const char unit = bytes[end];
    if (unit == 'k' || unit == 'K') return 1e3L;
    if (unit == 'm' || unit == 'M') return 1e6L;
    if (unit == 'b' || unit == 'B') return 1e9L;
    return 1;
}

// The sum of the numbers in `bytes` below 9e18, each with a k, M or B after it, a fraction read as
// the next whole number up. A reader that searches its pattern anew after a failed match may start
// a number at the digits of a fraction ("21.1k" in "3.21.1k"), so those are read again from there.
// With `commas`, the runs of digits joined by commas ("1,234", or "3,,2" as a lenient reader takes
// it) read as one number, and only those: the plain reading counts each part, so the bound holds
// for a reader that takes the commas either way.
inline long double numbers(const std::string& bytes, bool commas) {
    long double sum = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        if (!digit(bytes[i])) {
            ++i;
            continue;
        }
        std::string text;
        bool joined = false;
        size_t end = i;
        for (; end < bytes.size() && (digit(bytes[end]) || (commas && bytes[end] == ',')); ++end) {
            if (bytes[end] == ',') joined = true;
            else text += bytes[end];
        }
        size_t next = 0;
        if (end + 1 < bytes.size() && bytes[end] == '.' && digit(bytes[end + 1])) {
            next = end + 1;
            text += '.';
            for (++end; end < bytes.size() && digit(bytes[end]); ++end) text += bytes[end];
        }
        if (!commas && end < bytes.size() && (bytes[end] == 'e' || bytes[end] == 'E')) {
            size_t e = end + 1;
            if (e < bytes.size() && (bytes[e] == '+' || bytes[e] == '-')) ++e;
            if (e < bytes.size() && digit(bytes[e])) {
                while (e < bytes.size() && digit(bytes[e])) ++e;
                text += bytes.substr(end, e - end);
                end = e;
            }
        }
        if (joined || !commas) {
            const long double value = std::strtold(text.c_str(), nullptr) * unitAfter(bytes, end);
            if (std::isfinite(value) && value < 9e18L) sum += std::ceil(value);
        }
        i = next ? next : end;
    }
    return sum;
}

}  // namespace counts

// The sum of the numbers in `bytes` that may be counts, pinned at the largest 64-bit number.
inline int64_t countBound(std::string_view written) {
    const std::string bytes = counts::unescapedDigits(written);
    const long double sum = counts::numbers(bytes, false) + counts::numbers(bytes, true);
    return sum >= 9.2e18L ? INT64_MAX : static_cast<int64_t>(sum);
}

// Two bounds added, pinned at the largest 64-bit number: the bound of a store a target builds is
// the sum of the bounds of the values it writes into it, each as often as it is written.
inline int64_t plus(int64_t a, int64_t b) {
    const __int128 sum = static_cast<__int128>(a) + b;
    return sum < INT64_MAX ? static_cast<int64_t>(sum) : INT64_MAX;
}

// A whole number the target writes into a count column itself, as a bound.
inline int64_t countBound(int64_t written) { return written >= 0 && written < 9'000'000'000'000'000'000 ? written : 0; }

// The most a reader of protobuf can find in `bytes`: a varint may start at any byte (a nested
// message is a run of the same bytes), so the sum of the varint read from each byte on, of those
// below 9e18, plus the numbers written as text in it (a field may hold JSON).
inline int64_t varintBound(std::string_view bytes) {
    int64_t sum = countBound(bytes);
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint64_t value = 0;
        for (size_t j = i, shift = 0; j < bytes.size() && shift < 64; ++j, shift += 7) {
            value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[j]) & 0x7F) << shift;
            if (!(static_cast<unsigned char>(bytes[j]) & 0x80)) break;
        }
        if (value < 9'000'000'000'000'000'000ULL) sum = plus(sum, static_cast<int64_t>(value));
    }
    return sum;
}

// Traps when one of the counts is negative, when the sum of the four that make the total (taken
// without wrapping, and pinned at the largest 64-bit number as sums of counts are) is past `bound`,
// or when the total is not that sum.
inline void checkTokens(const ludrel::TokenUsage& t, int64_t bound) {
    if (t.input < 0 || t.output < 0 || t.cacheRead < 0 || t.cacheWrite < 0 || t.reasoning < 0) __builtin_trap();
    const __int128 sum = static_cast<__int128>(t.input) + t.output + t.cacheRead + t.cacheWrite;
    const int64_t pinned = sum < INT64_MAX ? static_cast<int64_t>(sum) : INT64_MAX;
    if (pinned > bound || t.reasoning > bound || t.total() != pinned) __builtin_trap();
}

// The session's totals and each of its usage buckets held to the input's bound.
inline void checkCounts(const ludrel::SessionSummary& s, int64_t bound) {
    checkTokens(s.tokens, bound);
    ludrel::TokenUsage buckets;
    for (const ludrel::UsageBucket& b : s.usage) {
        checkTokens(b.tokens, bound);
        buckets += b.tokens;
    }
    checkTokens(buckets, bound);
    if (s.requests < 0) __builtin_trap();
}
inline void checkCounts(const std::optional<ludrel::SessionSummary>& s, int64_t bound) {
    if (s) checkCounts(*s, bound);
}

}  // namespace fuzzing

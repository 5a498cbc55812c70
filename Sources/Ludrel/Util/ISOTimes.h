#pragma once
// DateParse::iso for a run of times that mostly fall in the same minute, as the records of a log
// do: a time of the form "YYYY-MM-DDThh:mm:ss[.fff…]Z" whose first 17 bytes match the last minute
// read is computed from that minute's start, with the very arithmetic of the date reader, so the
// result is the same to the bit; anything else goes to DateParse::iso (which also sets the minute).
//
// A plain value; not thread-safe (keep one per thread or per reader, or read through ofRecord).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace ludrel {

class ISOTimes {
public:
    // The time of a log's record through this thread's own reader: what the line readers call for
    // each record, whose times in turn mostly share their minute.
    [[gnu::always_inline]] static std::optional<double> ofRecord(std::string_view text) {
        thread_local ISOTimes times;
        double at;
        if (times.inMinute(text, at)) return at;
        return times.read(text);
    }

    [[gnu::always_inline]] std::optional<double> operator()(std::string_view text) {
        double at;
        if (inMinute(text, at)) return at;
        return read(text);
    }

private:
    // Milliseconds in the minute last read, the form Codex and Claude Code write on every line: a
    // few comparisons in place, with the quotient the general path would compute (from a table: a
    // division costs more than the rest of the reading). False for anything else.
    [[gnu::always_inline]] bool inMinute(std::string_view text, double& at) const {
        if (text.size() != 24 || !known_ || word(text.data()) != word(minute_) || word(text.data() + 8) != word(minute_ + 8) ||
            text[16] != minute_[16] || text[19] != '.' || text[23] != 'Z')
            return false;
        const unsigned s1 = digit(text[17]), s0 = digit(text[18]), m2 = digit(text[20]), m1 = digit(text[21]), m0 = digit(text[22]);
        const unsigned second = s1 * 10 + s0;
        if (s1 >= 10 || s0 >= 10 || m2 >= 10 || m1 >= 10 || m0 >= 10 || second > 60) return false;
        at = static_cast<double>(minuteStart_ + second) + kMillis[m2 * 100 + m1 * 10 + m0];
        return true;
    }
    // n / 1000.0 for every n under 1000, each the quotient the division gives.
    static constexpr std::array<double, 1000> kMillis = [] {
        std::array<double, 1000> out{};
        for (size_t n = 0; n < out.size(); ++n) out[n] = static_cast<double>(n) / 1000.0;
        return out;
    }();

    static uint64_t word(const char* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static unsigned digit(char c) { return static_cast<unsigned char>(c) - unsigned('0'); }
    std::optional<double> read(std::string_view text);

    char minute_[17] = {};
    int64_t minuteStart_ = 0;
    bool known_ = false;
};

}  // namespace ludrel

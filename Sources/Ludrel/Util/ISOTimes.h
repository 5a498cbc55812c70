#pragma once
// DateParse::iso for a run of times that mostly fall in the same minute, as the records of a log
// do: a time of the form "YYYY-MM-DDThh:mm:ss[.fff…]Z" whose first 17 bytes match the last minute
// read is computed from that minute's start, with the very arithmetic of the date reader, so the
// result is the same to the bit; anything else goes to DateParse::iso (which also sets the minute).
//
// A plain value; not thread-safe (keep one per thread or per reader, or read through ofRecord).

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace ludrel {

class ISOTimes {
public:
    // The time of a log's record through this thread's own reader: what the line readers call for
    // each record, whose times in turn mostly share their minute.
    static std::optional<double> ofRecord(std::string_view text) {
        thread_local ISOTimes times;
        return times(text);
    }

    [[gnu::always_inline]] std::optional<double> operator()(std::string_view text) {
        // Milliseconds in the minute last read, the form Codex writes on every line: a few
        // comparisons in place, with the quotient the general path below would compute.
        if (text.size() == 24 && known_ && word(text.data()) == word(minute_) && word(text.data() + 8) == word(minute_ + 8) &&
            text[16] == minute_[16] && text[19] == '.' && text[23] == 'Z') {
            const unsigned s1 = digit(text[17]), s0 = digit(text[18]), m2 = digit(text[20]), m1 = digit(text[21]),
                           m0 = digit(text[22]);
            const unsigned second = s1 * 10 + s0;
            if (s1 < 10 && s0 < 10 && m2 < 10 && m1 < 10 && m0 < 10 && second <= 60)
                return static_cast<double>(minuteStart_ + second) + static_cast<double>(m2 * 100 + m1 * 10 + m0) / 1000.0;
        }
        return read(text);
    }

private:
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

#pragma once
// DateParse::iso for a run of times that mostly fall in the same minute, as the records of a log
// do: a time of the form "YYYY-MM-DDThh:mm:ss[.fff…]Z" whose first 17 bytes match the last minute
// read is computed from that minute's start, with the very arithmetic of the date reader, so the
// result is the same to the bit; anything else goes to DateParse::iso (which also sets the minute).
//
// A plain value; not thread-safe (keep one per thread or per reader, or read through ofRecord).

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace ludrel {

class ISOTimes {
    static_assert(std::endian::native == std::endian::little, "a time's bytes are checked by their order in a little-endian word");

public:
    // The time of a log's record through this thread's own reader: what the line readers call for
    // each record, whose times in turn mostly share their minute.
    [[gnu::always_inline]] static std::optional<double> ofRecord(std::string_view text) {
        ISOTimes& times = ofThread();
        double at;
        if (times.inMinute(text, at)) return at;
        return times.read(text);
    }
    // Whether `text` is a time in the minute ofRecord last read on this thread, taken in place as
    // ofRecord takes it: its time then in `at`, the one ofRecord gives. Such a text is 24 bytes of
    // digits, '-', 'T', ':', '.' and 'Z' (the minute's bytes were read by the date reader, which
    // takes nothing else there, and the rest is checked against its fixed layout), so a line reader
    // that finds a record's time so knows it for a plain string, with no quote, escape or control
    // byte to look for. False leaves `at` unset; ofRecord then reads the text.
    [[gnu::always_inline]] static bool ofRecordInMinute(std::string_view text, double& at) {
        return ofThread().inMinute(text, at);
    }

    [[gnu::always_inline]] std::optional<double> operator()(std::string_view text) {
        double at;
        if (inMinute(text, at)) return at;
        return read(text);
    }

private:
    // This thread's reader of records' times.
    [[gnu::always_inline]] static ISOTimes& ofThread() {
        thread_local ISOTimes times;
        return times;
    }
    // Milliseconds in the minute last read, the form Codex and Claude Code write on every line: the
    // minute's first 16 bytes compared a word each, and the last eight ("m:ss.fffZ" from the minute's
    // last digit on) checked at once against their fixed layout, with the quotient the general path
    // would compute (from a table: a division costs more than the rest of the reading). False for
    // anything else.
    [[gnu::always_inline]] bool inMinute(std::string_view text, double& at) const {
        if (text.size() != 24 || !known_) return false;
        const char* p = text.data();
        // The last eight bytes against the minute's last digit, '0' where a digit goes, '.' and 'Z',
        // flipped by an exclusive or: the fixed bytes must be 0 (adding 0x7F to any other sets its
        // high bit), the digits under 10 (adding 0x76 to any other does). A byte with its high bit
        // set is caught by itself; its carry spoils only the bytes above it, and the word stays
        // refused.
        const uint64_t x = word(p + 16) ^ tail_;
        const uint64_t wrong = ((x + 0x7F7676767F76767FULL) | x) & 0x8080808080808080ULL;
        if ((wrong | (word(p) ^ word(minute_)) | (word(p + 8) ^ word(minute_ + 8))) != 0) return false;
        const unsigned second = digit(x, 1) * 10 + digit(x, 2);
        if (second > 60) return false;
        at = static_cast<double>(minuteStart_ + second) + kMillis[digit(x, 4) * 100 + digit(x, 5) * 10 + digit(x, 6)];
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
    // The digit at byte `i` of a word checked by inMinute (in memory order, on a little-endian
    // machine).
    static unsigned digit(uint64_t x, unsigned i) { return static_cast<unsigned>(x >> (8 * i)) & 0xFF; }
    std::optional<double> read(std::string_view text);

    char minute_[17] = {};
    // The last eight bytes of a time in that minute with '0' for each digit after the minute's own.
    uint64_t tail_ = 0;
    int64_t minuteStart_ = 0;
    bool known_ = false;
};

}  // namespace ludrel

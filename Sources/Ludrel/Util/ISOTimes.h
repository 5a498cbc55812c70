#pragma once
// DateParse::iso for a run of times that mostly fall in the same minute, as the records of a log
// do: a time of the form "YYYY-MM-DDThh:mm:ss[.fff…]Z" whose first 17 bytes match the last minute
// read is computed from that minute's start, with the very arithmetic of the date reader, so the
// result is the same to the bit; anything else goes to DateParse::iso (which also sets the minute).
//
// A plain value; not thread-safe (keep one per thread or per reader).

#include <cstdint>
#include <optional>
#include <string_view>

namespace ludrel {

class ISOTimes {
public:
    std::optional<double> operator()(std::string_view text);

private:
    char minute_[17] = {};
    int64_t minuteStart_ = 0;
    bool known_ = false;
};

}  // namespace ludrel

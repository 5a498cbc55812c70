#pragma once
// A test-only protobuf encoder: builds message bytes field by field, for fixtures of the readers
// whose agents store protobuf (trajectory databases, the Cursor agent's blobs).
//
//   Pb().text(1, "id").msg(2, Pb().varint(1, 7)).bytes()

#include <cstdint>
#include <string>
#include <string_view>

namespace ludrel::testing {

class Pb {
public:
    static std::string varintBytes(uint64_t v) {
        std::string out;
        do {
            uint8_t b = v & 0x7F;
            v >>= 7;
            if (v) b |= 0x80;
            out.push_back(static_cast<char>(b));
        } while (v);
        return out;
    }

    Pb& varint(int64_t number, uint64_t v) {
        tag(number, 0);
        out_ += varintBytes(v);
        return *this;
    }
    Pb& text(int64_t number, std::string_view s) {
        tag(number, 2);
        out_ += varintBytes(s.size());
        out_ += s;
        return *this;
    }
    Pb& msg(int64_t number, const Pb& m) { return text(number, m.out_); }
    Pb& fixed32(int64_t number, uint32_t v) {
        tag(number, 5);
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    // A seconds-and-nanoseconds message.
    Pb& time(int64_t number, int64_t seconds, int64_t nanos = 0) {
        Pb t;
        t.varint(1, static_cast<uint64_t>(seconds));
        if (nanos) t.varint(2, static_cast<uint64_t>(nanos));
        return msg(number, t);
    }
    Pb& raw(std::string_view bytes) {
        out_ += bytes;
        return *this;
    }

    const std::string& bytes() const { return out_; }

private:
    void tag(int64_t number, int wire) { out_ += varintBytes(static_cast<uint64_t>(number) << 3 | wire); }
    std::string out_;
};

}  // namespace ludrel::testing

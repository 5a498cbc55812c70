#pragma once
// Bytes kept with JSONText::kPadding readable bytes free after the ones in use, so that text in them
// goes to the JSON parser as padded (JSONText::parsePadded, JSONView::parse, JSONHead) without a
// copy. The buffer grows by doubling from 64 KiB, keeps what it holds when it grows and zeroes what
// it adds. Not shared between threads.
//
// Contract: `padded(n)` is asked only for bytes that `reserve` made room for; asking for more would
// hand the parser text whose padding runs past the buffer, which the check catches where checks run.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "Ludrel/Util/Check.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class PaddedBuffer {
public:
    // Bytes held, the padding included.
    std::size_t capacity() const { return capacity_; }
    char* data() const { return data_.get(); }

    // Room for `n` bytes and the padding after them, keeping the first `kept` bytes.
    void reserve(std::size_t n, std::size_t kept) {
        const std::size_t need = n + JSONText::kPadding;
        if (need <= capacity_) return;
        std::size_t grown = capacity_ ? capacity_ * 2 : std::size_t(1) << 16;
        while (grown < need) grown *= 2;
        std::unique_ptr<char[]> next(new char[grown]);
        if (kept) std::memcpy(next.get(), data_.get(), kept);
        std::memset(next.get() + kept, 0, grown - kept);
        data_ = std::move(next);
        capacity_ = grown;
    }

    // The first `n` bytes, as padded text.
    std::string_view padded(std::size_t n) const {
        LUDREL_CHECK(n == 0 || n + JSONText::kPadding <= capacity_, "padded text keeps the parser's padding after it");
        return std::string_view(data_.get(), n);
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

}  // namespace ludrel

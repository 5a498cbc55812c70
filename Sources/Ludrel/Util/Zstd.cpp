/*
 * Inflates zstd data held in memory into a string, step by bounded step, and turns a failure into
 * a sentence or an error code. The size declared by the first frame is checked before a context is
 * created; after that the cap applies to the running total over all frames. A call leaves no state
 * behind except one category object, which every error code made here shares.
 */
#include "Ludrel/Util/Zstd.h"

#include <zstd.h>

#include <memory>

namespace ludrel::Zstd {

std::variant<std::string, Failure> decompress(std::string_view compressed, int64_t cap) {
    if (compressed.empty() || cap < 0) return Failure::corrupt;
    const unsigned long long declared = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
    if (declared == ZSTD_CONTENTSIZE_ERROR) return Failure::corrupt;
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared > static_cast<unsigned long long>(cap)) return Failure::tooLarge;

    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> ctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!ctx) return Failure::corrupt;
    std::string out;
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN) out.reserve(static_cast<size_t>(declared));
    const size_t chunk = ZSTD_DStreamOutSize();
    ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
    size_t last = 1;  // not yet at the end of a frame
    // A return of 0 ends a frame, not the input: with bytes left, the next round starts the
    // following frame.
    while (in.pos < in.size || last != 0) {
        const size_t before = out.size();
        // One byte more than the cap may hold tells "exactly the cap" from "past it".
        const size_t room = std::min<size_t>(chunk, static_cast<size_t>(cap) + 1 - before);
        if (room == 0) return Failure::tooLarge;
        // With a cap of 10 and 10 bytes out, room is 1: a frame that ends there adds nothing and
        // passes, one more byte makes 11 and is refused.
        out.resize(before + room);
        ZSTD_outBuffer o{out.data() + before, room, 0};
        const size_t inBefore = in.pos;
        last = ZSTD_decompressStream(ctx.get(), &o, &in);
        out.resize(before + o.pos);
        if (ZSTD_isError(last)) return Failure::corrupt;
        if (out.size() > static_cast<size_t>(cap)) return Failure::tooLarge;
        // The input is used up in the middle of a frame: it was cut short.
        if (in.pos == in.size && o.pos == 0 && in.pos == inBefore && last != 0) return Failure::corrupt;
    }
    return out;
}

namespace {

class Category : public std::error_category {
public:
    const char* name() const noexcept override { return "zstd"; }
    std::string message(int code) const override {
        return code == static_cast<int>(Failure::tooLarge) ? "it expands past the size read" : "the data is corrupt";
    }
};

}  // namespace

std::error_code errorOf(Failure failure) {
    // Error codes compare categories by address, so there must be one object.
    static const Category category;
    return {static_cast<int>(failure), category};
}

std::string describe(Failure failure, int64_t cap) {
    if (failure == Failure::tooLarge) return "it expands past " + std::to_string(cap / (1024 * 1024)) + " MiB";
    return "the data is corrupt";
}

}  // namespace ludrel::Zstd

/*
 * Builds zstd frames with the library's own streaming API and checks that Zstd::decompress returns
 * their text up to a byte cap, and a Failure value for oversized, truncated or foreign input.
 */
#include <gtest/gtest.h>

#include <zstd.h>

#include "Ludrel/Util/Zstd.h"

using namespace ludrel;

namespace {

// One frame, with or without its content size in the header.
std::string compress(std::string_view text, bool declareSize) {
    ZSTD_CCtx* ctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(ctx, ZSTD_c_contentSizeFlag, declareSize ? 1 : 0);
    std::string out(ZSTD_compressBound(text.size()), '\0');
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    ZSTD_inBuffer in{text.data(), text.size(), 0};
    // Streaming never learns the size unless told; a one-shot end does.
    if (declareSize) ZSTD_CCtx_setPledgedSrcSize(ctx, text.size());
    // Zero means the frame is complete and flushed; any other value asks for another call.
    while (ZSTD_compressStream2(ctx, &o, &in, ZSTD_e_end) != 0) {
    }
    ZSTD_freeCCtx(ctx);
    // The buffer had the worst-case size, so its unused zero bytes must not trail the frame.
    out.resize(o.pos);
    return out;
}

}  // namespace

TEST(Zstd, DecompressesWithinTheCapAndRefusesTheRest) {
    const std::string text(1000, 'a');
    for (bool declared : {true, false}) {
        const std::string frame = compress(text, declared);
        auto whole = Zstd::decompress(frame, 1000);
        ASSERT_TRUE(std::holds_alternative<std::string>(whole)) << declared;
        EXPECT_EQ(std::get<std::string>(whole), text);
        // The cap is inclusive: 1000 bytes pass at 1000 and fail at 999.
        EXPECT_EQ(std::get<Zstd::Failure>(Zstd::decompress(frame, 999)), Zstd::Failure::tooLarge) << declared;
        // A cap of 5000 rules out tooLarge, leaving the cut as the only cause.
        EXPECT_EQ(std::get<Zstd::Failure>(Zstd::decompress(frame.substr(0, frame.size() - 3), 5000)),
                  Zstd::Failure::corrupt)
            << declared;
    }
    // Two frames one after the other are one content.
    auto both = Zstd::decompress(compress("ab", false) + compress("cd", true), 10);
    EXPECT_EQ(std::get<std::string>(both), "abcd");
    EXPECT_EQ(std::get<Zstd::Failure>(Zstd::decompress("{\"json\": 1}", 100)), Zstd::Failure::corrupt);
    EXPECT_EQ(std::get<Zstd::Failure>(Zstd::decompress("", 100)), Zstd::Failure::corrupt);
    // 64 << 20 is 67108864 bytes, worded as 64 MiB.
    EXPECT_EQ(Zstd::describe(Zstd::Failure::tooLarge, 64 << 20), "it expands past 64 MiB");
}

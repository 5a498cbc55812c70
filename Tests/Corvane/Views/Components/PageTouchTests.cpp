// A PageTouch writes one byte of every page of its block, whoever gets to each stretch first, and
// nothing else.
#include "Corvane/Views/Components/PageTouch.h"

#include <gtest/gtest.h>
#include <vector>

namespace page_touch_tests {

using namespace corvane;

TEST(PageTouch, EveryPageOnceFinishedAndNothingBeside) {
    // Under one stretch, several stretches and a ragged end; with a worker begun, and without one.
    for (const qsizetype bytes : {qsizetype(1), qsizetype(4096 * 3 + 17), qsizetype(64 * 4096 * 5 + 4095)}) {
        for (const bool worker : {true, false}) {
            SCOPED_TRACE(bytes);
            std::vector<uchar> block(size_t(bytes), 0xAB);
            {
                PageTouch touch(block.data(), bytes);
                if (worker) touch.start();
                touch.finish();
                for (qsizetype at = 0; at < bytes; ++at) {
                    if (block[size_t(at)] != (at % 4096 == 0 ? 0 : 0xAB)) {
                        ADD_FAILURE() << "byte " << at;
                        break;
                    }
                }
                // Finishing again, and again at the end of the scope, writes nothing more.
                block[0] = 0xAB;
                touch.finish();
            }
            EXPECT_EQ(block[0], 0xAB);
        }
    }
    PageTouch none(nullptr, 4096);
    none.start();
    none.finish();
}

}  // namespace page_touch_tests

/*
 * Checks that a text is measured as its number of lines and the scalar count of its longest line,
 * and that a prefix keeps the first lines asked for.
 */
#include "Ludrel/Util/CodeShape.h"

#include <gtest/gtest.h>

#include <string>

namespace ludrel {
namespace {

TEST(CodeShape, MeasuresLinesAndScalars) {
    struct Case {
        std::string text;
        CodeShape::Info info;
    } cases[] = {
        {"", {1, 0}},
        {"a", {1, 1}},
        {"a\n", {2, 1}},
        {"ab\r\ncde", {2, 3}},                          // the carriage return counts as a scalar
        {"\xC3\xA9\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {1, 3}},  // é, thumbs up, skin tone
        {std::string(110, 'x') + "\n" + std::string(111, 'y'), {2, 111}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeShape::measure(c.text), c.info) << c.text;
        EXPECT_EQ(CodeShape::of(c.text), c.info) << c.text;
    }
    // The cut falls just before the newline that ends the last line kept, so a carriage return
    // stays; asking for too many lines gives the whole text.
    EXPECT_EQ(CodeShape::prefix("1\n2\n3", 2), "1\n2");
    EXPECT_EQ(CodeShape::prefix("1\n2\n3", 5), "1\n2\n3");
    EXPECT_EQ(CodeShape::prefix("1\r\n2", 1), "1\r");
}

}  // namespace
}  // namespace ludrel

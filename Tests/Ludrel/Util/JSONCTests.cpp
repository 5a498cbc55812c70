#include <gtest/gtest.h>

#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONC.h"

using namespace ludrel;

TEST(JSONC, StripsCommentsAndFinalCommasOutsideStrings) {
    struct Case {
        std::string_view in, want;
    } cases[] = {
        {"{\"a\": 1 // note\n}", "{\"a\": 1 \n}"},
        {"{/* x */\"a\": 1}", "{\"a\": 1}"},
        {"{\"u\": \"http://h//x /* y */\"}", "{\"u\": \"http://h//x /* y */\"}"},
        {R"({"q": "a \" // b"})", R"({"q": "a \" // b"})"},
        {"[1, 2,\n]", "[1, 2\n]"},
        {"{\"a\": 1, }", "{\"a\": 1 }"},
        {"[1,2", "[1,2"},
        // Editors accept a comment between the final comma and the bracket.
        {"{\"a\": 1, // last\n}", "{\"a\": 1 \n}"},
        {"{\"a\": 1, /* last */ }", "{\"a\": 1  }"},
        // "/*/" does not close the comment it opens; an unclosed one runs to the end.
        {"{\"a\": 1 /*/ x", "{\"a\": 1 "},
        {"{\"a\": 1} // end", "{\"a\": 1} "},
    };
    for (const Case& c : cases) EXPECT_EQ(JSONC::strip(c.in), c.want) << c.in;
    EXPECT_TRUE(JSONText::parseObject(JSONC::strip("{\n  // c\n  \"x.y\": \"~/t\", /* d */\n  \"n\": [1, 2,],\n}\n")));
}

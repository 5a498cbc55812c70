/*
 * Checks two helpers: one that adds canonical keys such as "path", "glob" and "query" to a tool
 * call's arguments, and one that shortens large counts for display. Both tests are tables of input
 * and expected result, so a new rule means a new row.
 */
#include "Ludrel/Providers/Cursor/CursorFormat.h"

#include <gtest/gtest.h>

#include <string>

#include "Ludrel/Util/JSON.h"

namespace cursor_format_tests {

using namespace ludrel;

namespace {
JSONObject obj(const std::string& text) { return JSONText::parseObject(text).value(); }
}  // namespace

TEST(CursorFormat, NormalizedArgsTakesTheFirstUsableAlias) {
    struct Case {
        const char* args;
        const char* extra;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"targetFile":"notes.txt"})", "{}", R"({"targetFile":"notes.txt","path":"notes.txt"})"},
        // A canonical key already there wins, whatever its kind.
        {R"({"path":3,"targetFile":"b"})", "{}", R"({"path":3,"targetFile":"b"})"},
        {R"({"paths":["x","y"]})", "{}", R"({"paths":["x","y"],"path":"x"})"},
        // Empty texts, empty lists and other kinds are passed over.
        {R"({"relativeWorkspacePath":"","targetFile":"b"})", "{}", R"({"relativeWorkspacePath":"","targetFile":"b","path":"b"})"},
        {R"({"effectiveUri":7,"paths":[]})", "{}", R"({"effectiveUri":7,"paths":[]})"},
        {R"({"globPattern":"*.h","search_term":"TODO"})", "{}", R"({"globPattern":"*.h","search_term":"TODO","glob":"*.h","query":"TODO"})"},
        // The extra object fills only keys the arguments lack, and its aliases count too.
        {R"({"a":1})", R"({"a":2,"target_file":"t.c"})", R"({"a":1,"target_file":"t.c","path":"t.c"})"},
    };
    // Both sides are parsed before they are compared, so spacing in the literals does not matter.
    // The original alias keys must survive next to the canonical one.
    for (const Case& c : cases)
        EXPECT_EQ(CursorFormat::normalizedArgs(obj(c.args), obj(c.extra)), obj(c.expected)) << c.args << " + " << c.extra;
}

TEST(CursorFormat, Compact) {
    // Thousands are rounded to a whole number: 1499 gives 1k and 1600 gives 2k. The unit is
    // settled before rounding, so 999,999 reads 1000k and not 1M. Millions keep one decimal unless
    // it is zero, and a negative number is printed in full.
    const std::pair<int64_t, const char*> cases[] = {{999, "999"},      {0, "0"},         {-1500, "-1500"},      {1000, "1k"},
                                                     {1499, "1k"},      {1600, "2k"},     {999'999, "1000k"},    {2'000'000, "2M"},
                                                     {2'500'000, "2.5M"}, {1'234'567, "1.2M"}, {200'000, "200k"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(CursorFormat::compact(n), text) << n;
}

}  // namespace cursor_format_tests

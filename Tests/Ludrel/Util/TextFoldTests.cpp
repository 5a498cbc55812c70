#include "Ludrel/Util/TextFold.h"

#include <gtest/gtest.h>

namespace ludrel {
namespace {

TEST(TextFold, CaseAndDiacriticsFoldAlike) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"CAF\xC3\x89", "cafe"},         // precomposed É
        {"Cafe\xCC\x81", "cafe"},        // e + combining acute
        {"Stra\xC3\x9F" "e", "strasse"},  // ß folds to ss
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},  // Greek capitals
        {"a\xFF" "B", "a\xFF" "b"},      // a stray byte stays
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TextFold::fold(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace ludrel

// What counts as a text file's bytes replaced by bytes that are not text.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Ludrel/Providers/Kit/ReplacedText.h"

using namespace ludrel;

namespace {

std::string randomBytes(std::size_t n) {
    // The fixed seed gives the same bytes on every run, so a failure repeats; the 64-byte sample
    // is the start of the 4096-byte one.
    std::mt19937 random(7);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

}  // namespace

// Valid UTF-8 alone does not decide: zeros are valid yet refused in bulk, while one NUL or one bad
// byte within text is tolerated.
TEST(ReplacedText, TellsTextFromOtherBytes) {
    const std::string log = R"({"type":"user","message":{"content":"Café — 東京 🚀"}})" "\n";
    std::string history = "# aider chat started at 2025-05-01 10:00:00\n\n#### fix the parser\n";
    history.push_back('\0');  // a NUL the user pasted
    std::string latin1 = log;
    // Index 30 is the first 't' of "content". 0xE9 opens a three-byte sequence, and the 'e' after
    // it does not continue one.
    latin1[30] = '\xE9';  // one byte of another encoding
    const struct {
        const char* name;
        std::string bytes;
        bool text;
    } cases[] = {
        {"a JSON line with accents, CJK and an emoji", log, true},
        {"a history with a stray NUL", history, true},
        {"a log with one Latin-1 byte", latin1, true},
        {"a sequence cut by the end of the sample", log + "\xE6\x9D", true},
        {"no bytes", "", true},
        {"zeros", std::string(4096, '\0'), false},
        {"random bytes", randomBytes(4096), false},
        {"a few random bytes", randomBytes(64), false},
        {"lone continuation bytes", std::string(64, '\x80'), false},
        {"surrogates and overlongs", std::string(20, '\xED') + "\xA0\x80\xC0\xAF\xE0\x80\x80\xF5\x80\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplacedText::isText(c.bytes), c.text) << c.name;
}

/*
 * Checks the helpers that clean, cut, search, display and quote text by comparing exact results
 * for fixed inputs. oneLine and lowercased are also run against slow references built from their
 * definitions, over many texts, and the outputs must agree. Shell quoting is checked by its
 * spelling and by passing quoted words through a real shell. The constants made of several scalars
 * serve where characters, not bytes, must be counted.
 */
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/SearchText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace text_tests {

using namespace ludrel;

namespace {

// Multi-scalar characters: each counts as one.
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // ZWJ family, 25 bytes
const std::string kThumbTone = "\U0001F44D\U0001F3FD";                                  // thumbs up + skin tone
const std::string kECombining = "e\u0301";                                              // e + combining acute
// Flags written one after another form an unbroken run of regional indicators, so the characters
// can only be told apart by pairing from the start of the run.
const std::string kFlag = "\U0001F1E9\U0001F1EA";                                       // regional-indicator pair

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(TextCleanTests, OneLine) {
    struct Case {
        std::string text;
        std::int64_t limit;
        std::string expected;
    };
    // The limit counts characters of the result, and a run of white space counts as one:
    // "a\r\n\r\nb" at limit 3 is a, space, b. The ellipsis says that the limit was reached, not
    // that text was left out, so "abcd" at limit 4 gets one too.
    const Case cases[] = {
        {"  hello \n\n \t  world  ", 160, "hello world"},
        {"abc def", 4, "abc\u2026"},           // the space written fourth is trimmed before the ellipsis
        {"abcd", 4, "abcd\u2026"},             // ended exactly at the limit
        {"abc", 4, "abc"},
        {"", 0, "\u2026"},
        {"", 5, ""},
        {"   \n ", 5, ""},
        {"a\u00A0\u2028\u3000\r\nb\u0085c", 10, "a b c"},  // Unicode white space and line breaks
        {"a\u200Bb", 10, "a\u200Bb"},                       // zero-width space is not white space
        {kFamily + kThumbTone + kECombining + "x", 3, kFamily + kThumbTone + kECombining + "\u2026"},
        {kFamily + " " + kFamily, 2, kFamily + "\u2026"},
        {kFlag + kFlag + kFlag, 2, kFlag + kFlag + "\u2026"},
        {"ab\xff" "cd", 3, "ab\xff\u2026"},  // a stray byte is kept as one character
        {"go e\u0301t\u00E9 now", 6, "go e\u0301t\u00E9\u2026"},  // ASCII, then a mark joining the letter before it
        {"a\r\n\r\nb", 3, "a b\u2026"},
        {"a\r\nb", 1, "a\u2026"},
        {"x\xff", 5, "x\xff"},
        {"hello world", 7, "hello w\u2026"},  // the limit inside a word
        {"abc", 0, "a\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextClean::oneLine(c.text, c.limit), c.expected) << c.text << " / " << c.limit;
}

TEST(TextCleanTests, OneLineStopsAtTheLimit) {
    // Text beyond the limit is not looked at, so a malformed tail cannot matter.
    std::string huge = "first words" + std::string(1 << 20, 'z');
    // The five letters use up the limit, so the space after them is not reached and the ellipsis
    // follows the word directly.
    EXPECT_EQ(TextClean::oneLine(huge, 5), "first\u2026");
}

namespace {

// oneLine by its definition: the clusters from the first on, white space by a cluster's first scalar.
std::string oneLineByClusters(std::string_view text, std::int64_t limit) {
    std::string out;
    std::int64_t count = 0;
    bool runOpen = false;
    TextClean::Graphemes g(text);
    while (!g.atEnd()) {
        // Taken before next() moves the position on, so that the whole cluster can be copied from
        // the text below.
        const std::size_t start = g.position();
        if (TextClean::isWhiteSpace(g.next())) {
            // White space before the first visible character writes nothing and costs nothing; a
            // later run writes one space, at its first cluster, and the rest of the run is
            // skipped.
            if (!runOpen && !out.empty()) {
                out += ' ';
                ++count;
            }
            runOpen = true;
        } else {
            out += text.substr(start, g.position() - start);
            ++count;
            runOpen = false;
        }
        // Tested after a cluster was handled, so limit 0 still lets one through: "abc" gives "a"
        // and the ellipsis. An empty text never enters the loop, yet at limit 0 it gets the
        // ellipsis below.
        if (count >= limit) break;
    }
    // A space written last is dropped here but stays counted: "abc def" at limit 4 stops after the
    // space, is trimmed to "abc", and still gets the ellipsis because count is 4.
    std::string result(TextClean::trim(out));
    if (count >= limit) result += "\u2026";
    return result;
}

// lowercased by its definition: scalar by scalar, a stray byte on its own.
std::string lowercasedByScalars(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        // The length must be at least 1, for a stray byte too, or the loop would not end.
        const std::size_t n = TextClean::scalarAt(text, at).length;
        out += SearchText::lowercased(text.substr(at, n));
        at += n;
    }
    return out;
}

// Texts that cross the fast paths' sixteen-byte blocks in every way: runs of ASCII words, white
// space runs at and across block ends, other scripts and stray bytes right after ASCII, marks that
// join the byte before them, a prepended mark before a final space, long texts around the cap.
std::vector<std::string> blockCrossingTexts() {
    // The texts of about 1200 letters straddle the largest limit used below. 1199 letters stay
    // under it and get no ellipsis; 1199 letters and a space reach it with the space, which is
    // trimmed, so the ellipsis follows the last letter.
    std::vector<std::string> texts = {
        "",
        " ",
        std::string(40, ' '),
        " \t\r\n\v\f ",
        "Fix The Build On CI please, it FAILS since Monday's merge of the Parser Branch",
        "fifteen chars. sixteen chars!! then  two  spaces   three\t\ttabs\n\nlines",
        std::string(15, 'A') + "  " + std::string(15, 'b'),
        std::string(16, 'C') + " " + std::string(16, 'd') + "\r\n",
        std::string(15, 'x') + "\xc3\xa9" + std::string(20, 'Y'),
        std::string(16, 'x') + "e\xcc\x81" + std::string(20, 'Y'),
        std::string(17, 'x') + " \xcc\x81" + std::string(20, 'Y'),
        std::string(31, 'Q') + "\xff" + std::string(3, 'q') + "\xe2\x80",
        "\xd8\x80 ",
        "word \xd8\x80 ",
        "\xc4\xb0STANBUL \xce\xa3\xce\x91\xce\xa3 Stra\xc3\x9f" "e",
        "tail   ",
        std::string(1199, 'a'),
        std::string(1200, 'a'),
        std::string(1201, 'a'),
        std::string(1199, 'a') + " ",
        std::string(1199, 'a') + "  b",
        std::string(1210, 'A') + "\xc3\x89",
    };
    // Deterministic mixtures of the pieces above.
    const std::vector<std::string> pieces = {"a", "Bc", "DEFGHIJ", " ", "  ", "\t", "\n", "\r\n", "\xc3\xa9", "e\xcc\x81",
                                             "\xff", "\xd8\x80", "\xc4\xb0", "\xe3\x80\x80", "\xce\xa3", "0123456789xyzXYZ"};
    std::uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // Unsigned arithmetic wraps at 32 bits, so each run produces the same texts. The values
        // are taken from the top bits because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 1664525u + 1013904223u;
        const int n = static_cast<int>(seed >> 26);  // 0..63 pieces
        for (int k = 0; k < n; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Mostly ASCII words and single spaces, as prompts are.
            const std::uint32_t r = seed >> 24;
            // r lies in 0..255: below 160 it picks one of the three ASCII words, from 160 to 219 a
            // single space, and the 36 values from 220 on reach each of the sixteen pieces. For
            // example, r = 230 gives index 6, the line feed.
            text += r < 160 ? pieces[r % 3] : r < 220 ? pieces[3] : pieces[r % pieces.size()];
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

}  // namespace

TEST(TextCleanTests, FastPathsMatchTheirDefinitions) {
    for (const std::string& text : blockCrossingTexts()) {
        // 16 and 17 put the limit at the end of the first sixteen-byte block and just past it, 33
        // just past the second. Zero and one stop at the first cluster that is counted.
        for (const std::int64_t limit : {std::int64_t(0), std::int64_t(1), std::int64_t(5), std::int64_t(16), std::int64_t(17),
                                         std::int64_t(33), std::int64_t(1200)}) {
            ASSERT_EQ(TextClean::oneLine(text, limit), oneLineByClusters(text, limit)) << "[" << text << "] / " << limit;
        }
        ASSERT_EQ(SearchText::lowercased(text), lowercasedByScalars(text)) << "[" << text << "]";
        // In place from any point, the bytes before it untouched.
        std::string tail = "KEEP" + text;
        // 4 is the length of "KEEP", which is in capitals so that a start too far to the left
        // would show.
        SearchText::lowercaseTail(tail, 4);
        ASSERT_EQ(tail, "KEEP" + lowercasedByScalars(text)) << "[" << text << "]";
        std::string appended = "Before";
        // The text already in the target must not count toward the limit, nor make white space at
        // the start of the new text look like a gap between words: "  a" must add "a", not " a".
        TextClean::appendOneLine(appended, text, 33);
        ASSERT_EQ(appended, "Before" + oneLineByClusters(text, 33)) << "[" << text << "]";
    }
}

TEST(TextCleanTests, CapSizePhrases) {
    // The phrase gives the size of what was cut off, not of the whole text: 30000 letters capped
    // at 24000 leave "6000 bytes".
    auto mark = [](const char* phrase) { return std::string("\n\n\u2026 [truncated \u2014 ") + phrase + " more]"; };
    auto c = TextClean::cap(std::string(30000, 'a'), 24000);
    EXPECT_TRUE(c.truncated);
    EXPECT_EQ(c.text, std::string(24000, 'a') + mark("6000 bytes"));
    EXPECT_EQ(TextClean::cap(std::string(40000, 'a'), 24000).text, std::string(24000, 'a') + mark("16 KB"));
    EXPECT_EQ(TextClean::cap(std::string(2524000, 'a'), 24000).text, std::string(24000, 'a') + mark("2.5 MB"));
    // The unit changes at exact sizes, in powers of ten: bytes up to 9999, KB from 10000, MB with
    // one decimal from 1000000. KB are rounded down, so 999999 bytes read "999 KB" and not "1000
    // KB".
    EXPECT_EQ(TextClean::cap(std::string(24000 + 9999, 'a'), 24000).text, std::string(24000, 'a') + mark("9999 bytes"));
    EXPECT_EQ(TextClean::cap(std::string(24000 + 10000, 'a'), 24000).text, std::string(24000, 'a') + mark("10 KB"));
    EXPECT_EQ(TextClean::cap(std::string(24000 + 999999, 'a'), 24000).text, std::string(24000, 'a') + mark("999 KB"));
    EXPECT_EQ(TextClean::cap(std::string(24000 + 1000000, 'a'), 24000).text, std::string(24000, 'a') + mark("1.0 MB"));
}

TEST(TextCleanTests, CapCountsCharactersNotBytes) {
    std::string twoByte = repeat("\u00E9", 5000);  // 10000 bytes, 5000 characters
    // The byte length, 10000, is over the cap while the character count, 5000, is not, so a
    // comparison of bytes alone would cut this text wrongly.
    EXPECT_EQ(TextClean::cap(twoByte, 6000), (TextClean::Capped{twoByte, false}));
    EXPECT_EQ(TextClean::cap("abc", 3), (TextClean::Capped{"abc", false}));
    EXPECT_EQ(TextClean::cap("", 0), (TextClean::Capped{"", false}));

    struct Case {
        std::string unit;
        const char* name;
    };
    for (const Case& c : {Case{kFamily, "family"}, Case{kThumbTone, "skin tone"}, Case{kECombining, "combining"},
                          Case{kFlag, "flag"}}) {
        SCOPED_TRACE(c.name);
        std::string text = repeat(c.unit, 10);
        auto capped = TextClean::cap(text, 3);
        ASSERT_TRUE(capped.truncated);
        std::string kept = repeat(c.unit, 3);
        EXPECT_EQ(capped.text.substr(0, kept.size()), kept);
        // Characters decide where to cut, but the rest is reported in bytes: seven families of 25
        // bytes make "175 bytes more".
        EXPECT_EQ(capped.text.substr(kept.size()),
                  "\n\n\u2026 [truncated \u2014 " + std::to_string(7 * c.unit.size()) + " bytes more]");
        // A text of exactly the limit comes back whole and unmarked, unlike in oneLine, where
        // reaching the limit is enough for the ellipsis.
        EXPECT_EQ(TextClean::cap(text, 10).truncated, false);
        EXPECT_EQ(TextClean::characterCount(text), 10u);
        EXPECT_EQ(TextClean::prefixCharacters(text, 4), repeat(c.unit, 4));
    }
}

TEST(TextCleanTests, Longer) {
    EXPECT_FALSE(TextClean::longer("abc", 3));
    EXPECT_TRUE(TextClean::longer("abcd", 3));
    // longer counts bytes, not characters: these two letters take four bytes and exceed 3.
    EXPECT_TRUE(TextClean::longer("\u00E9\u00E9", 3));  // 4 bytes
    EXPECT_FALSE(TextClean::longer("", 0));
}

TEST(TextCleanTests, StripTagsAndBetween) {
    // Only the ends of the result are trimmed. The spaces on both sides of the second removed
    // block meet and stay, hence two between the words.
    EXPECT_EQ(TextClean::stripTags("<system-reminder kind=\"x\">hidden</system-reminder> keep "
                                   "<system-reminder>also</system-reminder> this ",
                                   {"system-reminder"}),
              "keep  this");
    // Without a closing tag nothing is removed, but the ends are still trimmed.
    EXPECT_EQ(TextClean::stripTags("  <note>open but never closed  ", {"note"}), "<note>open but never closed");
    EXPECT_EQ(TextClean::stripTags("<a>1</a><b>2</b>x<a>3</a>", {"b", "a"}), "x");
    // The opening pattern has no ">", so a longer tag name that begins with the name matches too.
    EXPECT_EQ(TextClean::stripTags("<abc>x</ab> y", std::vector<std::string>{"ab"}), "y");
    EXPECT_EQ(TextClean::stripTags("nothing here", {"x"}), "nothing here");

    // A pair with only white space inside gives an empty text, which differs from nullopt, the
    // answer when there is no pair.
    EXPECT_EQ(TextClean::between("pre <t>   </t> post", "t"), "");
    EXPECT_EQ(TextClean::between("<t>\n  the text \n</t><t>second</t>", "t"), "the text");
    // Here the opening tag must match exactly, whereas stripTags accepts attributes after the
    // name.
    EXPECT_EQ(TextClean::between("<t attr>x</t>", "t"), std::nullopt);
    EXPECT_EQ(TextClean::between("<t>x", "t"), std::nullopt);
    // A closing tag counts only after the opening one.
    EXPECT_EQ(TextClean::between("</t><t>", "t"), std::nullopt);
}

TEST(TextCleanTests, TrimmedNonEmpty) {
    // Blank input becomes nullopt rather than an empty text, so a caller needs one test for both
    // missing and blank.
    EXPECT_EQ(trimmedNonEmpty(" \n\t\u00A0\u2028\u3000 "), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(""), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty("\u2003 a  b \r\n"), "a  b");
    EXPECT_EQ(trimmedNonEmpty(std::optional<std::string>{}), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(std::optional<std::string>{"  x "}), "x");
    EXPECT_EQ(trimmedNonEmpty(std::string(" \xff ")), "\xff");  // stray bytes are content
    EXPECT_EQ(TextClean::trim(" " + kECombining + " "), kECombining);
}

// Spaces inside a line go, line breaks stay: a Markdown line or a cut text keeps its shape.
TEST(TextCleanTests, TrimSpacesKeepsLineBreaks) {
    struct Case {
        std::string text, both, trailing;
    };
    // Trimming stops at a line break, so the spaces inside "\n a \n" stay. The cut scalar is the
    // first two bytes of U+3000, itself white space; without its third byte it must not be taken
    // for one.
    const Case cases[] = {
        {" \t a  b \t", "a  b", " \t a  b"},
        {"\n a \n", "\n a \n", "\n a \n"},
        {"\u00A0\u3000x\u2003", "x", "\u00A0\u3000x"},
        {" \xff ", "\xff", " \xff"},  // stray bytes are content
        {"\xe3\x80 ", "\xe3\x80", "\xe3\x80"},  // a cut scalar before the space is content too
        {"   ", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextClean::trimSpaces(c.text), c.both) << c.text;
        EXPECT_EQ(TextClean::trimTrailingSpaces(c.text), c.trailing) << c.text;
    }
}

TEST(FastTextTests, ByteSearch) {
    EXPECT_TRUE(FastText::contains("Hello World", "World"));
    EXPECT_FALSE(FastText::contains("Hello World", "world"));
    EXPECT_TRUE(FastText::contains("", ""));
    EXPECT_TRUE(FastText::contains("abc", ""));
    EXPECT_FALSE(FastText::contains("ab", "abc"));
    // The two spellings of é differ in bytes, c3 a9 against 65 cc 81, so they do not match.
    EXPECT_FALSE(FastText::contains("caf\u00E9", "cafe\u0301"));  // no normalisation
    // The lengths are given since a NUL would end the literals; the search must go past it as past
    // any other byte.
    EXPECT_TRUE(FastText::contains(std::string("a\0b", 3), std::string("\0b", 2)));
    EXPECT_TRUE(FastText::containsAll("anything", {}));
    // The needles may occur in any order, and an empty one is found everywhere.
    EXPECT_TRUE(FastText::containsAll("alpha beta", {"beta", "", "alpha"}));
    EXPECT_FALSE(FastText::containsAll("alpha beta", {"alpha", "gamma"}));
    EXPECT_FALSE(FastText::containsAll("ab", std::vector<std::string>{"abc"}));
}

TEST(SearchTextTests, TermsAreTrimmedLowerCasedAndSplitAtSpaces) {
    // Trimming takes off Unicode white space, but the split is at spaces, so the tab in "a\tb"
    // stays within one term. Accents and ß are kept, and İ grows from two bytes to three: an i and
    // a combining dot.
    const struct {
        const char* query;
        std::vector<std::string> terms;
    } cases[] = {
        {"  Fix   LOGIN ", {"fix", "login"}},
        {"a\tb", {"a\tb"}},
        {" \t\u00a0", {}},
        {"ÉCOLE Straße", {"école", "straße"}},
        {"İ", {"i\xcc\x87"}},
        {"bad \xff BYTE", {"bad", "\xff", "byte"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SearchText::terms(c.query), c.terms) << c.query;
}

TEST(PathDisplayTests, AbbreviateAndExpand) {
    const std::string home = "/home/u";
    struct Case {
        const char* path;
        const char* expected;
    };
    // The home must match up to a "/" or the end of the path; a bare comparison of beginnings
    // would turn "/home/u2/src" into "~2/src".
    for (const Case& c : {Case{"/home/u", "~"}, Case{"/home/u/", "~/"}, Case{"/home/u/src/x", "~/src/x"},
                          Case{"/home/u2/src", "/home/u2/src"}, Case{"/home/user", "/home/user"},
                          Case{"/other/home/u", "/other/home/u"}, Case{"", ""}, Case{"relative", "relative"}})
        EXPECT_EQ(PathDisplay::abbreviate(c.path, home), c.expected) << c.path;
    EXPECT_EQ(PathDisplay::abbreviate("/home/u/x", "/home/u/"), "~/x");
    // An unknown home must not turn every absolute path into "~/...".
    EXPECT_EQ(PathDisplay::abbreviate("/etc/x", ""), "/etc/x");

    // A "~" stands for the home only as the whole first component; "~bob" is left as it is.
    for (const Case& c : {Case{"~", "/home/u"}, Case{"~/a/b", "/home/u/a/b"}, Case{"~/", "/home/u/"},
                          Case{"~bob/a", "~bob/a"}, Case{"a/~/b", "a/~/b"}, Case{"/abs", "/abs"}, Case{"", ""}})
        EXPECT_EQ(PathDisplay::expand(c.path, home), c.expected) << c.path;

    const std::string& real = PathDisplay::home();
    // Fatal, because front() and back() below need a text that is not empty.
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real.front(), '/');
    EXPECT_TRUE(real == "/" || real.back() != '/');
    // Compares addresses, not texts: both calls must return the same string object.
    EXPECT_EQ(&real, &PathDisplay::home());
    EXPECT_EQ(PathDisplay::abbreviate(real + "/x"), "~/x");
    // With "/" as the home, plain joining would give "//x", so that case is expected separately.
    EXPECT_EQ(PathDisplay::expand("~/x"), real == "/" ? "/x" : real + "/x");
}

namespace {

// What /bin/sh prints for `printf '%s' <word>`.
std::string shellEcho(const std::string& quotedWord) {
    // The %s format writes its argument without a line end and without reading backslashes, so the
    // output can be compared byte for byte.
    std::string cmd = "printf '%s' " + quotedWord;
    FILE* p = popen(cmd.c_str(), "r");
    // This text equals none of the words tested, so a failed start shows up as a mismatch.
    if (!p) return "<popen failed>";
    std::string out;
    char buf[256];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

}  // namespace

TEST(ShellQuoteTests, Quote) {
    // Without the quotes an empty word would vanish from the command line instead of being passed
    // as an empty argument.
    EXPECT_EQ(ShellQuote::quote(""), "''");
    EXPECT_EQ(ShellQuote::quote("/usr/local/bin/tool-1.2_x"), "/usr/local/bin/tool-1.2_x");
    EXPECT_EQ(ShellQuote::quote("a@b%c+d=e:f,g"), "a@b%c+d=e:f,g");
    EXPECT_EQ(ShellQuote::quote("with space"), "'with space'");
    // Single quotes cannot hold a single quote, so the word is closed, the quote is added inside
    // double quotes, and the word is opened again: 'it' then "'" then 's'.
    EXPECT_EQ(ShellQuote::quote("it's"), "'it'\"'\"'s'");
    EXPECT_EQ(ShellQuote::quote("caf\u00E9"), "'caf\u00E9'");
    EXPECT_EQ(ShellQuote::quote("~"), "'~'");
}

TEST(ShellQuoteTests, SurvivesTheShell) {
    // Left bare, many of these would be changed by the shell: "*" becomes file names, "${HOME}" a
    // folder, and ";" ends the command.
    const std::string words[] = {
        "plain/path-1.2", "with space", "it's", "''", "$(echo pwned)", "`echo pwned`", "line\nbreak",
        "'; echo INJECTED; '", "${HOME}", "*", "~", "back\\slash", "\"double\"", "tab\there", "!event",
        "caf\u00E9 " + kFamily, "-n", "a;b|c&d>e<f", "",
    };
    for (const auto& w : words) EXPECT_EQ(shellEcho(ShellQuote::quote(w)), w) << w;
}

TEST(ShellQuoteTests, CdAnd) {
    // With no folder, or an empty one, the command stands alone. Otherwise the folder is quoted
    // where needed, the command is passed on as written, and && keeps it from running when cd
    // fails.
    EXPECT_EQ(ShellQuote::cdAnd(std::nullopt, "claude --resume x"), "claude --resume x");
    EXPECT_EQ(ShellQuote::cdAnd("", "claude --resume x"), "claude --resume x");
    EXPECT_EQ(ShellQuote::cdAnd("/src/app", "codex resume 1"), "cd /src/app && codex resume 1");
    EXPECT_EQ(ShellQuote::cdAnd(std::optional<std::string>("/my dir"), "x"), "cd '/my dir' && x");

    // The shell really lands in a folder with awkward characters in its name.
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time apart. The awkward name is a folder inside that
    // one, so removing the parent at the end clears both.
    fs::path dir = fs::temp_directory_path() / ("ludrel-quote-" + std::to_string(::getpid())) / "it's $(x) `y`";
    fs::create_directories(dir);
    std::string cmd = ShellQuote::cdAnd(dir.string(), "pwd -P");
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[1024] = {};
    std::size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    // pwd -P prints the path with symbolic links resolved, so the expected path is made canonical
    // too; the temporary folder may itself be reached through a link.
    EXPECT_EQ(std::string(buf, n), fs::canonical(dir).string() + "\n");
    fs::remove_all(dir.parent_path());
}

}  // namespace text_tests

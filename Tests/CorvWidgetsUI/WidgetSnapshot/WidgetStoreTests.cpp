/*
 * Checks the widget snapshot's path from struct to JSON text to file and back. The decode tests
 * feed hand-written JSON and expect a full value or an empty optional. The encode tests pin the
 * exact text, compare it with what nlohmann::json writes for the same values, and decode it again
 * to compare structs. The file tests point XDG_DATA_HOME at a temporary folder, since the store
 * derives its paths from that variable, and then read good, cut, oversized and unreadable files.
 */
#include "CorvWidgetsUI/WidgetSamples/WidgetSamples.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace corvwidgets::widget_store_tests {
namespace {

namespace fs = std::filesystem;
using WS = WidgetSnapshot;

// The palette object as raw JSON, spliced into the texts below. It carries light, dark and brand
// but no accent, so the cases that decode with it also show that accent may be missing.
const std::string kPalette = R"({"light":["#111111"],"dark":["#222222"],"brand":"#333333"})";

// Builds the JSON of one card. The extra text lands right after the palette value, so it has to
// bring its own leading comma, as in ,"mood":"fine". Passing named as false drops that key and
// nothing else, which leaves a card short of one required field.
std::string card(const std::string& extra, bool named = true) {
    return R"({"id":"c1","agent":"claude","title":"t","path":"~/p","spanSeconds":1,"activeSeconds":1,"tokens":5,)"
           R"("prompts":1,"artifacts":0,"favorite":false,)" +
           std::string(named ? R"("named":true,)" : "") + R"("palette":)" + kPalette + extra + "}";
}

// One missing or mistyped required value, however deeply nested, refuses the whole text; there is
// no partial result.
TEST(WidgetStoreDecode, KeepsOrRefusesTheWholeFile) {
    struct Case {
        const char* what;
        std::string json;
        bool decodes;
    };
    // STATE is a marker that withState swaps for a real state name; the text is not decoded with
    // the marker in it.
    const std::string session =
        R"({"id":"s","agent":"codex","title":"t","project":"p","state":"STATE","palette":)" + kPalette + "}";
    // Works on a copy of the session text, so the marker is still there for the next call. The 5
    // is the length of STATE.
    auto withState = [&](const std::string& state) {
        std::string s = session;
        s.replace(s.find("STATE"), 5, state);
        return R"({"agents":[],"generatedAt":1,"working":[)" + s + "]}";
    };
    // Wraps one window object in an otherwise complete agent, so the window alone decides whether
    // the text decodes.
    auto agentWith = [&](const std::string& window) {
        return R"({"agents":[{"id":"claude","name":"Claude","windows":[)" + window + R"(],"palette":)" + kPalette +
               R"(,"working":0}],"generatedAt":1,"working":[]})";
    };
    // The cases come in pairs that mark the line between optional and required: null for today
    // counts as absent, while null for working refuses the file; a card may lack state but not
    // named; a window may lack its reset time but not its percent. A value that is present must
    // still have the right type, even in an optional field, as the cost given as text shows.
    const Case cases[] = {
        {"the minimal file", R"({"agents":[],"generatedAt":1700000000.5,"working":[]})", true},
        {"today null is absent", R"({"agents":[],"generatedAt":1,"working":[],"today":null})", true},
        {"working null", R"({"agents":[],"generatedAt":1,"working":null})", false},
        {"no working", R"({"agents":[],"generatedAt":1})", false},
        {"a card without named", R"({"agents":[],"generatedAt":1,"working":[],"recent":[)" + card("", false) + "]}",
         false},
        {"a card without state", R"({"agents":[],"generatedAt":1,"working":[],"recent":[)" + card("") + "]}", true},
        {"a window without percent", agentWith(R"({"id":"five_hour","label":"Session"})"), false},
        {"a window without a reset time", agentWith(R"({"id":"five_hour","label":"Session","percent":42})"), true},
        {"state idle", withState("idle"), false},
        {"state waiting", withState("waiting"), true},
        {"unknown keys everywhere",
         R"({"agents":[],"generatedAt":1,"working":[],"version":3,"recent":[)" + card(R"(,"mood":"fine")") + "]}",
         true},
        {"1.5 for an Int", R"({"agents":[],"generatedAt":1,"working":[],"today":{"tokens":1.5,"prompts":1,"activeSeconds":1}})",
         false},
        {"a string for an optional Double",
         R"({"agents":[],"generatedAt":1,"working":[],"today":{"tokens":1,"cost":"1","prompts":1,"activeSeconds":1}})",
         false},
        {"ISO text for a date", R"({"agents":[],"generatedAt":"2026-12-18T08:00:00Z","working":[]})", false},
        {"an accent of three still decodes",
         R"({"agents":[],"generatedAt":1,"working":[],"corv":{"light":[],"dark":[],"brand":"#fff","accent":["#1","#2","#3"]}})",
         true},
        {"hours of the wrong type", R"({"agents":[],"generatedAt":1,"working":[],"hours":[[1,"2"]]})", false},
        {"not an object", R"([])", false},
        {"truncated", R"({"agents":[],"generatedAt":1,"work)", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetStore::decode(c.json).has_value(), c.decodes) << c.what;
}

// Both fractions used here, .25 and .0, are exact in binary, so the values can be compared with
// plain equality.
TEST(WidgetStoreDecode, ReadsValuesAsWritten) {
    auto minimal = WidgetStore::decode(R"({"agents":[],"generatedAt":1700000000.25,"working":[],"today":null})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(*minimal, (WS{.generatedAt = 1700000000.25}));

    auto percent = WidgetStore::decode(R"({"agents":[{"id":"claude","name":"Claude","windows":[{"id":"five_hour",)"
                                       R"("label":"Session","percent":42}],"palette":)" +
                                       kPalette + R"(,"working":2}],"generatedAt":1,"working":[]})");
    ASSERT_TRUE(percent);
    // The at() calls throw if an array came back too short, which covers the plain indexing on the
    // next line. The JSON integer 42 is accepted for a floating-point field.
    EXPECT_EQ(percent->agents.at(0).windows.at(0).percent, 42.0);
    EXPECT_FALSE(percent->agents[0].windows[0].resetsAt);
}

TEST(WidgetStoreEncode, WritesSortedCompactKeysAndLeavesAbsentFieldsOut) {
    // The two lists are written even when empty, because decode refuses a text without working.
    // Unset optional fields leave no key at all, not a null.
    EXPECT_EQ(WidgetStore::encode(WS{.generatedAt = 12.5}), R"({"agents":[],"generatedAt":12.5,"working":[]})");

    WS s{.generatedAt = 1};
    WS::Card c{.id = "x", .agent = "claude", .account = "claude", .accountName = "Work", .accountColor = "#fff",
               .title = "t", .path = "p", .branch = "main", .state = WS::Session::State::open, .updated = 2,
               .created = 1, .model = "Opus", .cost = 1.0};
    s.recent = std::vector<WS::Card>{c};
    std::string text = *WidgetStore::encode(s);
    // Byte order of the keys: a prefix comes before the longer key (account, accountColor), and
    // capital C sorts before capital N.
    const char* order[] = {"account", "accountColor", "accountName", "activeSeconds", "agent", "artifacts",
                           "branch", "cost", "created", "favorite", "id", "model", "named", "palette", "path",
                           "prompts", "spanSeconds", "state", "title", "tokens", "updated"};
    // The search starts at the card, so equal key names earlier in the text, such as those of the
    // snapshot itself, cannot match.
    std::size_t at = text.find(R"("recent":[{)");
    ASSERT_NE(at, std::string::npos);
    for (const char* key : order) {
        // Each search begins where the last key was found, so a key written too early is not found
        // again and the test stops there. The closing quote and colon keep account from matching
        // accountColor.
        std::size_t next = text.find("\"" + std::string(key) + "\":", at);
        ASSERT_NE(next, std::string::npos) << key;
        EXPECT_GT(next, at) << key;
        at = next;
    }
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("focus"), std::string::npos);
}

// Every record with every field, odd texts and numbers among them: the text the host of any build reads.
WS everything() {
    // The eighth of a second is exact in binary; subtracting 0.001 further down gives a value that
    // is not, so the golden text also pins how such a fraction is printed.
    constexpr double now = 1766000000.125;
    WS s{.generatedAt = now};
    s.agents = {WS::Agent{.id = "claude~1a2b3c4d", .name = "Claude", .agent = "claude", .account = "Work \"main\"",
                          .accountColor = "#0A84FF", .plan = "Max", .windows = {{"five_hour", "Session", 42, now + 8100},
                                                                                 {"seven_day", "Weekly", 99.5, std::nullopt}},
                          .palette = WidgetSamples::pal("claude"), .working = 3, .note = "Rate\tlimited",
                          .asOf = now - 0.001},
                WS::Agent{.id = "codex", .name = "Codex", .palette = WidgetSamples::pal("codex"), .note = "Signed out"}};
    // Fields are given by position here: id, agent, account, title, project, state, since,
    // palette. The texts mix a backslash, control bytes and characters outside ASCII, and the
    // since value is negative zero.
    s.working = {WS::Session{"s1", "codex", "codex~1a2b3c4d", "Fix \\ the \x01\x1f\x7f tests …", "api",
                             WS::Session::State::waiting, -0.0, WidgetSamples::pal("codex")},
                 WS::Session{"s2", "claude", std::nullopt, "🚀 ship\r\n\b\f", "", WS::Session::State::running,
                             std::nullopt, WidgetSamples::pal("claude")}};
    // Both ends of the 64-bit range: neither would survive a detour through double unchanged in
    // its digits.
    s.today = WS::Totals{.tokens = std::numeric_limits<int64_t>::max(), .cost = 1e21, .prompts = -1,
                         .activeSeconds = std::numeric_limits<int64_t>::min()};
    // The second name holds a lone 0xFF byte and ends in the middle of a three-byte sequence, so
    // it is not valid UTF-8.
    s.choices = std::vector<WS::Choice>{{"agent:codex", "Codex", "codex", true, WidgetSamples::pal("codex")},
                                        {"agent:qwen", "Qwen \xff Code \xe2\x82", "qwen", false, WidgetSamples::pal("qwen")}};
    s.focus = WS::Focus{{"Codex", "x"}, WidgetSamples::pal("codex"), "codex"};
    // Has to run before the lines below: they dereference projects and tiles, which nothing
    // earlier in this function sets.
    s = WidgetSamples::filled(s, now, ludrel::Calendar::utc());
    s.projects->push_back(WS::Project{"tiny", 1, 0, 1e-7});
    // The largest finite double, followed by the smallest positive one: the extremes of exponent a
    // cost can have.
    s.projects->push_back(WS::Project{"huge", 2, 3, 1.7976931348623157e308});
    s.projects->push_back(WS::Project{"least", 2, 3, 5e-324});
    s.tiles->at(0).last.reset();
    return s;
}

TEST(WidgetStoreEncode, GoldenTextOfEveryRecord) {
    const std::string text = *WidgetStore::encode(everything());
    const std::string goldenPath = std::string(TOVARIN_FIXTURES) + "/widgets/encoded-snapshot.json";
    // If the golden file is missing, the stream yields an empty string, so the comparison fails
    // and the new text is written out as for any other difference.
    std::ifstream in(goldenPath, std::ios::binary);
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text != golden) {
        fs::create_directories(std::string(TOVARIN_ARTIFACTS) + "/widgets");
        std::ofstream(std::string(TOVARIN_ARTIFACTS) + "/widgets/encoded-snapshot.json", std::ios::binary) << text;
        // Records the failure without ending the test, so the check against the generic writer
        // below still runs on the new text.
        ADD_FAILURE() << "the encoding changed; the new text is in the artifacts' widgets folder";
    }
    // The same text as a generic writer of sorted, compact JSON gives for the values.
    EXPECT_EQ(nlohmann::json::parse(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), text);
}

TEST(WidgetStoreEncode, RoundTripsEveryRecord) {
    // The lines below rely on the placeholder having at least one agent and two recent cards.
    WS full = WS::placeholder(1766000000.125);
    full.working.push_back(WS::Session{"s1", "codex", "codex~1a2b3c4d", "Fix the tests", "api",
                                       WS::Session::State::waiting, 1766000000.5, WidgetSamples::pal("codex")});
    full.choices = std::vector<WS::Choice>{{"agent:codex", "Codex", "codex", true, WidgetSamples::pal("codex")}};
    full.agents[0].note = "Rate limited";
    full.agents[0].asOf = 1765999000.75;
    full.focus = WS::Focus{{"Codex"}, WidgetSamples::pal("codex"), "codex"};
    full.appearance = "dark";
    auto back = WidgetStore::decode(*WidgetStore::encode(full));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, full);

    WS reordered = full;
    // The round trip proves something only if equality notices differences. Swapping two cards
    // shows that order counts, and the changed time below shows that a single number does.
    std::swap(reordered.recent->at(0), reordered.recent->at(1));
    EXPECT_NE(reordered, full);
    WS later = full;
    later.generatedAt += 1;
    EXPECT_NE(later, full);
}

// JSON has no way to write NaN or infinity. An optional field with such a value is left out, while
// the required percent is clamped: positive infinity comes back as the largest double.
TEST(WidgetStoreEncode, NumbersThatAreNotFiniteNeverStopTheWrite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    WS s{.generatedAt = 1};
    s.today = WS::Totals{.tokens = 5, .cost = nan};
    s.agents.push_back(WS::Agent{.id = "claude", .name = "Claude", .windows = {{"five_hour", "Session", inf, nan}}});
    s.projects = std::vector<WS::Project>{{"p", 1, 2, -inf}};
    auto text = WidgetStore::encode(s);
    ASSERT_TRUE(text);
    auto back = WidgetStore::decode(*text);
    ASSERT_TRUE(back) << *text;
    EXPECT_FALSE(back->today->cost);
    EXPECT_EQ(back->today->tokens, 5);
    EXPECT_EQ(back->agents[0].windows[0].percent, std::numeric_limits<double>::max());
    EXPECT_FALSE(back->agents[0].windows[0].resetsAt);
    EXPECT_FALSE(back->projects->at(0).cost);
}

// The last byte is invalid UTF-8 and need not come back as it was, so only the first 10000 bytes
// are compared.
TEST(WidgetStoreEncode, LongTitlesWithLineBreaksSurvive) {
    WS s{.generatedAt = 1};
    std::string title(10000, 'a');
    title[5000] = '\n';
    title[6000] = '\r';
    s.recent = std::vector<WS::Card>{WS::Card{.id = "c", .agent = "claude", .title = title + "\xff"}};
    auto back = WidgetStore::decode(*WidgetStore::encode(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->recent->at(0).title.substr(0, 10000), title);
}

// The writer's own escaping against the generic writer's, for the byte sequences where UTF-8 is
// easy to get wrong: overlong forms, surrogates, code points past U+10FFFF, cut sequences.
TEST(WidgetStoreEncode, TextIsWrittenAsAGenericWriterWritesIt) {
    // Next to the broken sequences stand their valid neighbours: ed 9f bf is U+D7FF, the last code
    // point before the surrogates, and f4 8f bf bf is U+10FFFF. One literal is split before its b,
    // since b is a hex digit and would be read as part of the escape.
    const char* texts[] = {"plain", "\"quoted\" \\ /", "\x01\x1f\x7f\b\f\n\r\t", "caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x9a\x80",
                           "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xed\x9f\xbf", "\xf4\x8f\xbf\xbf",
                           "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xe2\x82", ("a\xe2\x82" "b"), "\x80", "\xff\xfe"};
    for (const char* text : texts) {
        const WS s{.published = std::vector<WS::Page>{{.url = "u", .title = text, .symbol = "globe"}}};
        // Compact output with UTF-8 kept as it is. The replace handler writes U+FFFD for invalid
        // bytes where the default would throw.
        const std::string generic =
            nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // The generic text already has its quotes, so it is spliced in without any. The unset time
        // is written as 0.0, not 0.
        EXPECT_EQ(WidgetStore::encode(s), R"({"agents":[],"generatedAt":0.0,"published":[{"symbol":"globe","title":)" +
                                              generic + R"(,"url":"u"}],"working":[]})")
            << testing::PrintToString(std::string(text));
    }
}

TEST(WidgetSnapshotRecords, CardProjectAndAgentGlyph) {
    struct Case {
        const char* path;
        const char* project;
    };
    // The project is the last non-empty part of the path: a trailing or doubled slash is skipped,
    // but a lone slash stays a slash.
    for (const Case& c : {Case{"~/code/payments-api", "payments-api"}, Case{"~/code/payments-api/", "payments-api"},
                          Case{"payments-api", "payments-api"}, Case{"", ""}, Case{"/", "/"}, Case{"a//b", "b"}})
        EXPECT_EQ(WS::Card{.path = c.path}.project(), c.project) << c.path;

    EXPECT_EQ(WS::Agent{.id = "claude~1234abcd"}.glyph(), "claude~1234abcd");
    // An agent that is set but empty wins over the id; only an unset one falls back to it. The
    // extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((WS::Agent{.id = "claude~1234abcd", .agent = ""}.glyph()), "");
    EXPECT_EQ((WS::Agent{.id = "claude~1234abcd", .agent = "claude"}.glyph()), "claude");
}

class WidgetStoreFiles : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/widgetstore-XXXXXX";
        dir_ = mkdtemp(pattern);
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
        setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (old_) {
            setenv("XDG_DATA_HOME", old_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        // With an error code these calls report failure instead of throwing out of the teardown.
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }
    std::string dir_;
    // Empty when the variable was not set, so that TearDown removes it instead of leaving it set
    // to an empty string.
    std::optional<std::string> old_;
};

TEST_F(WidgetStoreFiles, FindsTheFolderAndReadsOnlyWholeSnapshots) {
    EXPECT_EQ(WidgetStore::directory(), dir_ + "/Tovarin/Widgets");
    EXPECT_EQ(WidgetStore::glyphPath("codex", false), dir_ + "/Tovarin/Widgets/glyph-codex-light.png");
    EXPECT_EQ(WidgetStore::glyphPath("codex", true), dir_ + "/Tovarin/Widgets/glyph-codex-dark.png");
    EXPECT_FALSE(WidgetStore::read());  // no file yet
    EXPECT_FALSE(fs::exists(WidgetStore::directory()));  // and the reader made no folder

    fs::create_directories(WidgetStore::directory());
    std::string bytes = *WidgetStore::encode(WS::placeholder(1766000000));
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the read.
    std::ofstream(WidgetStore::snapshotPath()) << bytes;
    ASSERT_TRUE(WidgetStore::read());

    std::ofstream(WidgetStore::snapshotPath()) << bytes.substr(0, bytes.size() / 2);
    EXPECT_FALSE(WidgetStore::read());
}

TEST_F(WidgetStoreFiles, BadFilesGiveNoSnapshotInBoundedTime) {
    std::string big = dir_ + "/big.json";
    {
        std::ofstream out(big);
        out << R"({"agents":[],"generatedAt":1,"working":[],"pad":")";
        std::string chunk(1 << 20, 'x');
        // 50 chunks of 1 MiB. The JSON is well formed and unknown keys are accepted, so the
        // content gives no ground for refusal; the size does.
        for (int i = 0; i < 50; ++i) out << chunk;
        out << "\"}";
    }
    EXPECT_FALSE(WidgetStore::readFile(big));

    std::string fifo = dir_ + "/fifo.json";
    // A plain blocking open of a FIFO for reading would wait for a writer and hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(WidgetStore::readFile(fifo));  // returns at once: nobody writes to it

    EXPECT_FALSE(WidgetStore::readFile(dir_));  // a folder

    std::string locked = dir_ + "/locked.json";
    std::ofstream(locked) << *WidgetStore::encode(WS{.generatedAt = 1});
    chmod(locked.c_str(), 0);
    // Root can read a file whatever its mode, so the check means something only for other users.
    if (geteuid() != 0) {
        EXPECT_FALSE(WidgetStore::readFile(locked));
    }
}

}  // namespace
}  // namespace corvwidgets::widget_store_tests

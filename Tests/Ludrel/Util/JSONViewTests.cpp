/*
 * Compares the views from JSONLine::parse with the loose objects from JSONL::object by parsing the
 * same text both ways and asking both for the same keys. Further tests follow chains through
 * absent members and lines that need repair before they parse. A view lasts only until the next
 * JSONLine::parse, so each test is done with one view before it parses another line.
 */
#include "Ludrel/Util/JSONView.h"

#include <gtest/gtest.h>

#include "Ludrel/Util/JSONL.h"

using namespace ludrel;

namespace {

// Every getter of a view against the loose object's, for each member of the object.
void expectSameGetters(std::string_view text) {
    SCOPED_TRACE(std::string(text));
    const std::optional<JSONObject> loose = JSONL::object(text);
    // A fatal assertion returns from this helper only, so the caller's loop still goes on to its
    // next text.
    ASSERT_TRUE(loose);
    const std::optional<JSONView> view = JSONLine::parse(text, false);
    ASSERT_TRUE(view);
    // A key that none of the texts contain, so the answers for an absent member are compared too.
    std::vector<std::string> keys = {"missing"};
    for (const auto& [key, value] : *loose) keys.push_back(key);
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(view->contains(key), loose->contains(key));
        EXPECT_EQ(view->strView(key), loose->strView(key));
        EXPECT_EQ(view->nonEmpty(key), loose->nonEmpty(key));
        EXPECT_EQ(view->int_(key), loose->int_(key));
        EXPECT_EQ(view->double_(key), loose->double_(key));
        EXPECT_EQ(view->bool_(key), loose->bool_(key));
        // The view answers with another view and the loose object with a pointer, so these two
        // lines compare presence; contents follow where the loose side has some.
        EXPECT_EQ(static_cast<bool>(view->dict(key)), loose->dict(key) != nullptr);
        EXPECT_EQ(static_cast<bool>(view->arr(key)), loose->arr(key) != nullptr);
        if (const JSONObject* d = loose->dict(key)) EXPECT_EQ(view->dict(key).looseObject(), *d);
        if (const JSONValue* v = loose->find(key)) EXPECT_EQ(view->find(key).loose(), *v);
    }
    EXPECT_EQ(view->looseObject(), *loose);
}

}  // namespace

TEST(JSONView, GettersFollowTheLooseObjectsRules) {
    const char* texts[] = {
        R"({"s":"text","e":"","i":42,"neg":-7,"u":18446744073709551615,"d":2.5,"big":1e300,"t":true,"f":false,"z":null})",
        R"({"n":"12","sn":" 12","x":"1.5e3","bad":"12abc","inf":"inf","hex":"0x10","plus":"+3"})",
        R"({"o":{"a":1,"b":[1,2]},"a":[{"k":1},2,"x"],"one":1,"zero":0,"half":0.5})",
        R"({"k":1,"k":"last"})",  // a repeated key keeps its last value
        R"({"p":0.1,"m":-0.0,"e":1.5e-7,"esc":"a\"b\\c\u00e9\ud83d\ude00","nest":{"k":[1,{"k":2}],"k":"v"}})",
    };
    for (const char* t : texts) expectSameGetters(t);
}

TEST(JSONView, AbsentViewsChainAndMembersComeInOnePass) {
    const auto view = JSONLine::parse(R"({"type":"x","payload":{"id":"p","n":[{"a":1},{"a":2},3]},"type":"y"})", false);
    ASSERT_TRUE(view);
    // An absent member gives a false view that can still be asked, so the chain needs no check
    // between its steps.
    EXPECT_FALSE(view->dict("nothing").dict("deeper").strView("id"));
    EXPECT_EQ(view->dict("payload").strView("id"), std::string_view("p"));
    // Results follow the order of the names asked for; `type` occurs twice in the text and gives
    // the later "y".
    auto [type, payload, missing] = view->members({"type", "payload", "missing"});
    EXPECT_EQ(type.strView(), std::string_view("y"));
    EXPECT_TRUE(payload.isObject());
    EXPECT_FALSE(missing);
    int64_t sum = 0;
    // 1 + 2 = 3: the bare number in the array adds nothing here, though size() below counts it.
    view->dict("payload").arr("n").eachObject([&](JSONView o) { sum += o.int_("a").value_or(0); });
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(view->dict("payload").arr("n").size(), 3u);
    EXPECT_EQ(view->dict("payload").size(), 0u);  // an object has no elements
    EXPECT_EQ(view->arr("missing").size(), 0u);
    EXPECT_FALSE(view->empty());
    EXPECT_TRUE(JSONLine::parse("{}", false)->empty());  // the next parse: `view` is no longer valid
}

TEST(JSONLine, RefusedLinesAreRepairedAndParsedAgain) {
    struct Case {
        const char* name;
        std::string line;
        std::optional<std::string> text;  // the "t" member read back; absent: no object
    };
    // The literal is split after \xFF because a hex escape would otherwise take the following b as
    // another digit.
    const Case cases[] = {
        {"plain", R"({"t":"ok"})", "ok"},
        {"byte that is not UTF-8", "{\"t\":\"a\xFF" "b\"}", "a\xEF\xBF\xBD" "b"},
        {"lone surrogate escape", R"({"t":"x\ud800y"})", "x\xEF\xBF\xBDy"},
        {"number beyond 64 bits", R"({"t":"n","big":123456789012345678901234567890})", "n"},
        {"not an object", "[1,2]", std::nullopt},
        {"broken", R"({"t":)", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = JSONLine::parse(c.line, false);
        EXPECT_EQ(view.has_value(), c.text.has_value());
        // The check above does not stop the test, so both sides must be present before the view is
        // read.
        if (view && c.text) EXPECT_EQ(view->str("t"), c.text);
    }
}

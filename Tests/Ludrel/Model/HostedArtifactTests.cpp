/*
 * Feeds pairs of tool calls and results to a collector and checks the pages it builds from them. A
 * call waits under its identifier until a result with the same identifier arrives; a successful
 * publication then makes or updates a page, and a deletion marks one. Pages are looked up by key
 * or by address, and build() returns them sorted, on request with a check of their source paths.
 * State builds up between calls, so the order within a test matters.
 */
#include "Ludrel/Model/HostedArtifact.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace ludrel;

namespace {

const std::string U1 = "https://pages.example/p/abc";
const std::string U2 = "https://pages.example/p/def";

JSONObject publish(std::initializer_list<JSONObject::Member> extra = {}) {
    JSONObject o{{"action", "publish"}};
    for (const auto& [k, v] : extra) o.set(k, v);
    return o;
}

}  // namespace

TEST(HostedArtifactCollector, WhichCallsAreKept) {
    // Here kept says whether the call waits for a result. An action that is not a string counts as
    // a publication, like a missing one, but an empty string is an action of its own and is
    // dropped. For asset, true and 1 exclude the call, while the string does not.
    const struct {
        const char* name;
        JSONObject input;
        bool kept;
    } cases[] = {
        {"publish", JSONObject{{"action", "publish"}}, true},
        {"delete", JSONObject{{"action", "delete"}}, true},
        {"no action", JSONObject{}, true},
        {"numeric action counts as publish", JSONObject{{"action", 3}}, true},
        {"other action", JSONObject{{"action", "quickstart"}}, false},
        {"empty action", JSONObject{{"action", ""}}, false},
        {"asset true", JSONObject{{"asset", true}}, false},
        {"asset 1", JSONObject{{"asset", 1}}, false},
        {"asset false", JSONObject{{"asset", false}}, true},
        {"asset \"true\" (a string is no flag)", JSONObject{{"asset", "true"}}, true},
    };
    for (const auto& c : cases) {
        HostedArtifactCollector h;
        h.call("c1", c.input);
        EXPECT_EQ(h.waitingCount(), c.kept ? 1u : 0u) << c.name;
        JSONObject result{{"url", U1}};
        h.result("c1", false, &result, 1.0);
        // A deletion waits too but does not publish, so kept cannot predict a page count for it.
        if (c.input.str("action") != "delete") {
            EXPECT_EQ(h.count(), c.kept ? 1 : 0) << c.name;
        }
    }
}

TEST(HostedArtifactCollector, OverflowForgetsOnlyTheOldestWaitingCall) {
    HostedArtifactCollector h;
    // One call more than the 64 that can wait: c64 pushes out c0, whose result then finds no call
    // and makes no page.
    for (int i = 0; i < 65; ++i) h.call("c" + std::to_string(i), publish());
    EXPECT_EQ(h.waitingCount(), 64u);
    for (int i = 0; i < 65; ++i) {
        JSONObject result{{"url", "https://pages.example/p/" + std::to_string(i)}};
        h.result("c" + std::to_string(i), false, &result, static_cast<double>(i));
    }
    EXPECT_EQ(h.count(), 64);
    EXPECT_EQ(h.page("https://pages.example/p/0"), nullptr) << "the oldest call was dropped";
    EXPECT_NE(h.page("https://pages.example/p/64"), nullptr);

    // A repeated identifier replaces the waiting call and becomes the newest.
    HostedArtifactCollector r;
    // The label comes from the call's input, so it tells which of the two calls the result was
    // paired with.
    r.call("a", publish({{"label", "first"}}));
    r.call("a", publish({{"label", "second"}}));
    EXPECT_EQ(r.waitingCount(), 1u);
    JSONObject result{{"url", U1}};
    r.result("a", false, &result, std::nullopt);
    EXPECT_EQ(r.build(false).at(0).versions.at(0).label, "second");
}

TEST(HostedArtifactCollector, ResultsPairWithTheirCallsOnce) {
    HostedArtifactCollector h;
    JSONObject result{{"url", U1}};
    h.result("nobody", false, &result, 1.0);
    EXPECT_EQ(h.count(), 0);

    h.call("c1", publish());
    h.result("c1", true, &result, 1.0);  // error: the call leaves no trace
    // The failed result already used up c1, so a later success under the same identifier has
    // nothing to complete.
    h.result("c1", false, &result, 2.0);
    EXPECT_EQ(h.count(), 0);

    h.call("c2", publish());
    h.result("c2", false, &result, 3.0);
    h.result("c2", false, &result, 4.0);  // already answered
    ASSERT_EQ(h.count(), 1);
    EXPECT_EQ(h.build(false)[0].versions.size(), 1u);

    h.call("c3", publish());
    JSONObject noURL{{"artifact_id", "x"}};
    h.result("c3", false, &noURL, 5.0);
    h.call("c4", publish());
    h.result("c4", false, nullptr, 5.0);
    EXPECT_EQ(h.count(), 1) << "a publication without an address makes nothing";
}

TEST(HostedArtifactCollector, PagesAreFoundByIdAndAddress) {
    // The same artifact_id under two addresses: one page, two versions, both addresses known.
    HostedArtifactCollector h;
    h.call("1", publish());
    JSONObject r1{{"url", U1}, {"artifact_id", "art"}, {"seq", 1}};
    h.result("1", false, &r1, 10.0);
    h.call("2", publish());
    // The shared artifact_id finds the page although U2 is new; the page's url moves to U2, and U1
    // still leads to it.
    JSONObject r2{{"url", U2}, {"artifact_id", "art"}, {"seq", 2}};
    h.result("2", false, &r2, 20.0);
    ASSERT_EQ(h.count(), 1);
    const HostedArtifact* page = h.page("art");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->url, U2);
    EXPECT_EQ(page->versions.size(), 2u);
    EXPECT_EQ(page->latestNumber(), 2);

    // A known address wins over another artifact_id.
    h.call("3", publish());
    // U1 leads to the page "art" in spite of the new artifact_id, so no second page appears. The
    // url moves back to U1, and this version makes three.
    JSONObject r3{{"url", U1}, {"artifact_id", "other"}};
    h.result("3", false, &r3, 30.0);
    EXPECT_EQ(h.count(), 1);
    EXPECT_EQ(h.page("art")->url, U1);
    EXPECT_EQ(h.page("art")->versions.size(), 3u);

    // Deleting by the first address reaches the page too.
    h.call("4", JSONObject{{"action", "delete"}, {"url", U2}});
    h.result("4", false, nullptr, 40.0);
    EXPECT_TRUE(h.page("art")->deleted);

    // Without an artifact_id the address is the key; an input "url" is a further address.
    HostedArtifactCollector k;
    // The address in the call's input differs from the one in the result; both must lead to the
    // same page, or the deletion below would miss it.
    k.call("1", publish({{"url", "https://alias.example/x"}}));
    JSONObject r{{"url", U1}};
    k.result("1", false, &r, 1.0);
    ASSERT_NE(k.page(U1), nullptr);
    k.call("2", JSONObject{{"action", "delete"}, {"url", "https://alias.example/x"}});
    k.result("2", false, nullptr, 2.0);
    EXPECT_TRUE(k.page(U1)->deleted);
}

TEST(HostedArtifactCollector, DeletionAndRepublication) {
    auto publishAt = [](HostedArtifactCollector& h, const std::string& id, double at) {
        h.call(id, publish());
        JSONObject r{{"url", U1}};
        h.result(id, false, &r, at);
    };
    // The input is taken by value so that the action can be set on it. A null result is enough for
    // a deletion to take effect, unlike for a publication.
    auto deleteBy = [](HostedArtifactCollector& h, const std::string& id, JSONObject input) {
        input.set("action", "delete");
        h.call(id, input);
        h.result(id, false, nullptr, std::nullopt);
    };

    HostedArtifactCollector h;
    publishAt(h, "1", 1.0);
    deleteBy(h, "2", JSONObject{{"url", U1}});
    // Deletion sets a flag and keeps the page with its versions, so the next publication can clear
    // the flag and reach two versions.
    EXPECT_TRUE(h.page(U1)->deleted);
    EXPECT_EQ(h.count(), 1);
    publishAt(h, "3", 2.0);
    EXPECT_FALSE(h.page(U1)->deleted);
    EXPECT_EQ(h.page(U1)->versions.size(), 2u);

    HostedArtifactCollector p;
    publishAt(p, "1", 1.0);
    deleteBy(p, "2", JSONObject{{"url", U1}, {"path", "/x/page.html"}});
    EXPECT_FALSE(p.page(U1)->deleted) << "a deletion naming a path changes nothing";
    // An empty address and one that belongs to no page both change nothing. The last component of
    // the second, "else", is no page's key, in contrast to the case below.
    deleteBy(p, "3", JSONObject{{"url", ""}});
    deleteBy(p, "4", JSONObject{{"url", "https://never.example/else"}});
    EXPECT_FALSE(p.page(U1)->deleted);

    // An unseen address whose last component is a page's key.
    HostedArtifactCollector k;
    k.call("1", publish());
    // The artifact_id makes the key "abc". The deletion's full address is unknown, but its last
    // component equals that key.
    JSONObject r{{"url", U1}, {"artifact_id", "abc"}};
    k.result("1", false, &r, 1.0);
    deleteBy(k, "2", JSONObject{{"url", "https://elsewhere.example/abc"}});
    EXPECT_TRUE(k.page("abc")->deleted);
}

TEST(HostedArtifactCollector, FieldsOfAPublication) {
    const struct {
        const char* name;
        JSONObject input;
        JSONObject result;
        // Title and source prefer the result's title and path and fall back to the input's title
        // and file_path; an empty string counts as missing. Summary and label come from the
        // input's description and label.
        std::optional<std::string> title, summary, source, label;
        // The number is read from seq, which may be a number or a string holding an integer: 4 and
        // "3" are read, while "3.0" gives none.
        std::optional<int64_t> number;
    } cases[] = {
        {"result fields win",
         publish({{"title", "in"}, {"file_path", "/in.html"}, {"description", "d"}, {"label", "v1"}}),
         JSONObject{{"url", U1}, {"title", "out"}, {"path", "/out.html"}, {"seq", 4}},
         "out", "d", "/out.html", "v1", 4},
        {"empty result title falls back to the input's",
         publish({{"title", "in"}, {"file_path", "/in.html"}}),
         JSONObject{{"url", U1}, {"title", ""}, {"path", ""}},
         "in", std::nullopt, "/in.html", std::nullopt, std::nullopt},
        {"seq as an integer string", publish(), JSONObject{{"url", U1}, {"seq", "3"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, 3},
        {"seq as a decimal string", publish(), JSONObject{{"url", U1}, {"seq", "3.0"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        HostedArtifactCollector h;
        h.call("1", c.input);
        h.result("1", false, &c.result, 7.0);
        ASSERT_EQ(h.count(), 1) << c.name;
        const auto pages = h.build(false);
        const HostedArtifact& p = pages[0];
        EXPECT_EQ(p.title, c.title) << c.name;
        EXPECT_EQ(p.summary, c.summary) << c.name;
        EXPECT_EQ(p.source, c.source) << c.name;
        ASSERT_EQ(p.versions.size(), 1u);
        EXPECT_EQ(p.versions[0], (HostedArtifact::Version{c.number, c.label, 7.0})) << c.name;
    }

    // Later publications keep what they do not replace.
    HostedArtifactCollector h;
    h.call("1", publish({{"title", "T"}, {"description", "D"}}));
    JSONObject r{{"url", U1}};
    h.result("1", false, &r, 1.0);
    // This call has neither title nor description, so a plain overwrite would erase T and D.
    h.call("2", publish());
    h.result("2", false, &r, 2.0);
    EXPECT_EQ(h.page(U1)->title, "T");
    EXPECT_EQ(h.page(U1)->summary, "D");
}

TEST(HostedArtifactCollector, BuildSortsByLastPublicationAndChecksSources) {
    const std::string existingFolder = std::filesystem::temp_directory_path().string();
    HostedArtifactCollector h;
    auto pub = [&h](const std::string& id, const std::string& url, std::optional<double> at,
                    std::optional<std::string> path) {
        h.call(id, publish());
        JSONObject r{{"url", url}};
        if (path) r.set("path", *path);
        h.result(id, false, &r, at);
    };
    pub("1", "https://x.example/untimed", std::nullopt, std::nullopt);
    pub("2", "https://x.example/old", 10.0, existingFolder);
    pub("3", "https://x.example/new", 30.0, "/nonexistent-ludrel/page.html");
    pub("4", "https://x.example/mid", 20.0, std::nullopt);
    pub("5", "https://x.example/untimed-2", std::nullopt, std::nullopt);

    auto pages = h.build(true);
    std::vector<std::string> order;
    for (const auto& p : pages) order.push_back(p.displayTitle());
    // By time the order is 30, 20, 10; pages without a time follow in the order they came. Without
    // a title, the name shown is the last component of the source, such as page.html, or else of
    // the address, such as mid.
    EXPECT_EQ(order, (std::vector<std::string>{"page.html", "mid", PathName::lastComponent(existingFolder),
                                               "untimed", "untimed-2"}));
    EXPECT_TRUE(pages[0].sourceMissing);
    EXPECT_FALSE(pages[1].sourceMissing) << "no source is never missing";
    EXPECT_FALSE(pages[2].sourceMissing) << "an existing folder is not missing";
    // Without the check, even the page with the nonexistent path is not flagged, so a false flag
    // here says nothing about the file.
    for (const auto& p : h.build(false)) EXPECT_FALSE(p.sourceMissing);
}

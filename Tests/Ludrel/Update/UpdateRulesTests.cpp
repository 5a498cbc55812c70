// The updater's pure parts: record files, the version rule, the policy and the release notes.

#include <gtest/gtest.h>

#include "Ludrel/Update/Ed25519.h"
#include "Ludrel/Update/UpdatePolicy.h"
#include "Ludrel/Update/UpdateRecords.h"
#include "Ludrel/Update/Versions.h"
#include "Ludrel/Update/WhatsNew.h"

namespace ludrel {
namespace {

using namespace std::chrono_literals;

// A fixed base keeps the tests off the real clock, and whole seconds survive the text form of a
// time. at(-60) is one minute before at(0).
UpdateTime at(int64_t seconds) { return UpdateTime(std::chrono::seconds(1'900'000'000 + seconds)); }

// The tests dereference the result at once, so the text must be valid JSON. The refusals they
// expect come from the record readers, not from the parser.
std::optional<JSONValue> json(std::string_view text) { return JSONText::parse(text); }

TEST(UpdateRecords, FeedObjectsReadStrictly) {
    // The unknown key "extra" is ignored; strictness concerns the required keys and the types of
    // known ones.
    auto minimal = releaseFrom(*json(R"({"version":"1.0.2","url":"https://x/a.zip","signature":"c2ln","extra":1})"));
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->version, "1.0.2");
    EXPECT_FALSE(minimal->build || minimal->sha256 || minimal->notes || minimal->minimumSystemVersion);
    // In turn: build as a string, no signature, an array in place of an object, and version as a
    // number.
    for (const char* bad : {R"({"version":"1","build":"171","url":"https://x","signature":"s"})",
                            R"({"version":"1","url":"https://x"})", R"(["version"])",
                            R"({"version":1,"url":"https://x","signature":"s"})"})
        EXPECT_FALSE(releaseFrom(*json(bad))) << bad;
    // A null optional reads as absent.
    EXPECT_TRUE(releaseFrom(*json(R"({"version":"1","build":null,"url":"https://x","signature":"s"})")));
}

TEST(UpdateRecords, StateFileRoundTripAndItsRefusals) {
    UpdaterState state;
    state.lastLaunched = "1.0";
    state.lastCheck = at(0);
    state.dismissed = {"0.9"};
    const std::string text = stateFileText(toJSON(state));
    // An unset optional leaves its key out of the file; it is not written as null.
    EXPECT_EQ(text.find("\"failed\""), std::string::npos);
    EXPECT_EQ(text.find("\"banner\""), std::string::npos);
    EXPECT_LT(text.find("\"dismissed\""), text.find("\"lastCheck\""));  // keys sorted
    EXPECT_EQ(stateFrom(*json(text)), state);

    // With the optional records set, the round trip also covers the nested failure and banner,
    // including a banner whose entries are unknown.
    state.failed = FailedDownload{"1.1-5-abc", 2, at(-60)};
    state.banner = WhatsNew::Banner{"1.0", std::string("0.9"), std::nullopt};
    EXPECT_EQ(stateFrom(*json(stateFileText(toJSON(state)))), state);

    EXPECT_FALSE(stateFrom(*json(R"({"lastLaunched":"1.0"})")));  // no "dismissed"
    // Fractional seconds are refused, and one unreadable time refuses the whole state. The next
    // line is the same text without the fraction.
    EXPECT_FALSE(stateFrom(*json(R"({"dismissed":[],"lastCheck":"2026-12-15T11:48:12.500Z"})")));
    EXPECT_TRUE(stateFrom(*json(R"({"dismissed":[],"lastCheck":"2026-12-15T11:48:12Z"})")));
    // 12:48:12 at an offset of +01:00 is 11:48:12 UTC, so both texts name one moment.
    EXPECT_EQ(isoTime("2026-12-15T12:48:12+01:00"), isoTime("2026-12-15T11:48:12Z"));
    EXPECT_EQ(isoText(*isoTime("2026-12-15T11:48:12Z")), "2026-12-15T11:48:12Z");
}

TEST(UpdateRecords, StagedAndAppliedCompareEveryField) {
    StagedUpdate a{"1.1", 101, std::string("ab"), "tovarin", WhatsNew::sample(), "1.0", at(0)};
    StagedUpdate b = a;
    // A difference of one second in a single field must be enough to make two records unequal.
    b.staged = at(1);
    EXPECT_NE(a, b);
    EXPECT_EQ(stagedFrom(*json(stateFileText(toJSON(a)))), a);

    AppliedUpdate applied{"1.0", 100, "1.1", 101, {}, "/opt/t", std::nullopt, true, at(0), true};
    EXPECT_EQ(appliedFrom(*json(stateFileText(toJSON(applied)))), applied);
    // A false pending is left out of the text, so a reader must take a missing key as false.
    applied.pending = false;
    EXPECT_EQ(stateFileText(toJSON(applied)).find("pending"), std::string::npos);

    // Names match by exact case.
    EXPECT_EQ(installProblemFrom("readOnly"), InstallProblem::readOnly);
    EXPECT_FALSE(installProblemFrom("ReadOnly"));
}

TEST(UpdateRecords, BundleFactsFromReleaseFile) {
    // Here build is a string, unlike in the feed, where it must be a number. A leading plus sign
    // is accepted.
    auto info = BundleInfo::parse(R"({"identifier":"a","version":"1.2","build":"+42"})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->build, 42);
    EXPECT_FALSE(info->minimumSystemVersion);
    // The quotes are part of the table because each value is spliced in as raw JSON. Refused are
    // trailing letters, a dot, an empty string, a bare number and twenty digits, which exceed the
    // int64_t maximum of 9223372036854775807.
    for (const char* build : {"\"42a\"", "\"171.2\"", "\"\"", "42", "\"99999999999999999999\""})
        EXPECT_FALSE(BundleInfo::parse(std::string(R"({"identifier":"a","version":"1","build":)") + build + "}")) << build;
}

// The feed's signatures and the built-in key are Base64: the standard alphabet with padding, nothing else.
TEST(UpdateRecords, Base64IsStrict) {
    // The last vector gives its length because its third byte is zero, where a plain C string
    // would end. Its 24 bits split into 63, 63, 56 and 0, which are "/", "/", "4" and "A".
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Ed25519::base64Encode(bytes), text);
        EXPECT_EQ(Ed25519::base64Decode(text), bytes) << text;
    }
    // In turn: padding cut short, a single character that cannot hold a byte, a trailing newline,
    // padding in the middle, a character of the URL alphabet, a leading space, and missing
    // padding.
    for (const char* bad : {"Zg=", "Z===", "Zm9v\n", "Zm=v", "Zm9-", " Zm9v", "Zm9vYmF"})
        EXPECT_FALSE(Ed25519::base64Decode(bad)) << bad;
}

TEST(Versions, CompareByTheMendedRule) {
    // Components compare as numbers, so 1.9 is below 1.10, and missing ones count as zero, so 1.2
    // equals 1.2.0. Text after the digits has no weight, an empty component is skipped, and a
    // number too large for int64_t counts as zero, which makes that case equal to 1.0.
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.2", "1.2.0", 0},     {"1.9", "1.10", -1},   {"2.0", "2.0-beta3", 0}, {"2.0.1", "2.0-beta3", 1},
        {"", "0", 0},            {"1.01", "1.1", 0},    {"1..2", "1.2", 0},      {"1.99999999999999999999", "1.0", 0},
        {"1.10rc2", "1.10", 0},  {"abc", "0", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Versions::compare(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the sides must flip the sign, so the order is the same whichever version comes
        // first.
        EXPECT_EQ(Versions::compare(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(Versions::parts("2.0-beta3"), (std::vector<int64_t>{2, 0}));
    // No text gives no parts, yet it equals "0" above, because the missing component counts as
    // zero.
    EXPECT_TRUE(Versions::parts("").empty());
}

TEST(UpdatePolicy, SupportsProblemAndKey) {
    const SystemVersion glibc{2, 36, 0};
    for (auto [minimum, ok] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {std::nullopt, true}, {"", true}, {"abc", true}, {"2", true}, {"2.36", true}, {"2.36.1", false},
             {"2.35.99", true}, {"3.0", false}, {"2.36.0.1", false}})
        EXPECT_EQ(UpdatePolicy::supports(minimum, glibc), ok) << minimum.value_or("(none)");

    auto facts = [](std::string path, bool ro, bool pw, bool w) { return std::optional<InstallFacts>(InstallFacts{path, ro, pw, w}); };
    EXPECT_EQ(UpdatePolicy::problem(std::nullopt), InstallProblem::missing);
    // The path decides before the flags do: this install is read-only as well, but the result is
    // translocated.
    EXPECT_EQ(UpdatePolicy::problem(facts("/x/AppTranslocation/t", true, false, false)), InstallProblem::translocated);
    // Being read-only is enough, even with the other two flags true.
    EXPECT_EQ(UpdatePolicy::problem(facts("/media/t", true, true, true)), InstallProblem::readOnly);
    EXPECT_EQ(UpdatePolicy::problem(facts("/home/u/.local/share/Trash/files/t", false, true, true)), InstallProblem::inTrash);
    EXPECT_EQ(UpdatePolicy::problem(facts("/opt/t", false, false, true)), InstallProblem::notWritable);
    // A folder merely named ".trash" is not taken for the desktop's Trash of the case above.
    EXPECT_EQ(UpdatePolicy::problem(facts("/home/u/.trash/t", false, true, true)), std::nullopt);

    UpdateRelease r{"1.0.2", 171, "https://x", std::string("ABCdef"), "0123456789abcdefXYZ", {}, {}};
    // The key joins version, build and checksum, so a new build of the same version gets a new
    // key.
    EXPECT_EQ(UpdatePolicy::key(r), "1.0.2-171-ABCdef");
    r.build.reset();
    r.sha256.reset();
    // Without a build the key has 0, and without a checksum it takes the first 16 characters of
    // the signature, which drops "XYZ".
    EXPECT_EQ(UpdatePolicy::key(r), "1.0.2-0-0123456789abcdef");
}

TEST(UpdatePolicy, BackOffAndDueTimes) {
    const UpdateRelease r{"1.1", 5, "https://x", std::nullopt, "signature-text-long", {}, {}};
    const std::string key = UpdatePolicy::key(r);
    // ago counts seconds back from at(0), so a negative value puts the failure in the future. An
    // empty k means the key of r.
    auto failed = [&](int64_t failures, int64_t ago, std::string k = "") {
        return std::optional<FailedDownload>(FailedDownload{k.empty() ? key : k, failures, at(-ago)});
    };
    EXPECT_TRUE(UpdatePolicy::mayDownload(r, std::nullopt, at(0)));
    // A failure recorded for another key does not hold this release back.
    EXPECT_TRUE(UpdatePolicy::mayDownload(r, failed(1, 0, "other"), at(0)));
    // One failure blocks for 30 minutes: 1799 seconds is too soon and 1800 is enough. Five
    // failures still block one second short of a day.
    EXPECT_FALSE(UpdatePolicy::mayDownload(r, failed(1, 1799), at(0)));
    EXPECT_TRUE(UpdatePolicy::mayDownload(r, failed(1, 1800), at(0)));
    EXPECT_FALSE(UpdatePolicy::mayDownload(r, failed(5, 86399), at(0)));
    // A clock set back does not block downloads until it catches up.
    EXPECT_TRUE(UpdatePolicy::mayDownload(r, failed(3, -60), at(0)));

    EXPECT_TRUE(UpdatePolicy::checkIsDue(at(0), std::nullopt, std::nullopt));
    // The normal interval is six hours, 21600 seconds, and the exact boundary counts as due.
    EXPECT_TRUE(UpdatePolicy::checkIsDue(at(0), at(-21600), std::nullopt));
    EXPECT_FALSE(UpdatePolicy::checkIsDue(at(0), at(-21599), std::nullopt));
    // A last check that lies in the future makes a check due at once, so a clock set back cannot
    // stop the checks.
    EXPECT_TRUE(UpdatePolicy::checkIsDue(at(0), at(60), std::nullopt));
    // After a failed download the next check may come 15 minutes, 900 seconds, after the last one,
    // provided the failure's own wait is over. Here that wait of 30 minutes ended long ago, so
    // only the 900 seconds decide.
    EXPECT_FALSE(UpdatePolicy::checkIsDue(at(0), at(-899), failed(1, 7200)));
    EXPECT_TRUE(UpdatePolicy::checkIsDue(at(0), at(-900), failed(1, 7200)));
    // The last check is old enough in both cases, so the wait after the third failure decides: it
    // still runs at 7 hours and is over at 8.
    EXPECT_FALSE(UpdatePolicy::checkIsDue(at(0), at(-900), failed(3, 7 * 3600)));
    EXPECT_TRUE(UpdatePolicy::checkIsDue(at(0), at(-900), failed(3, 8 * 3600)));
}

WhatsNew::Entry entry(std::string version) { return {version, std::nullopt, "T " + version, {{"new", "x"}}}; }

std::vector<std::string> versionsOf(const std::vector<WhatsNew::Entry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.version);
    return out;
}

TEST(WhatsNew, RecordsJSONAndEquality) {
    WhatsNew::Entry e = entry("1.2");
    // The texts of this entry do not contain "date", so a match could only be the key.
    EXPECT_EQ(JSONText::compact(WhatsNew::toJSON(e)).find("date"), std::string::npos);
    EXPECT_EQ(WhatsNew::entryFrom(WhatsNew::toJSON(e)), e);
    // The hash must survive the round trip through JSON, or a reread entry would count as a
    // different one.
    EXPECT_EQ(WhatsNew::hashOf(e), WhatsNew::hashOf(*WhatsNew::entryFrom(WhatsNew::toJSON(e))));

    // Absent entries mean that the changes are not known; an empty list means that there are none.
    // The JSON keeps them apart by leaving the key out or writing an empty array.
    WhatsNew::Banner unknown{"1.2", std::nullopt, std::nullopt}, empty{"1.2", std::nullopt, std::vector<WhatsNew::Entry>{}};
    EXPECT_NE(unknown, empty);
    EXPECT_EQ(JSONText::compact(WhatsNew::toJSON(unknown)).find("entries"), std::string::npos);
    EXPECT_NE(JSONText::compact(WhatsNew::toJSON(empty)).find("\"entries\":[]"), std::string::npos);
    EXPECT_EQ(WhatsNew::bannerFrom(WhatsNew::toJSON(empty)), empty);

    // The second entry has no title, and one bad entry refuses the whole list.
    EXPECT_FALSE(WhatsNew::parse(R"({"updates":[{"version":"1","title":"t","changes":[]},{"version":"2","changes":[]}]})"));
    EXPECT_FALSE(WhatsNew::parse(R"({"updates":{}})"));
    // An unknown kind is kept as it stands and an unknown key is ignored, so a list with newer
    // additions still reads.
    auto list = WhatsNew::parse(R"({"updates":[{"version":"1","title":"t","changes":[{"kind":"odd","text":"x"}],"more":1}]})");
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)[0].changes[0].kind, "odd");
}

TEST(WhatsNew, SelectingEntries) {
    std::vector<WhatsNew::Entry> list{entry("1.3"), entry("1.1"), entry("1.2"), entry("1.4"), entry("1.0")};
    // The lower bound is excluded and the upper included: above 1.1 and up to 1.3 leaves 1.3 and
    // 1.2. The result runs from newest to oldest, whatever the order of the list.
    EXPECT_EQ(versionsOf(WhatsNew::entries(list, std::string("1.1"), "1.3")), (std::vector<std::string>{"1.3", "1.2"}));
    list.push_back(entry("1.2.0"));
    // With no lower bound only the entries equal to the target are taken, not all older ones. 1.2
    // and 1.2.0 are equal by the version rule and keep their order in the list.
    EXPECT_EQ(versionsOf(WhatsNew::entries(list, std::nullopt, "1.2")), (std::vector<std::string>{"1.2", "1.2.0"}));
}

TEST(WhatsNew, EntryFromMarkdownNotes) {
    // The bold line becomes the title and each bullet a change. A prefix such as "New:" sets the
    // kind and is cut off; a bullet without one counts as "improved". Once there are bullets,
    // other lines are dropped, here "Thanks!" and the later bold line.
    auto e = WhatsNew::entryFromNotes(
        std::string("**Faster scans**\n- New: Live status\n* Fixed: A crash\n- Smaller memory use\nThanks!\n**Later bold**"), "1.2");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->title, "Faster scans");
    ASSERT_EQ(e->changes.size(), 3u);
    EXPECT_EQ(e->changes[0], (WhatsNew::Change{"new", "Live status"}));
    EXPECT_EQ(e->changes[1], (WhatsNew::Change{"fixed", "A crash"}));
    EXPECT_EQ(e->changes[2], (WhatsNew::Change{"improved", "Smaller memory use"}));

    // Without bullets the lines are trimmed and joined by single spaces into one change, and the
    // title is made from the app's name and the version.
    auto plain = WhatsNew::entryFromNotes(std::string("  one line\n\nanother  "), "1.3");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->title, "Tovarin 1.3");
    EXPECT_EQ(plain->changes, (std::vector<WhatsNew::Change>{{"improved", "one line another"}}));

    // A title alone gives no change and therefore no entry, just like blank or absent notes.
    EXPECT_FALSE(WhatsNew::entryFromNotes(std::string("**Only a title**"), "1"));
    EXPECT_FALSE(WhatsNew::entryFromNotes(std::string(" \n\t\n"), "1"));
    EXPECT_FALSE(WhatsNew::entryFromNotes(std::nullopt, "1"));
    // Prefixes are cut off one after another and the last one sets the kind. "-y" has no space
    // after the dash, so it is not a bullet.
    auto chained = WhatsNew::entryFromNotes(std::string("- New: Fixed: x\n-y\n****"), "1");
    ASSERT_TRUE(chained);
    EXPECT_EQ(chained->changes, (std::vector<WhatsNew::Change>{{"fixed", "x"}}));
}

TEST(WhatsNew, BannerAtLaunch) {
    using B = WhatsNew::Banner;
    // With no earlier version known, the last argument decides whether there is a banner.
    EXPECT_FALSE(WhatsNew::banner("1.0", std::nullopt, nullptr, std::nullopt, {}, false));
    EXPECT_EQ(WhatsNew::banner("1.0", std::nullopt, nullptr, std::nullopt, {}, true), (B{"1.0", std::nullopt, std::nullopt}));
    // Going from 1.1 back to 1.0 shows nothing.
    EXPECT_FALSE(WhatsNew::banner("1.0", std::string("1.1"), nullptr, std::nullopt, {}, true));
    // An upgrade without an applied record still gets a banner, but its entries stay unknown.
    EXPECT_EQ(WhatsNew::banner("1.1", std::string("1.0"), nullptr, std::nullopt, {}, false), (B{"1.1", std::string("1.0"), std::nullopt}));

    const B saved{"1.2", std::string("1.0"), std::vector<WhatsNew::Entry>{entry("1.2")}};
    // When the version has not changed since the last launch, the saved banner comes back as it
    // was.
    EXPECT_EQ(WhatsNew::banner("1.2", std::string("1.2"), nullptr, saved, {}, true), saved);

    AppliedUpdate applied{"1.0", 100, "1.2", 120, {entry("1.2"), entry("1.1"), entry("1.0")}, "/opt/t", {}, false, {}, false};
    auto b = WhatsNew::banner("1.2", std::string("1.0"), &applied, std::nullopt, {}, true);
    ASSERT_TRUE(b && b->entries);
    EXPECT_EQ(b->from, "1.0");
    // The record also lists 1.0, which is dropped because the user already had that version.
    EXPECT_EQ(versionsOf(*b->entries), (std::vector<std::string>{"1.2", "1.1"}));
    // Dismissing 1.2 suppresses its banner even though an applied record exists.
    EXPECT_FALSE(WhatsNew::banner("1.2", std::string("1.0"), &applied, std::nullopt, {"1.2"}, true));

    // A banner for 1.1 still open when 1.2 is applied from 1.1: the two join.
    const B open{"1.1", std::string("1.0"), std::vector<WhatsNew::Entry>{entry("1.1")}};
    AppliedUpdate next{"1.1", 110, "1.2", 120, {entry("1.2")}, "/opt/t", {}, false, {}, false};
    auto joined = WhatsNew::banner("1.2", std::string("1.1"), &next, open, {}, true);
    ASSERT_TRUE(joined && joined->entries);
    // The joined banner starts from the older banner's version, so it covers the whole way from
    // 1.0 to 1.2.
    EXPECT_EQ(joined->from, "1.0");
    EXPECT_EQ(versionsOf(*joined->entries), (std::vector<std::string>{"1.2", "1.1"}));
    const B openUnknown{"1.1", std::string("1.0"), std::nullopt};
    // If one half is unknown, the joined entries are unknown too; the list for 1.2 alone would
    // pass for the complete one.
    EXPECT_FALSE(WhatsNew::banner("1.2", std::string("1.1"), &next, openUnknown, {}, true)->entries);
}

}  // namespace
}  // namespace ludrel

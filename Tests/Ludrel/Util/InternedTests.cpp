/*
 * Checks that equal texts resolve to one shared string, so identity can be tested by address while
 * comparison, order and hashing still follow the text. The tests go from a single thread, through
 * threads racing to intern the same texts, to the optional variant and the stored form. Address
 * comparisons carry most of the proof, since equal contents alone would also hold for separate
 * copies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Ludrel/Util/Interned.h"

using namespace ludrel;

TEST(Interned, EqualTextsShareOneCopyAndReadAsStrings) {
    const std::string made = std::string("/home/me/") + "a-project-folder-longer-than-a-short-string";
    const Interned a(made);
    const Interned b{std::string_view(made)};
    const Interned c(made.c_str());
    const Interned other("/home/me/another-project-folder-of-some-length");
    EXPECT_TRUE(a.sharesWith(b));
    EXPECT_TRUE(a.sharesWith(c));
    EXPECT_EQ(&a.str(), &b.str());
    EXPECT_FALSE(a.sharesWith(other));
    // The shared text has storage of its own and does not point into the string it was made from.
    EXPECT_NE(a.data(), made.data());

    // Equality and order are those of the texts, against texts of every kind.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a, made);
    EXPECT_EQ(a, std::string_view(made));
    EXPECT_TRUE(Interned("abc") < Interned("abd"));
    EXPECT_TRUE(Interned("ab") < Interned("abc"));
    EXPECT_TRUE(Interned("Z") < "a");
    EXPECT_TRUE(Interned("\xc3\xa9") > "z");  // bytes compare unsigned, as std::string's do
    EXPECT_EQ(std::hash<Interned>()(a), std::hash<std::string>()(made));

    const std::string& asString = a;
    EXPECT_EQ(asString, made);
    const std::string_view asView = a.view();
    EXPECT_EQ(asView.size(), made.size());
    EXPECT_EQ(a.size(), made.size());
    EXPECT_FALSE(a.empty());
}

TEST(Interned, ThreadsInterningTheSameTextsAgreeOnOneCopyEach) {
    constexpr int kThreads = 8;
    constexpr int kTexts = 3000;
    // The table is sized in full before any thread starts and each thread writes only its own row,
    // so the writes need no lock.
    std::vector<std::vector<const std::string*>> seen(kThreads, std::vector<const std::string*>(kTexts));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            // Each thread walks the texts in its own order, so first sightings race.
            for (int n = 0; n < kTexts; ++n) {
                // 7 shares no factor with 3000, so n * 7 reaches every index exactly once, and t *
                // 131 shifts the start: thread 0 begins at text 0, 7, 14, thread 1 at 131, 138,
                // 145.
                const int i = (n * 7 + t * 131) % kTexts;
                const Interned text("model-or-folder-name-" + std::to_string(i));
                // The address is kept after text is destroyed at the end of this pass and is
                // dereferenced once the threads are joined, so the shared copy has to outlive the
                // handle that made it.
                seen[t][i] = &text.str();
            }
        });
    }
    // Joining first makes the threads' writes visible to the checks below and ends all access to
    // seen.
    for (auto& th : threads) th.join();
    for (int i = 0; i < kTexts; ++i) {
        ASSERT_EQ(*seen[0][i], "model-or-folder-name-" + std::to_string(i));
        for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][i], seen[0][i]) << "text " << i << " thread " << t;
    }
    // Agreement between threads would also hold if different texts shared an address. Sorting puts
    // equal addresses side by side, and std::unique returns the end only if it finds no such pair.
    std::vector<const std::string*> distinct = seen[0];
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
}

TEST(Interned, EmptyAndAbsentAreDistinct) {
    const Interned empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.sharesWith(Interned("")));
    EXPECT_EQ(empty, "");

    OptionalInterned absent;
    const OptionalInterned present(std::string(""));
    EXPECT_FALSE(absent);
    EXPECT_EQ(absent, std::nullopt);
    EXPECT_TRUE(present);
    EXPECT_TRUE(present->empty());
    EXPECT_NE(absent, present);
    EXPECT_EQ(absent.value_or("none"), "none");
    EXPECT_EQ(present.value_or("none"), "");
    EXPECT_THROW((void)absent.value(), std::bad_optional_access);
    // Absent and present-but-empty are unequal, and this keeps them from colliding as hash keys
    // too.
    EXPECT_NE(std::hash<OptionalInterned>()(absent), std::hash<OptionalInterned>()(present));
    // Absent orders first, as std::optional does.
    EXPECT_TRUE(absent < present);
    EXPECT_TRUE(present < OptionalInterned("a"));

    // Reads and converts like the std::optional<std::string> it stands for.
    OptionalInterned branch = std::optional<std::string>("main");
    EXPECT_EQ(branch, "main");
    EXPECT_EQ(branch, std::optional<std::string>("main"));
    EXPECT_NE(branch, std::optional<std::string>());
    EXPECT_EQ(*branch, "main");
    const std::optional<std::string> back = branch;
    EXPECT_EQ(back, "main");
    // Assigning an empty optional clears the earlier "main" instead of leaving it or storing an
    // empty text.
    branch = std::optional<std::string>();
    EXPECT_FALSE(branch);
    branch = "dev";
    branch.reset();
    EXPECT_EQ(branch, std::nullopt);
}

TEST(Interned, StoredAsAStringAndReadBackInterned) {
    // The one fields() list serves both encoding and decoding, so a key cannot differ between the
    // two directions.
    struct Holder {
        Interned name;
        OptionalInterned folder;
        OptionalInterned branch;
        void fields(Archive& ar) {
            ar("name", name);
            ar("folder", folder);
            ar("branch", branch);
        }
    };
    const std::string folder = "/srv/some/long/folder/name/for/the/test";
    Holder h{"gpt-5", folder, std::nullopt};
    const Coded coded = encodeRecord(h);
    EXPECT_EQ(*coded.find("name"), Coded(std::string("gpt-5")));
    EXPECT_EQ(*coded.find("folder"), Coded(folder));
    EXPECT_EQ(coded.find("branch"), nullptr);  // absent: left out

    const std::string bytes = Plist::recordToBinary(h);
    const Holder inPlace = Plist::readRecord<Holder>(bytes);
    const Holder viaTree = decodeRecord<Holder>(Plist::fromBinary(bytes));
    const Holder viaJSON = decodeRecord<Holder>(CodedJSON::fromJSON(CodedJSON::toJSON(coded)));
    for (const Holder* back : {&inPlace, &viaTree, &viaJSON}) {
        EXPECT_TRUE(back->name.sharesWith(h.name));
        EXPECT_EQ(back->folder, h.folder);
        // Dereferencing gives the shared string itself, not something inside the handle, so equal
        // addresses show that decoding interned the folder again.
        EXPECT_EQ(&*back->folder, &*h.folder);
        EXPECT_FALSE(back->branch);
    }
    // Text outside ASCII is stored in UTF-16 and comes back as the same interned text.
    const Holder wide{"modèle-ü", std::nullopt, std::string("")};
    const Holder wideBack = Plist::readRecord<Holder>(Plist::recordToBinary(wide));
    EXPECT_TRUE(wideBack.name.sharesWith(wide.name));
    EXPECT_EQ(wideBack.branch, "");  // present and empty stays present
    // A number where a text belongs is an error; it is not turned into "3".
    EXPECT_THROW(decodeRecord<Holder>(Coded(CodedDict{{"name", Coded(int64_t(3))}})), CodingError);
}

/*
 * Holds a copy-on-write holder to the behaviour of a plain value: copies share storage until
 * edit() is called on one of them, an empty holder reads as a default-made value, and the coded
 * form shows no trace of the holder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ludrel/Util/CopyOnWrite.h"

using namespace ludrel;

TEST(CopyOnWrite, CopiesShareUntilOneChanges) {
    CopyOnWrite<std::vector<std::string>> a(std::vector<std::string>{"x", "y"});
    CopyOnWrite<std::vector<std::string>> b = a;
    EXPECT_TRUE(b.sharesWith(a));

    b.edit().push_back("z");  // unshares first: a keeps its value
    EXPECT_FALSE(b.sharesWith(a));
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(b.back(), "z");

    // A holder that shares with nobody changes in place.
    const std::string* before = &b.front();
    // Assigning to an element never reallocates a vector, so the address of its front could move
    // only if edit() had made a copy.
    b.edit()[0] = "w";
    EXPECT_EQ(&b.front(), before);
    EXPECT_EQ(b[0], "w");
}

TEST(CopyOnWrite, EmptyHolderReadsAsDefaultAndComparesByValue) {
    CopyOnWrite<std::vector<int>> none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none, CopyOnWrite<std::vector<int>>(std::vector<int>{}));
    none.edit().push_back(1);
    EXPECT_EQ(none, (std::vector<int>{1}));

    CopyOnWrite<std::optional<std::string>> maybe;
    EXPECT_FALSE(maybe);
    maybe = std::optional<std::string>("r");
    EXPECT_TRUE(maybe);
    EXPECT_EQ(maybe, std::optional<std::string>("r"));
    maybe.reset();
    EXPECT_FALSE(maybe);
}

TEST(CopyOnWrite, StoredFormIsTheValueItself) {
    CopyOnWrite<std::vector<int64_t>> v(std::vector<int64_t>{3, 4});
    Coded c = CodedTraits<decltype(v)>::encode(v);
    // Equality with the plain vector's coding means either type can read what the other stored.
    EXPECT_EQ(c, CodedTraits<std::vector<int64_t>>::encode({3, 4}));
    EXPECT_EQ(CodedTraits<decltype(v)>::decode(c), v);
}

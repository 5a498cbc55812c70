// The find key's claim: one per window, the latest wins, and it goes with its window.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "Corvane/Views/Overlay/FindKey.h"

namespace find_key_tests {

using namespace corvane;

TEST(FindKey, TheWindowsClaimantAnswersUntilTheWindowGoes) {
    auto first = std::make_unique<QWidget>();
    QWidget second;
    EXPECT_FALSE(FindKey::route(first.get()));
    EXPECT_FALSE(FindKey::route(nullptr));
    int asked = 0;
    bool take = false;
    FindKey::claim(first.get(), [&] { ++asked; return take; });
    EXPECT_FALSE(FindKey::route(first.get()));  // declined: the window's own search runs
    take = true;
    EXPECT_TRUE(FindKey::route(first.get()));
    EXPECT_FALSE(FindKey::route(&second));  // another window has its own claimant, none here
    EXPECT_EQ(asked, 2);
    // A later claim replaces the earlier one.
    int later = 0;
    FindKey::claim(first.get(), [&] { ++later; return true; });
    EXPECT_TRUE(FindKey::route(first.get()));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(later, 1);
    // The claim goes with its window.
    QWidget* gone = first.get();
    first.reset();
    EXPECT_FALSE(FindKey::route(gone));
}

}  // namespace find_key_tests

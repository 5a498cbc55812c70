/*
 * Checks how the raw text of a Cursor prompt is split into the words the user typed and the moment
 * they were sent. The first test feeds whole prompts with their tags, the second only the text
 * inside a timestamp tag. Expected times are built from one fixed midnight plus hours and minutes,
 * so each can be checked by hand.
 */
#include "Ludrel/Providers/Cursor/CursorEvents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cursor_events_tests {

using namespace ludrel;

namespace {
constexpr double kJan6 = 1736121600;  // 2025-01-06 00:00 UTC
}  // namespace

TEST(CursorEvents, UnwrapPrompt) {
    using U = CursorEvents::Unwrapped;
    // 3:04 PM at UTC+1 is 14:04 UTC, hence 14 hours and 4 minutes past midnight.
    EXPECT_EQ(CursorEvents::unwrapPrompt("<timestamp>Monday, Jan 6, 2025, 3:04 PM (UTC+1)</timestamp>\n"
                                         "<user_query>\n  fix the build \n\n</user_query>"),
              (U{"fix the build", kJan6 + 14 * 3600 + 4 * 60}));
    EXPECT_EQ(CursorEvents::unwrapPrompt("  just text \n"), (U{"just text", std::nullopt}));
    // Both tags are cut out and the spaces around them stay, which leaves two between "a" and "b".
    // The unreadable second tag does not undo the time found in the first.
    EXPECT_EQ(CursorEvents::unwrapPrompt("<timestamp>Monday, Jan 6, 2025, 3:04 PM (UTC)</timestamp> a "
                                         "<timestamp zone=\"x\">later</timestamp> b"),
              (U{"a  b", kJan6 + 15 * 3600 + 4 * 60}));
    // A tag that is never closed stays in the text, and its date is not used.
    EXPECT_EQ(CursorEvents::unwrapPrompt(" <timestamp>Monday, Jan 6, 2025, 3:04 PM (UTC) hello "),
              (U{"<timestamp>Monday, Jan 6, 2025, 3:04 PM (UTC) hello", std::nullopt}));
    // An unreadable date costs the time but not the prompt.
    EXPECT_EQ(CursorEvents::unwrapPrompt("<timestamp>garbage</timestamp><user_query>q</user_query>"),
              (U{"q", std::nullopt}));
}

TEST(CursorEvents, ParseTimestampTag) {
    const double t1504 = kJan6 + 15 * 3600 + 4 * 60;
    struct Case {
        std::string text;
        std::optional<double> at;
    };
    // An offset is subtracted to reach UTC, so -05:30 adds 19800 seconds. An offset without a
    // readable number counts as zero, and "+2:x" keeps its two hours (7200). Text with no zone in
    // brackets gives nothing, as do a day or an hour out of range.
    const std::vector<Case> cases = {
        {"Monday, Jan 6, 2025, 3:04 PM (UTC+1)", t1504 - 3600},
        {"Monday, Jan 6, 2025, 3:04 PM (UTC-05:30)", t1504 + 19800},
        {"Monday, Jan 6, 2025, 3:04 PM (UTC)", t1504},
        {"Monday, Jan 6, 2025, 3:04 PM (UTC+)", t1504},
        {"Monday, Jan 6, 2025, 3:04 PM (UTC+x)", t1504},
        {"Monday, Jan 6, 2025, 3:04 PM (UTC+2:x)", t1504 - 7200},
        {"Monday, Jan 6, 2025, 3:04 PM", std::nullopt},
        {"Jan 6 2025 (UTC+1)", std::nullopt},
        {"Monday, Jan 32, 2025, 3:04 PM (UTC)", std::nullopt},
        {"Monday, Jan 6, 2025, 13:04 PM (UTC)", std::nullopt},
        {"Mon, January 6, 2025, 12:00 AM (UTC)", kJan6},
        {"monday, jan 6, 2025, 12:30 pm (UTC)", kJan6 + 12 * 3600 + 30 * 60},
        {"Monday, Jan 6, 2025, 3:04\xe2\x80\xafPM (UTC)", t1504},  // narrow no-break space before PM
        {"Thursday, Feb 29, 2024, 1:00 AM (UTC)", 1709168400},
        {"Thursday, Feb 29, 2023, 1:00 AM (UTC)", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CursorEvents::parseTimestampTag(c.text), c.at) << c.text;
}

}  // namespace cursor_events_tests

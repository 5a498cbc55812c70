#pragma once
// The answer of an AI summary and the note on one stretch of a long session.
//
// An AIBrief (what the person wanted, what got done, where it stands) is read from a model's free
// text: the JSON object between the first "{" and the last "}" of the answer. The cleaning rules
// turn a model's goal, status and listed items into short, usable text; mergeDone merges the done
// lists of several stretches without repeating an item. A StretchNote keys the exact text of its
// stretch, so it is reused only for the same turns worded the same way.
//
// Values and pure functions; lengths count characters (grapheme clusters). Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ludrel {

struct AIBrief {
    std::string goal;
    std::vector<std::string> done;
    std::string status;

    bool operator==(const AIBrief&) const = default;

    // The brief in a model's answer; none when the answer holds no object with a non-empty goal.
    static std::optional<AIBrief> fromAnswer(std::string_view answer);
    // The goal, a "• " line per done item, and the status when there is one.
    std::string plain() const;
    // {"done":[...],"goal":"...","status":"..."}
    std::string json() const;

    // The first sentences (Unicode sentence boundaries) of a text, at most `max` of them and, after
    // the first, at most `cap` characters in all; a longer first sentence is cut with "…".
    static std::string sentences(std::string_view text, int max, std::size_t cap);
    static std::string cleanGoal(std::string_view goal);
    // Empty when the status says nothing (too short, or only that nothing was said).
    static std::string cleanStatus(std::string_view status);
    // None when the item is no fact of the session (too short, the model speaking of itself, a row
    // of several facts).
    static std::optional<std::string> cleanItem(std::string_view item);
    // The cleaned items taken round-robin from the lists, each fact once, grouped by list.
    static std::vector<std::string> mergeDone(const std::vector<std::vector<std::string>>& lists, int limit);
};

struct StretchNote {
    int64_t start = 0;
    int64_t end = 0;  // after the last turn
    std::string key;
    std::vector<std::string> asked;
    std::vector<std::string> done;

    bool operator==(const StretchNote&) const = default;

    static std::string keyOf(std::string_view text);
    static std::optional<StretchNote> reuse(const std::vector<StretchNote>& notes, std::pair<int64_t, int64_t> range,
                                            std::string_view text);
};

}  // namespace ludrel

#pragma once
// The display rows of a transcript, built incrementally: one row per shown turn, a tool call and its
// result joined into one row, the model flag of assistant turns and each row's search text.
//
// `update` is given the whole transcript as read so far. While it continues the one fed before, only
// the new items are added (and token counts that a reader attached later are copied into their rows);
// when it does not (fewer items, another text where the last fed item was, another first item, or a
// read the caller knows started over from the beginning of the session's file) the builder starts
// over. Row ids are item indices, and rows are only appended, except after a start-over; a row may
// still change in a later publication when its call's result arrives or its tokens are refreshed.
//
// Search text ("haystack") is folded with TextFold, the rule the find bar and the marks use. Tool
// inputs and joined results add at most their first 4000 characters (grapheme clusters).
//
// A plain value: the session document moves it to a worker for each read and back. Its rows are a
// ConvRowList, so publishing them after a read copies no row, and appending ten items to fifty
// thousand copies one block of rows at most (and whatever blocks a joined result or a token count
// changed).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Ludrel/Model/ConvRow.h"
#include "Ludrel/Model/ConvRowList.h"
#include "Ludrel/Model/Transcript.h"

namespace ludrel {

class ConvRowsBuilder {
public:
    static constexpr std::size_t haystackCut = 4000;

    ConvRowsBuilder(bool declutter = false, bool thinking = true) : declutter_(declutter), thinking_(thinking) {}

    // The kind table of the two switches: tool calls and results are dropped by declutter, thinking
    // by declutter or by thinking off. Views apply it to rows built with every kind kept.
    static bool keeps(TranscriptItem::Kind kind, bool declutter, bool thinking);
    // The ids of the rows the switches keep whose haystack holds `foldedTerm` (TextFold'ed), in the
    // order shown (newest first reverses). Pure; meant for a worker thread.
    static std::vector<int64_t> find(const ConvRowList& rows, bool declutter, bool thinking, bool newestFirst,
                                     std::string_view foldedTerm);

    // `restarted`: the read is known to have started over from the source's beginning (the reader
    // could not continue from its cursor), so earlier items may have been rewritten.
    void update(const Transcript& transcript, bool restarted = false);

    const ConvRowList& rows() const { return rows_; }
    int64_t processed() const { return processed_; }
    bool declutter() const { return declutter_; }
    bool thinking() const { return thinking_; }
    // How many times this builder started over (for callers that re-key per-row caches).
    int64_t generation() const { return generation_; }

private:
    void add(const TranscriptItem& item);
    void startOver();
    bool continues(const Transcript& transcript, bool restarted) const;

    bool declutter_;
    bool thinking_;
    ConvRowList rows_;
    std::vector<std::optional<TokenUsage>> tokens_;  // each fed item's counts, as copied into its row
    std::unordered_map<std::string, std::size_t> callRow_;
    std::optional<std::size_t> lastOpenCall_;
    std::optional<std::string> lastModel_;
    int64_t processed_ = 0;
    std::optional<TranscriptItem> lastItem_;
    std::string firstText_;  // the first item's text, which a rewritten transcript rarely keeps
    int64_t generation_ = 0;
};

}  // namespace ludrel

#pragma once
// The Prompts tab's list: the prompts the user typed in a session (the transcript's user items), each
// numbered by its place in transcript order, filtered by a typed text and put oldest or newest first;
// and the texts of the tab (a card's shortened text, its fold button, the empty states, the copy-all
// text). The filter lower-cases both sides and tests for a plain substring, untrimmed; an empty filter
// keeps everything. Lengths and cuts count user-perceived characters (grapheme clusters).
//
// The lowered texts are made once per transcript, so a keystroke costs one pass of substring tests.

#include <QLocale>
#include <QString>
#include <string>
#include <vector>

#include "Corvane/Store/CoreModel.h"

namespace corvane {

class PromptList final {
public:
    // A prompt longer than this many characters shows its first `foldAt` and "…" until unfolded.
    static constexpr size_t foldAt = 700;

    struct Entry {
        int number = 0;  // 1-based place among all prompts, in transcript order
        const ludrel::TranscriptItem* item = nullptr;
    };

    PromptList() = default;
    // `transcript` outlives the list (the document keeps it until its next read).
    explicit PromptList(const ludrel::Transcript& transcript);

    size_t size() const { return prompts_.size(); }
    bool empty() const { return prompts_.empty(); }
    // The prompts that pass `filter`, in the chosen order; the numbers stay those of transcript order.
    std::vector<Entry> shown(const QString& filter, bool newestFirst) const;
    // Every prompt's text in transcript order, joined by "\n\n---\n\n".
    QString copyAllText() const;

    // ---- texts ----
    static size_t characters(const std::string& text);
    static bool isLong(const std::string& text) { return characters(text) > foldAt; }
    // The text a card shows: the whole text, or while folded the first 700 characters and "…".
    static std::string displayText(const std::string& text, bool expanded);
    // "Show all 12,345 characters" in the locale's grouping, or "Show less".
    static QString foldLabel(const std::string& text, bool expanded, const QLocale& locale = QLocale());
    // The empty state's message for the filter as typed.
    static QString emptyMessage(const QString& filter);
    static QString copiedAllMessage(size_t count);

private:
    std::vector<const ludrel::TranscriptItem*> prompts_;
    std::vector<QString> lowered_;
};

}  // namespace corvane

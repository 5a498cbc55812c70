#pragma once
// The readable record of one session, made on demand from the agent's own files and never stored:
// its turns in order, notes about the whole, and the recaps the agent wrote when it compacted.
//
// Everything here is a plain value; copying gives an independent value. That matters for the
// builder, which readers keep inside their parser state: a transcript cursor holds one copy of a
// parser while another copy reads on, and the two must not share items.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Usage.h"

namespace ludrel {

struct TranscriptImage {
    std::string id;         // identity within its item, made by the reader
    std::string mediaType;  // e.g. "image/png"
    std::optional<std::string> base64;
    std::optional<std::string> filePath;
    std::optional<std::string> note;  // shown when the image itself cannot be

    bool operator==(const TranscriptImage&) const = default;
};

struct TranscriptItem {
    enum class Kind { user, assistant, thinking, toolCall, toolResult, system, subagent };
    static std::string_view kindText(Kind kind);
    // Exactly one of the seven texts, case-sensitive; anything else is absent.
    static std::optional<Kind> kindFromText(std::string_view text);

    int64_t id = 0;  // position in its transcript
    Kind kind = Kind::user;
    std::string text;
    std::optional<double> timestamp;
    std::optional<std::string> model;
    std::optional<std::string> toolName;
    // A result carries the identifier of the call it answers.
    std::optional<std::string> toolCallID;
    std::optional<std::string> toolInput;
    std::optional<std::string> toolSummary;  // made by the reader; never capped
    bool isError = false;
    std::vector<TranscriptImage> images;
    std::optional<TokenUsage> tokens;
    bool truncated = false;  // the builder cut the text or the tool input

    bool isTool() const { return kind == Kind::toolCall || kind == Kind::toolResult; }

    bool operator==(const TranscriptItem&) const = default;
};

struct TranscriptRecap {
    std::string text;  // as given to the builder: neither prefixed nor capped
    std::optional<double> timestamp;
    int64_t afterItem = 0;  // id of the system item that shows the recap

    bool operator==(const TranscriptRecap&) const = default;
};

struct Transcript {
    std::vector<TranscriptItem> items;
    std::vector<std::string> notes;
    std::vector<TranscriptRecap> recaps;

    Transcript() = default;
    Transcript(std::vector<TranscriptItem> items, std::vector<std::string> notes, std::vector<TranscriptRecap> recaps)
        : items(std::move(items)), notes(std::move(notes)), recaps(std::move(recaps)) {}

    static Transcript empty() { return {}; }
    // The user items, in order.
    std::vector<TranscriptItem> prompts() const;

    bool operator==(const Transcript&) const = default;
};

// Numbers the items and caps their texts, so that one item never holds more than about 24000
// characters (4000 for tool calls and results, and for any tool input), whatever the agent logged.
class TranscriptBuilder {
public:
    static constexpr int64_t textCap = 24000;
    static constexpr int64_t toolCap = 4000;
    // Readers end the heading of a system item that carries a compaction summary with this, and
    // put the summary after it; the session digest finds the summary there.
    static constexpr std::string_view compactionMarker = "summary carried forward:\n\n";
    // Base64 bytes kept per image. A larger image keeps only a note: screenshots of several MB
    // would otherwise sit in every transcript and every cursor copy of an open session.
    static constexpr std::size_t imageCap = 8u << 20;

    // Everything of an item beyond its kind and text. With designated initializers:
    //   b.add(Kind::toolCall, text, {.at = t, .toolName = "Bash", .toolInput = input});
    struct Details {
        std::optional<double> at;
        std::optional<std::string> model;
        std::optional<std::string> toolName;
        std::optional<std::string> toolCallID;
        std::optional<std::string> toolInput;
        std::optional<std::string> toolSummary;
        bool isError = false;
        std::vector<TranscriptImage> images;
        std::optional<TokenUsage> tokens;
    };

    // Appends an item and returns its id (the number of items before it).
    int64_t add(TranscriptItem::Kind kind, std::string_view text, Details details);
    int64_t add(TranscriptItem::Kind kind, std::string_view text);
    // Adds the usage, field by field, to the item's (absent counts as zero); ids outside the items
    // are ignored.
    void attachTokens(const TokenUsage& usage, int64_t toItem);
    // Appends a system item "Recap: <text>" (capped) and a recap holding the text whole.
    void addRecap(std::string_view text, std::optional<double> at = std::nullopt);
    // The transcript as it stands; the builder is not changed. Built from a builder about to go away,
    // it takes the items instead of copying them.
    Transcript build() const&;
    Transcript build() &&;

    const std::vector<TranscriptItem>& items() const { return items_; }
    const std::vector<TranscriptRecap>& recaps() const { return recaps_; }
    // Open to readers: remarks about the transcript as a whole, in the order added.
    std::vector<std::string> notes;

private:
    std::vector<TranscriptItem> items_;
    std::vector<TranscriptRecap> recaps_;
};

}  // namespace ludrel

/*
 * Builds a transcript item by item: long texts are cut and oversized images dropped as each item
 * goes in, so that nothing has to be trimmed when the transcript is taken. Items are only
 * appended, and an item's id is its index in the list; attachTokens() relies on that to reach an
 * item directly, and a recap names its system item the same way. build() copies the lists out, or
 * moves them when the builder is an rvalue.
 */
#include "Ludrel/Model/Transcript.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {
constexpr std::array<std::pair<TranscriptItem::Kind, std::string_view>, 7> kItemKindTexts{{
    {TranscriptItem::Kind::user, "user"},
    {TranscriptItem::Kind::assistant, "assistant"},
    {TranscriptItem::Kind::thinking, "thinking"},
    {TranscriptItem::Kind::toolCall, "toolCall"},
    {TranscriptItem::Kind::toolResult, "toolResult"},
    {TranscriptItem::Kind::system, "system"},
    {TranscriptItem::Kind::subagent, "subagent"},
}};

// The cap applies to the base64 text, so the largest picture kept is about 6.3 MB decoded: 8388608
// characters * 3 / 4 = 6291456 bytes.
void limitImages(std::vector<TranscriptImage>& images) {
    for (auto& image : images) {
        if (!image.base64 || image.base64->size() <= TranscriptBuilder::imageCap) continue;
        // Base64 holds 3 bytes in 4 characters.
        const double megabytes = static_cast<double>(image.base64->size()) * 3.0 / 4.0 / 1e6;
        // The size is taken above, before reset() destroys the string: 12000000 characters give
        // 9.0 MB in the note.
        image.base64.reset();
        // A note the reader has already set is kept.
        if (!image.note) image.note = fmt::format("Image too large to keep ({:.1f} MB).", megabytes);
    }
}
}  // namespace

std::string_view TranscriptItem::kindText(Kind kind) {
    for (const auto& [k, text] : kItemKindTexts)
        if (k == kind) return text;
    // Reached only by a value outside the enumeration, as the table holds all seven kinds.
    return "system";
}

std::optional<TranscriptItem::Kind> TranscriptItem::kindFromText(std::string_view text) {
    for (const auto& [k, t] : kItemKindTexts)
        if (t == text) return k;
    return std::nullopt;
}

std::vector<TranscriptItem> Transcript::prompts() const {
    std::vector<TranscriptItem> out;
    for (const auto& item : items)
        if (item.kind == TranscriptItem::Kind::user) out.push_back(item);
    return out;
}

int64_t TranscriptBuilder::add(TranscriptItem::Kind kind, std::string_view text, Details details) {
    const bool tool = kind == TranscriptItem::Kind::toolCall || kind == TranscriptItem::Kind::toolResult;
    TextClean::Capped cut = TextClean::cap(text, tool ? toolCap : textCap);
    bool truncated = cut.truncated;
    if (details.toolInput) {
        TextClean::Capped input = TextClean::cap(*details.toolInput, toolCap);
        // One flag covers both cuts; it does not tell which of the two texts was shortened.
        truncated = truncated || input.truncated;
        details.toolInput = std::move(input.text);
    }
    limitImages(details.images);

    TranscriptItem item;
    item.id = static_cast<int64_t>(items_.size());
    item.kind = kind;
    item.text = std::move(cut.text);
    item.timestamp = details.at;
    item.model = std::move(details.model);
    item.toolName = std::move(details.toolName);
    item.toolCallID = std::move(details.toolCallID);
    item.toolInput = std::move(details.toolInput);
    item.toolSummary = std::move(details.toolSummary);
    item.isError = details.isError;
    item.images = std::move(details.images);
    item.tokens = details.tokens;
    item.truncated = truncated;
    items_.push_back(std::move(item));
    return items_.back().id;
}

int64_t TranscriptBuilder::add(TranscriptItem::Kind kind, std::string_view text) { return add(kind, text, Details{}); }

void TranscriptBuilder::attachTokens(const TokenUsage& usage, int64_t toItem) {
    // Negative ids are refused before the cast below, which would turn them into huge indexes.
    if (toItem < 0 || toItem >= static_cast<int64_t>(items_.size())) return;
    auto& tokens = items_[static_cast<std::size_t>(toItem)].tokens;
    // Repeated calls add up: input 5, then input 3, leaves 8.
    tokens = tokens.value_or(TokenUsage{}) + usage;
}

void TranscriptBuilder::addRecap(std::string_view text, std::optional<double> at) {
    std::string shown = "Recap: ";
    shown += text;
    // The prefix is joined on before the cut and so counts towards the cap.
    TextClean::Capped cut = TextClean::cap(shown, textCap);
    TranscriptItem item;
    item.id = static_cast<int64_t>(items_.size());
    item.kind = TranscriptItem::Kind::system;
    item.text = std::move(cut.text);
    item.timestamp = at;
    item.truncated = cut.truncated;
    items_.push_back(std::move(item));
    recaps_.push_back(TranscriptRecap{std::string(text), at, items_.back().id});
}

Transcript TranscriptBuilder::build() const& { return Transcript(items_, notes, recaps_); }

Transcript TranscriptBuilder::build() && { return Transcript(std::move(items_), std::move(notes), std::move(recaps_)); }

}  // namespace ludrel

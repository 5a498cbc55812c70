/*
 * Reads a goal, a done list and a status out of the JSON in a model's answer, writes them back as
 * plain text or JSON, and cuts model wording down to short text. Goal and status cleaning both end
 * in sentences, which cuts at ICU's sentence boundaries; mergeDone runs items through cleanItem,
 * then drops repeats by dedupeKey. fromAnswer itself only trims, so the cleaning rules are a
 * separate step. No state is kept between calls, and positions are byte offsets into UTF-8.
 */
#include "Ludrel/Summary/AIBrief.h"
#include "Ludrel/Summary/UTextCloser.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/utext.h>

#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "Ludrel/Summary/MarkdownPreview.h"
#include "Ludrel/Summary/TextKey.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {
namespace {

// Only ' ' separates words, not tabs or line breaks. In "a  b" the second space closes an empty
// stretch, which is not counted, so the result is 2.
std::size_t words(std::string_view s) {
    std::size_t n = 0;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t sp = s.find(' ', start);
        if (sp == std::string_view::npos) sp = s.size();
        if (sp > start) ++n;
        start = sp + 1;
    }
    return n;
}

// The first `count` characters, trimmed of white space at the end, and "…".
std::string cutWithEllipsis(std::string_view text, std::size_t count) {
    // The "…" comes on top of `count`, so for a cap of 320 sentences passes 319.
    return std::string(TextClean::trimTrailingSpaces(TextClean::prefixCharacters(text, count))) + "…";
}

// Byte offsets of the sentence boundaries of the text (UAX #29), the end included.
std::vector<std::size_t> sentenceEnds(std::string_view text) {
    std::vector<std::size_t> ends;
    UErrorCode status = U_ZERO_ERROR;
    // Over a UTF-8 UText, ICU reports boundaries as byte offsets, which index the text without
    // conversion.
    std::unique_ptr<UText, UTextCloser> ut(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    // Without a working iterator the whole text counts as one sentence, and sentences can still
    // shorten it by length.
    if (U_FAILURE(status) || !it) return {text.size()};
    it->setText(ut.get(), status);
    if (U_FAILURE(status)) return {text.size()};
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) ends.push_back(static_cast<std::size_t>(b));
    // An empty text gives the single offset 0, which sentences skips.
    if (ends.empty() || ends.back() != text.size()) ends.push_back(text.size());
    return ends;
}

// Lower case, letters and spaces only, at most 40 characters.
std::string dedupeKey(std::string_view item) {
    // Digits and punctuation are dropped, so "Fixed the build." and "fixed the build" share a key.
    // The limit counts kept code points; items that differ only after the 40th count as the same.
    std::string out;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < item.size() && count < 40) {
        const auto sc = TextClean::scalarAt(item, i);
        i += sc.length;
        if (!sc.valid) continue;
        const auto c = static_cast<UChar32>(sc.value);
        if (!u_isalpha(c) && !TextClean::isWhiteSpace(sc.value)) continue;
        UChar32 lower = u_tolower(c);
        char buf[4];
        int32_t len = 0;
        U8_APPEND_UNSAFE(buf, len, lower);
        out.append(buf, static_cast<std::size_t>(len));
        ++count;
    }
    return out;
}

}  // namespace

std::optional<AIBrief> AIBrief::fromAnswer(std::string_view answer) {
    const std::size_t open = answer.find('{');
    const std::size_t close = answer.rfind('}');
    // "} {" has both braces in the wrong order; without the last test the length below would wrap
    // around.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    // With exceptions off, malformed JSON gives a discarded value, which fails the is_object test.
    const nlohmann::json j = nlohmann::json::parse(answer.substr(open, close - open + 1), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const auto goal = j.find("goal");
    if (goal == j.end() || !goal->is_string()) return std::nullopt;
    AIBrief brief;
    brief.goal = std::string(TextClean::trim(goal->get_ref<const std::string&>()));
    if (brief.goal.empty()) return std::nullopt;
    if (const auto done = j.find("done"); done != j.end() && done->is_array()) {
        for (const auto& e : *done) {
            if (!e.is_string()) continue;
            const std::string_view item = TextClean::trim(e.get_ref<const std::string&>());
            if (!item.empty()) brief.done.emplace_back(item);
            // Blank and non-string entries don't use up one of the eight places.
            if (brief.done.size() == 8) break;
        }
    }
    // Only the goal is required: a missing or non-string status leaves the field empty.
    if (const auto status = j.find("status"); status != j.end() && status->is_string())
        brief.status = std::string(TextClean::trim(status->get_ref<const std::string&>()));
    return brief;
}

std::string AIBrief::plain() const {
    std::string out = goal;
    for (const auto& item : done) out += "\n• " + item;
    if (!status.empty()) out += "\n" + status;
    return out;
}

std::string AIBrief::json() const {
    nlohmann::json j = nlohmann::json::object();
    j["done"] = done;
    j["goal"] = goal;
    j["status"] = status;
    // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string AIBrief::sentences(std::string_view text, int max, std::size_t cap) {
    std::string out;
    std::size_t outChars = 0;
    std::size_t start = 0;
    int taken = 0;
    for (std::size_t end : sentenceEnds(text)) {
        if (end <= start) continue;
        const std::string_view sentence = text.substr(start, end - start);
        const std::size_t chars = TextClean::characterCount(sentence);
        // With a cap of 320, sentences of 200 and 130 characters make 330, so the second is left
        // out. The first is exempt here because `out` is still empty; the test after the loop
        // shortens it.
        if (taken >= max || (!out.empty() && outChars + chars > cap)) break;
        out += sentence;
        outChars += chars;
        ++taken;
        start = end;
    }
    // ICU counts the spaces after a sentence as part of it, so the kept text can end in white
    // space.
    const std::string_view trimmed = TextClean::trim(out);
    if (TextClean::characterCount(trimmed) > cap) return cutWithEllipsis(trimmed, cap == 0 ? 0 : cap - 1);
    return std::string(trimmed);
}

std::string AIBrief::cleanGoal(std::string_view goal) { return sentences(TextClean::trim(goal), 2, 320); }

std::string AIBrief::cleanStatus(std::string_view status) {
    const std::string_view t = TextClean::trim(status);
    const std::string lower = asciiLowercased(t);
    // A listed phrase anywhere drops the whole status, not just the sentence it stands in.
    if (words(t) < 4 || lower.starts_with("you asked")) return {};
    for (const char* empty : {"no mention", "not mentioned", "doesn't say", "does not say", "not specified"})
        if (lower.find(empty) != std::string::npos) return {};
    return sentences(t, 2, 320);
}

std::optional<std::string> AIBrief::cleanItem(std::string_view item) {
    // Trim white space, line breaks and list bullets from both ends.
    auto edge = [](char32_t c) { return TextClean::isWhiteSpace(c) || c == U'-' || c == U'•' || c == U'*'; };
    std::size_t b = 0;
    while (b < item.size()) {
        const auto sc = TextClean::scalarAt(item, b);
        if (!sc.valid || !edge(sc.value)) break;
        b += sc.length;
    }
    std::size_t e = item.size();
    while (e > b) {
        // Steps back over UTF-8 continuation bytes to the start of the last character: "•" takes
        // three bytes, so s stops at e - 3. The trim ends if the character decoded there does not
        // reach exactly to e.
        std::size_t s = e - 1;
        while (s > b && (static_cast<unsigned char>(item[s]) & 0xC0) == 0x80 && e - s < 4) --s;
        const auto sc = TextClean::scalarAt(item, s);
        if (!sc.valid || s + sc.length != e || !edge(sc.value)) break;
        e = s;
    }
    std::string text = MarkdownPreview::plain(item.substr(b, e - b));
    // Edge trimming can take one half of a bold pair: "**Fixed** the build" has become "Fixed**
    // the build".
    for (std::size_t p; (p = text.find("**")) != std::string::npos;) text.erase(p, 2);
    if (words(text) <= 2) return std::nullopt;
    const std::string lower = asciiLowercased(text);
    // The space or apostrophe after "i" keeps words such as "Implemented" from matching.
    for (const char* opening : {"i ", "i'", "i’", "let me", "here's", "here is", "short answer", "you asked"})
        if (lower.starts_with(opening)) return std::nullopt;
    // Two separators make three parts and a rejection; "a · b" passes.
    std::size_t parts = 1;
    for (std::size_t p = text.find(" · "); p != std::string::npos; p = text.find(" · ", p + 1)) ++parts;
    if (parts >= 3) return std::nullopt;
    if (TextClean::characterCount(text) <= 160) return text;
    // Up to the first sentence end within the first 160 characters.
    TextClean::Graphemes g(text);
    std::size_t index = 0;
    while (!g.atEnd() && index < 160) {
        const char32_t first = g.next();
        ++index;
        // A mark ends the sentence only before white space or the end of the text, so the dot in
        // "v1.2" is passed over.
        if (first == U'.' || first == U'!' || first == U'?') {
            const std::size_t after = g.position();
            if (after >= text.size()) return text.substr(0, after);
            const auto next = TextClean::scalarAt(text, after);
            if (next.valid && TextClean::isWhiteSpace(next.value)) return text.substr(0, after);
        }
    }
    return cutWithEllipsis(text, 157);
}

std::vector<std::string> AIBrief::mergeDone(const std::vector<std::vector<std::string>>& lists, int limit) {
    std::vector<std::vector<std::string>> cleaned;
    // Cleaning comes first, so a rejected item takes no turn in the round-robin below.
    for (const auto& list : lists) {
        std::vector<std::string> items;
        for (const auto& item : list)
            if (auto c = cleanItem(item)) items.push_back(std::move(*c));
        cleaned.push_back(std::move(items));
    }
    if (limit <= 0) return {};
    std::vector<std::vector<bool>> taken;
    for (const auto& l : cleaned) taken.emplace_back(l.size(), false);
    std::set<std::string> keys;
    int count = 0;
    // With lists [a, b, c] and [d] and a limit of 3, the passes take a and d, then b; the result
    // is a, b, d, because the output loop goes list by list.
    for (std::size_t pos = 0; count < limit; ++pos) {
        bool any = false;
        for (std::size_t l = 0; l < cleaned.size() && count < limit; ++l) {
            if (pos >= cleaned[l].size()) continue;
            any = true;
            // A repeated key doesn't count towards the limit; the copy met first, at the lowest
            // position and then in the earliest list, is kept.
            if (keys.insert(dedupeKey(cleaned[l][pos])).second) {
                taken[l][pos] = true;
                ++count;
            }
        }
        if (!any) break;
    }
    std::vector<std::string> out;
    for (std::size_t l = 0; l < cleaned.size(); ++l)
        for (std::size_t i = 0; i < cleaned[l].size(); ++i)
            if (taken[l][i]) out.push_back(cleaned[l][i]);
    return out;
}

std::string StretchNote::keyOf(std::string_view text) { return textKey(text); }

std::optional<StretchNote> StretchNote::reuse(const std::vector<StretchNote>& notes, std::pair<int64_t, int64_t> range,
                                              std::string_view text) {
    // The range is compared too, because the same text can occur at another place in the session.
    const std::string key = keyOf(text);
    for (const auto& n : notes)
        if (n.start == range.first && n.end == range.second && n.key == key) return n;
    return std::nullopt;
}

}  // namespace ludrel

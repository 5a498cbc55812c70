#include "Ludrel/Model/ConvRowsBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <utf8proc.h>

#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/TextFold.h"

namespace ludrel {
namespace {

using Kind = TranscriptItem::Kind;

// Equal, or canonically equivalent (composed and decomposed accents alike).
bool sameText(const std::string& a, const std::string& b) {
    if (a == b) return true;
    auto nfc = [](const std::string& s) {
        utf8proc_uint8_t* out = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(s.c_str()));
        if (!out) return s;
        std::string r(reinterpret_cast<const char*>(out));
        std::free(out);
        return r;
    };
    return nfc(a) == nfc(b);
}

std::string_view cut(const std::string& text) {
    return TextClean::prefixCharacters(text, ConvRowsBuilder::haystackCut);
}

}  // namespace

bool ConvRowsBuilder::keeps(Kind kind, bool declutter, bool thinking) {
    switch (kind) {
    case Kind::toolCall:
    case Kind::toolResult: return !declutter;
    case Kind::thinking: return !declutter && thinking;
    default: return true;
    }
}

std::vector<int64_t> ConvRowsBuilder::find(const ConvRowList& rows, bool declutter, bool thinking,
                                           bool newestFirst, std::string_view term) {
    std::vector<int64_t> ids;
    if (term.empty()) return ids;
    auto test = [&](const ConvRow& r) {
        if (keeps(r.item.kind, declutter, thinking) && r.haystack.find(term) != std::string::npos) ids.push_back(r.id);
    };
    if (newestFirst) std::for_each(rows.rbegin(), rows.rend(), test);
    else std::for_each(rows.begin(), rows.end(), test);
    return ids;
}

bool ConvRowsBuilder::continues(const Transcript& t, bool restarted) const {
    const auto n = static_cast<int64_t>(t.items.size());
    if (processed_ == 0) return true;
    if (restarted || n < processed_ || !lastItem_) return false;
    if (!sameText(t.items[static_cast<std::size_t>(processed_ - 1)].text, lastItem_->text)) return false;
    return sameText(t.items.front().text, firstText_);
}

void ConvRowsBuilder::startOver() {
    int64_t generation = generation_ + 1;
    *this = ConvRowsBuilder(declutter_, thinking_);
    generation_ = generation;
}

void ConvRowsBuilder::update(const Transcript& t, bool restarted) {
    if (!continues(t, restarted)) startOver();
    const auto n = static_cast<int64_t>(t.items.size());
    // Readers may attach token counts to any earlier item; the counts last copied are kept in a
    // compact list beside the rows, so this pass reads the transcript alone and writes only rows
    // whose counts changed.
    const std::size_t known = std::min(tokens_.size(), t.items.size());
    for (std::size_t i = 0; i < known; ++i) {
        const std::optional<TokenUsage>& now = t.items[i].tokens;
        if (now == tokens_[i]) continue;
        tokens_[i] = now;
        auto at = std::lower_bound(rows_.begin(), rows_.end(), static_cast<int64_t>(i),
                                   [](const ConvRow& r, int64_t id) { return r.id < id; });
        if (at != rows_.end() && at->id == static_cast<int64_t>(i))
            rows_.change(static_cast<std::size_t>(at - rows_.begin())).item.tokens = now;
    }
    for (int64_t i = processed_; i < n; ++i) {
        add(t.items[static_cast<std::size_t>(i)]);
        tokens_.push_back(t.items[static_cast<std::size_t>(i)].tokens);
    }
    processed_ = n;
    if (n > 0) {
        lastItem_ = t.items.back();
        if (firstText_.empty()) firstText_ = t.items.front().text;
    } else {
        lastItem_.reset();
    }
}

void ConvRowsBuilder::add(const TranscriptItem& item) {
    auto newRow = [&](std::string haystack) {
        rows_.push_back(ConvRow{item.id, item, std::nullopt, false, std::move(haystack)});
        return rows_.size() - 1;
    };
    switch (item.kind) {
    case Kind::user:
    case Kind::system:
    case Kind::subagent:
        newRow(TextFold::fold(item.text));
        return;
    case Kind::assistant: {
        std::size_t at = newRow(TextFold::fold(item.text));
        if (item.model) {
            rows_.change(at).showModel = !lastModel_ || *lastModel_ != *item.model;
            lastModel_ = item.model;
        }
        return;
    }
    case Kind::thinking:
        if (!keeps(item.kind, declutter_, thinking_)) return;
        newRow(TextFold::fold(item.text));
        return;
    case Kind::toolCall: {
        if (!keeps(item.kind, declutter_, thinking_)) return;
        std::string hay = item.toolSummary.value_or("");
        hay += ' ';
        hay += item.toolName.value_or("");
        hay += ' ';
        if (item.toolInput) hay += cut(*item.toolInput);
        std::size_t at = newRow(TextFold::fold(hay));
        if (item.toolCallID) callRow_[*item.toolCallID] = at;
        lastOpenCall_ = at;
        return;
    }
    case Kind::toolResult: {
        if (!keeps(item.kind, declutter_, thinking_)) return;
        auto join = [&](std::size_t at) {
            ConvRow& row = rows_.change(at);
            row.result = item;
            row.haystack += ' ';
            row.haystack += TextFold::fold(cut(item.text));
        };
        if (item.toolCallID) {
            auto it = callRow_.find(*item.toolCallID);
            if (it != callRow_.end() && !rows_[it->second].result) {
                join(it->second);
                return;
            }
        } else if (lastOpenCall_ && !rows_[*lastOpenCall_].result) {
            join(*lastOpenCall_);
            lastOpenCall_.reset();
            return;
        }
        newRow(TextFold::fold(item.text));
        return;
    }
    }
}

}  // namespace ludrel

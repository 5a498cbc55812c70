#include "Ludrel/Providers/Kit/SearchCorpus.h"

#include "Ludrel/Util/Text.h"

#include <utf8proc.h>

#include <algorithm>

namespace ludrel {

namespace {

void appendUTF8(std::string& out, utf8proc_int32_t cp) {
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

}  // namespace

std::string SearchCorpus::lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
            ++i;
            continue;
        }
        utf8proc_int32_t cp = 0;
        auto len = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(n - i), &cp);
        if (len <= 0) {
            out.push_back(static_cast<char>(c));  // not UTF-8: keep the byte
            ++i;
            continue;
        }
        if (cp == 0x0130) {
            // The one unconditional lower-case mapping to more than one scalar.
            out.append("i\xcc\x87");
        } else {
            appendUTF8(out, utf8proc_tolower(cp));
        }
        i += static_cast<size_t>(len);
    }
    return out;
}

void SearchCorpus::add(std::string_view piece) {
    if (piece.empty()) return;
    if (cap_ <= 0 || static_cast<int64_t>(text_.size()) >= cap_) return;
    std::string line = lowercased(TextClean::oneLine(piece, pieceLimit));
    if (!text_.empty()) text_.append(separator);
    text_.append(line);
}

void SearchCorpus::fields(Archive& ar) {
    ar("text", text_);
    ar("cap", cap_);
}

bool RecentKeys::contains(std::string_view key) const {
    return std::find(ring_.begin(), ring_.end(), key) != ring_.end();
}

bool RecentKeys::insert(std::string_view key) {
    if (contains(key)) return false;
    ring_.emplace_back(key);
    if (static_cast<int64_t>(ring_.size()) > capacity_) {
        auto excess = static_cast<int64_t>(ring_.size()) - capacity_;
        ring_.erase(ring_.begin(), ring_.begin() + excess);
    }
    return true;
}

void RecentKeys::fields(Archive& ar) {
    ar("ring", ring_);
    ar("capacity", capacity_);
    if (ar.reading()) {
        // A damaged record must not leave a ring larger than its capacity.
        if (capacity_ < 0) capacity_ = 0;
        if (static_cast<int64_t>(ring_.size()) > capacity_) {
            auto excess = static_cast<int64_t>(ring_.size()) - capacity_;
            ring_.erase(ring_.begin(), ring_.begin() + excess);
        }
    }
}

}  // namespace ludrel

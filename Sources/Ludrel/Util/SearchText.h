#pragma once
// The one lower-casing and the one splitting of search terms, shared by the readers' search texts,
// the sessions' matching and the application's searches, so that a term always meets text folded
// the same way.

#include <string>
#include <string_view>
#include <vector>

namespace ludrel::SearchText {

// Full Unicode lower-casing, scalar by scalar (so "İ" becomes "i" and a combining dot above). Bytes
// that are not valid UTF-8 are kept as they are.
std::string lowercased(std::string_view text);
// The text's bytes from `from` on replaced by their lowercased form, in place.
void lowercaseTail(std::string& text, size_t from);

// The terms of a search: the query without white space at its ends, lower-cased, split at U+0020,
// empty pieces dropped (a tab inside a term is part of it).
std::vector<std::string> terms(std::string_view query);

}  // namespace ludrel::SearchText

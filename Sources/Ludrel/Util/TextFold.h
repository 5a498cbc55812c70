#pragma once
// The one folding rule of text search: case folded and diacritics removed, so "cafe" finds "CAFÉ".
// The search haystacks of conversation rows and the marks drawn over shown text both fold this way,
// so a row that counts as a match always shows its marks.
//
// A scalar folds to zero or more scalars: a combining mark to none, "É" to "e", "ß" to "ss".
// Stateless; any thread.

#include <string>
#include <string_view>

namespace ludrel {

namespace TextFold {
// Appends the folded form of one scalar.
void appendFolded(char32_t scalar, std::u32string& out);
// The folded form of a UTF-8 text, as UTF-8. Bytes that are not valid UTF-8 are kept as they are.
std::string fold(std::string_view text);
}  // namespace TextFold

}  // namespace ludrel

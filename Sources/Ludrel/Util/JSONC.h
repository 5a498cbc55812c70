#pragma once
// JSON with comments, as VS Code-family editors write their settings: line ("//") and block
// ("/* */") comments and a comma before a closing bracket are allowed there and not in JSON.

#include <string>
#include <string_view>

namespace ludrel::JSONC {

// The text as plain JSON: comments outside strings dropped (a line comment up to, not including,
// its line feed; a block comment through its "*/"; an unclosed one to the end), and a comma dropped
// when only white space and comments stand between it and a "}" or "]". Strings, escaped quotes
// included, are copied unchanged.
std::string strip(std::string_view text);

}  // namespace ludrel::JSONC

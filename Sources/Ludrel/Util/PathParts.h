#pragma once
// The pieces of a "/"-separated path as text, without touching the file system: its non-empty
// components, its last component, and a file name without its extension.

#include <string_view>
#include <vector>

namespace ludrel::PathParts {

// The non-empty components in order ("/a//b/" gives "a", "b"); views into `path`.
std::vector<std::string_view> components(std::string_view path);
// The text after the last "/" (the whole text without one).
std::string_view lastComponent(std::string_view path);
// The name without its last "." and what follows ("a.b.jsonl" gives "a.b"; "a" stays "a").
std::string_view withoutExtension(std::string_view name);
// withoutExtension(lastComponent(path)).
std::string_view stem(std::string_view path);

}  // namespace ludrel::PathParts

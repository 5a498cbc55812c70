#pragma once
// An agent's Markdown reply as one plain line, for the turn-by-turn text of a session, the facts of
// an AI request and the items of an AI brief: fenced code, table separators, rules and empty lines
// go, table cells are joined with " · ", heading, quote and list markers are taken off, and the lines
// left are joined with spaces. Inline marks (emphasis, code spans, links) stay as written.
//
// A line ends at a line feed, a carriage return, or the pair of them.

#include <string>
#include <string_view>

namespace ludrel::MarkdownPreview {

std::string plain(std::string_view markdown);

}  // namespace ludrel::MarkdownPreview

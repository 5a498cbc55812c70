/*
 * Checks a new session name and writes it into the text of the session's YAML file. The name
 * should pass through check first, since apply quotes it but refuses nothing. Only the name and
 * user_named entries are touched; other lines are carried over in their order. No file is read or
 * written here.
 */
#include "Ludrel/Providers/Copilot/CopilotRename.h"

#include <utf8proc.h>

#include <vector>

#include "Ludrel/Util/Text.h"

namespace ludrel::CopilotRename {

namespace {

// An indented line belongs to the value of the key above it.
bool continues(std::string_view line) { return line.starts_with(' ') || line.starts_with('\t'); }

}  // namespace

std::string apply(std::string_view text, std::string_view name) {
    std::string nameLine = "name: '";
    for (char c : name) {
        // Inside YAML single quotes a quote is written twice: O'Neil becomes 'O''Neil'.
        if (c == '\'') nameLine += '\'';
        nameLine += c;
    }
    nameLine += '\'';

    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
        const size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    // Views into the text and into nameLine, so neither may change until the lines are joined.
    std::vector<std::string_view> out;
    bool sawName = false, sawNamed = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.starts_with("name:")) {
            sawName = true;
            out.push_back(nameLine);
            // Drops the rest of an old value that ran over several lines; left behind, it would
            // continue the new one. An empty line goes only when an indented line follows it.
            while (i + 1 < lines.size() &&
                   (continues(lines[i + 1]) || (lines[i + 1].empty() && i + 2 < lines.size() && continues(lines[i + 2]))))
                ++i;
        } else if (line.starts_with("user_named:")) {
            sawNamed = true;
            out.push_back("user_named: true");
        } else {
            out.push_back(line);
        }
    }
    // Text ending in a line break leaves an empty last item. It is set aside so that added keys
    // come before it: "id: 1\n" becomes "id: 1\nname: 'x'\nuser_named: true\n".
    const bool finalBreak = !out.empty() && out.back().empty();
    if (finalBreak) out.pop_back();
    if (!sawName) out.push_back(nameLine);
    if (!sawNamed) out.push_back("user_named: true");
    if (finalBreak) out.push_back({});
    std::string joined;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i) joined += '\n';
        joined += out[i];
    }
    return joined;
}

// Returns either the trimmed name or a refusal to show, never both. The limit of 100 applies after
// trimming.
Checked check(std::string_view raw) {
    const std::string_view name = TextClean::trim(raw);
    if (name.empty()) return {std::nullopt, "Name can't be empty."};
    if (TextClean::characterCount(name) > 100) return {std::nullopt, "Name must be 100 characters or less."};
    for (size_t pos = 0; pos < name.size();) {
        const TextClean::Scalar s = TextClean::scalarAt(name, pos);
        const auto category = utf8proc_category(utf8proc_int32_t(s.value));
        // Line breaks are in category CC, so a name that passes stays on the single line apply
        // writes.
        if (s.value == U'"' || category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_CF)
            return {std::nullopt, "Name can't contain double quotes or control characters."};
        pos += s.length;
    }
    return {std::string(name), std::nullopt};
}

}  // namespace ludrel::CopilotRename

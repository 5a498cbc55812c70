#include "Ludrel/Model/SessionMatch.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the lower-cased term occurs in the field once the field is lower-cased. An ASCII field (the
// usual folder, branch and id) is compared in place, so a search makes no copy of it.
bool fieldContains(std::string_view field, const std::string& term) {
    if (!FastText::isASCII(field)) return FastText::contains(SearchText::lowercased(field), term);
    return std::search(field.begin(), field.end(), term.begin(), term.end(),
                       [](char f, char t) { return asciiLower(f) == t; }) != field.end() || term.empty();
}

}  // namespace

bool sessionMatches(const SessionSummary& session, const std::vector<std::string>& terms) {
    const std::array<std::string_view, 4> fields{session.title, session.cwd ? std::string_view(*session.cwd) : std::string_view(),
                                                 session.gitBranch ? std::string_view(*session.gitBranch) : std::string_view(),
                                                 session.nativeID()};
    for (const std::string& term : terms) {
        if (FastText::contains(session.searchText.get(), term)) continue;
        if (std::none_of(fields.begin(), fields.end(), [&](std::string_view f) { return fieldContains(f, term); })) return false;
    }
    return true;
}

}  // namespace ludrel

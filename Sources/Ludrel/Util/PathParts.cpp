/*
 * Cuts paths into views of the caller's text, which must outlive them. The stem takes the last
 * component first, so a dot in a folder name does not count: "/a.b/c" gives "c".
 */
#include "Ludrel/Util/PathParts.h"

namespace ludrel::PathParts {

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string_view lastComponent(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A name whose only dot comes first, such as ".profile", gives an empty text.
std::string_view withoutExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string_view stem(std::string_view path) { return withoutExtension(lastComponent(path)); }

}  // namespace ludrel::PathParts

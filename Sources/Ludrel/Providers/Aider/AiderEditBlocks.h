#pragma once
// The edit blocks of an Aider reply: SEARCH/REPLACE blocks, whole files and unified diffs, with the
// file name each names above it. Pure; runs on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel::AiderSession {


struct EditBlock {
    enum class Kind { replace, whole, udiff };
    Kind kind = Kind::replace;
    // As the reply wrote it, not resolved.
    std::optional<std::string> path;
    std::string old;
    std::string new_;

    bool operator==(const EditBlock&) const = default;
};

// The edit blocks of a reply's answer, in order.
std::vector<EditBlock> editBlocks(std::string_view answer);
bool isHead(std::string_view line);
bool isDivider(std::string_view line);
bool isUpdated(std::string_view line);
// The file name a line names above an edit block, if any.
std::optional<std::string> stripFilename(std::string_view line);

}  // namespace ludrel::AiderSession

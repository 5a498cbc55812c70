#pragma once
// The marker lines of the patch envelope that Codex's apply_patch tool and some of Copilot's edit
// tools carry, and its lines. Each agent's parser reads the envelope by its own rules (CodexPatch,
// CopilotPatch); what they share is only this.

#include <string_view>

namespace ludrel::PatchEnvelope {

inline constexpr std::string_view kAdd = "*** Add File: ";
inline constexpr std::string_view kUpdate = "*** Update File: ";
inline constexpr std::string_view kDelete = "*** Delete File: ";
inline constexpr std::string_view kMove = "*** Move to: ";
inline constexpr std::string_view kEnd = "*** End Patch";
inline constexpr std::string_view kBegin = "*** Begin Patch";
inline constexpr std::string_view kEndOfFile = "*** End of File";

// Calls `each` with every line of `text`, cut at "\n" and kept when empty (also the one after a
// final "\n"), each less one ending "\r".
template <class Each>
void forEachLine(std::string_view text, Each&& each) {
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t nl = text.find('\n', pos);
        std::string_view line = nl == std::string_view::npos ? text.substr(pos) : text.substr(pos, nl - pos);
        if (line.ends_with('\r')) line.remove_suffix(1);
        each(line);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
}

}  // namespace ludrel::PatchEnvelope

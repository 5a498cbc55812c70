/*
 * Turns the result of a deletion into one toast. Its parts come in a fixed order, and the worst
 * outcome sets the kind.
 */
#include "Corvane/Store/DeleteOutcome.h"

#include "Corvane/Store/Navigation.h"

namespace corvane {

namespace {
std::string plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }
// The joiner adds its own ". ", so a part ending in a period would otherwise show two.
std::string withoutFinalPeriod(std::string s) {
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}
}  // namespace

std::optional<DeleteOutcome::Toast> DeleteOutcome::toast() const {
    std::vector<std::string> parts;
    if (moved >= 1) parts.push_back("Moved " + plural(moved, "session") + " to the Trash");
    if (skipped > 0) parts.push_back("Skipped " + plural(skipped, "session") + " still running");
    if (!unsupported.empty())
        parts.push_back(DeleteSupport::reason(unsupported.front().agent(), unsupported.front().storage.kind));
    // The count covers every error, but only the first one's text is quoted.
    if (!errors.empty())
        parts.push_back("Couldn't move " + plural(int(errors.size()), "session") + " to the Trash: " + errors.front());
    if (parts.empty()) return std::nullopt;
    std::string message;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) message += ". ";
        message += withoutFinalPeriod(parts[i]);
    }
    // Errors outrank skips: moved 2, skipped 1 and no errors gives "Moved 2 sessions to the Trash.
    // Skipped 1 session still running" as a warning.
    const ToastKind kind = !errors.empty() ? ToastKind::error
                           : (skipped > 0 || !unsupported.empty()) ? ToastKind::warning
                                                                   : ToastKind::success;
    return Toast{message, kind};
}

}  // namespace corvane

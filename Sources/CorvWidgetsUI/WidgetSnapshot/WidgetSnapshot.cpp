/*
 * Turns the session state and card choice enums into text and back, and derives a card's project
 * name from its path. Each pair must use the same spellings, or a written value could not be read
 * back.
 */
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

namespace corvwidgets {

const char* stateText(WidgetSnapshot::Session::State state) {
    switch (state) {
        case WidgetSnapshot::Session::State::running: return "running";
        case WidgetSnapshot::Session::State::waiting: return "waiting";
        case WidgetSnapshot::Session::State::open: return "open";
    }
    // Reached only by a value outside the enum, which then reads as open.
    return "open";
}

// Matching is exact and case-sensitive; unknown text gives nothing rather than a default.
std::optional<WidgetSnapshot::Session::State> stateNamed(std::string_view text) {
    if (text == "running") return WidgetSnapshot::Session::State::running;
    if (text == "waiting") return WidgetSnapshot::Session::State::waiting;
    if (text == "open") return WidgetSnapshot::Session::State::open;
    return std::nullopt;
}

const char* cardsShownText(WidgetSnapshot::CardsShown shown) {
    return shown == WidgetSnapshot::CardsShown::favorites ? "favorites" : "recent";
}

std::optional<WidgetSnapshot::CardsShown> cardsShownNamed(std::string_view text) {
    if (text == "recent") return WidgetSnapshot::CardsShown::recent;
    if (text == "favorites") return WidgetSnapshot::CardsShown::favorites;
    return std::nullopt;
}

// "~/code/acme-web/" gives "acme-web"; "/" has no non-empty piece and is returned unchanged.
std::string WidgetSnapshot::Card::project() const {
    std::string_view rest = path;
    std::string_view last;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view piece = rest.substr(0, slash);
        if (!piece.empty()) last = piece;
        // Needed to end the loop: npos + 1 wraps to 0, so nothing would be removed.
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return last.empty() ? path : std::string(last);
}

}  // namespace corvwidgets

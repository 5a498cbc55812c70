/*
 * Picks a symbol name by exact lookup in two hash tables, trying the page's kind first and its
 * icon word second, with the globe as the last resort. Both inputs are folded to lower case before
 * the lookup, so the keys in the tables have to be lower case to be found. The answer is a view of
 * a string literal, so it stays valid after the arguments are gone.
 */
#include "CorvaneTheme/PublishedPageIcon.h"

namespace corvane::PublishedPageIcon {

// Asked first, so a word that stands in both tables gets its symbol from here when it comes as the
// kind: "docs" gives "doc.text" as a kind but "book" as an icon word, and "dashboard" gives the
// bar chart here but the gauge there.
const std::unordered_map<std::string, std::string_view>& kinds() {
    static const std::unordered_map<std::string, std::string_view> table{
        {"design", "paintbrush.pointed"},
        {"docs", "doc.text"},
        {"document", "doc.text"},
        {"slides", "rectangle.on.rectangle.angled"},
        {"deck", "rectangle.on.rectangle.angled"},
        {"dashboard", "chart.bar.xaxis"},
        {"design system", "swatchpalette"},
    };
    return table;
}

// Synonyms are separate keys with the same symbol, and singular and plural are matched only where
// both are listed: "tool" gives the hammer, "tools" the wrench and screwdriver. A key added twice
// does not replace the first, because the map keeps one entry for each key.
const std::unordered_map<std::string, std::string_view>& words() {
    static const std::unordered_map<std::string, std::string_view> table{
        {"chart", "chart.bar.xaxis"}, {"stats", "chart.bar.xaxis"}, {"analytics", "chart.bar.xaxis"},
        {"graph", "chart.line.uptrend.xyaxis"},
        {"dashboard", "gauge.with.needle"},
        {"pie", "chart.pie"},
        {"calendar", "calendar"}, {"schedule", "calendar"},
        {"clock", "clock"}, {"time", "clock"},
        {"timeline", "timeline.selection"},
        {"recipe", "fork.knife"}, {"food", "fork.knife"},
        {"code", "chevron.left.forwardslash.chevron.right"},
        {"terminal", "terminal"},
        {"map", "map"},
        {"location", "mappin.and.ellipse"},
        {"travel", "airplane"},
        {"island", "capsule"},
        {"checklist", "checklist"}, {"todo", "checklist"}, {"tasks", "checklist"},
        {"list", "list.bullet"},
        {"palette", "paintpalette"}, {"colors", "paintpalette"}, {"colours", "paintpalette"}, {"theme", "paintpalette"},
        {"design", "paintbrush.pointed"}, {"brush", "paintbrush.pointed"},
        {"options", "slider.horizontal.3"},
        {"settings", "gearshape"}, {"gear", "gearshape"},
        {"layers", "square.3.layers.3d"},
        {"stack", "square.stack.3d.up"},
        {"doc", "doc.text"}, {"document", "doc.text"},
        {"notes", "note.text"}, {"note", "note.text"},
        {"report", "doc.text.magnifyingglass"},
        {"book", "book"}, {"guide", "book"}, {"docs", "book"},
        {"slides", "rectangle.on.rectangle.angled"}, {"deck", "rectangle.on.rectangle.angled"}, {"presentation", "rectangle.on.rectangle.angled"},
        {"music", "music.note"},
        {"audio", "waveform"},
        {"video", "play.rectangle"},
        {"photo", "photo"}, {"image", "photo"},
        {"gallery", "photo.on.rectangle"},
        {"game", "gamecontroller"},
        {"idea", "lightbulb"}, {"lightbulb", "lightbulb"},
        {"chat", "bubble.left.and.bubble.right"},
        {"message", "bubble.left"},
        {"mail", "envelope"}, {"email", "envelope"},
        {"people", "person.2"}, {"team", "person.2"},
        {"person", "person"}, {"user", "person"},
        {"money", "dollarsign.circle"}, {"price", "dollarsign.circle"}, {"pricing", "dollarsign.circle"},
        {"cart", "cart"},
        {"shop", "bag"},
        {"security", "lock.shield"}, {"shield", "lock.shield"},
        {"lock", "lock"},
        {"search", "magnifyingglass"},
        {"compare", "square.split.2x1"}, {"comparison", "square.split.2x1"},
        {"plan", "flag"}, {"roadmap", "flag"}, {"flag", "flag"},
        {"diagram", "flowchart"}, {"flow", "flowchart"}, {"flowchart", "flowchart"},
        {"table", "tablecells"}, {"data", "tablecells"}, {"sheet", "tablecells"},
        {"form", "list.bullet.rectangle"},
        {"star", "star"},
        {"heart", "heart"},
        {"home", "house"}, {"house", "house"},
        {"globe", "globe"}, {"web", "globe"}, {"site", "globe"},
        {"news", "newspaper"},
        {"school", "graduationcap"}, {"learn", "graduationcap"},
        {"cube", "cube"},
        {"box", "shippingbox"}, {"package", "shippingbox"},
        {"tools", "wrench.and.screwdriver"},
        {"tool", "hammer"},
        {"server", "server.rack"},
        {"network", "network"},
        {"cpu", "cpu"},
        {"keyboard", "keyboard"},
        {"sparkles", "sparkles"},
        {"magic", "wand.and.stars"},
        {"question", "questionmark.circle"}, {"faq", "questionmark.circle"},
        {"mascot", "face.smiling"}, {"face", "face.smiling"},
        {"leaf", "leaf"},
        {"grid", "square.grid.2x2"},
        {"app", "app"},
        {"window", "macwindow"},
        {"phone", "iphone"}, {"mobile", "iphone"},
        {"laptop", "laptopcomputer"},
        {"rocket", "paperplane"}, {"launch", "paperplane"},
        {"trophy", "trophy"},
        {"target", "target"},
        {"bolt", "bolt"},
        {"fire", "flame"},
        {"camera", "camera"},
        {"mic", "mic"},
        {"bell", "bell"},
        {"tag", "tag"},
        {"folder", "folder"},
        {"file", "doc"},
        {"link", "link"},
        {"key", "key"},
        {"eye", "eye"},
        {"sun", "sun.max"},
        {"moon", "moon"},
    };
    return table;
}

namespace {
// Changes only the ASCII letters A to Z and leaves other bytes alone, so multi-byte UTF-8 text
// passes through intact and the result does not depend on the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}
}  // namespace

std::string_view symbol(const std::optional<std::string>& icon, const std::optional<std::string>& kind) {
    // The kind is folded to lower case but not trimmed: "Design System" matches, while " docs"
    // with a leading space misses and falls through to the icon word. An unknown kind is therefore
    // no error, it only hands the choice on.
    if (kind)
        if (auto it = kinds().find(lower(*kind)); it != kinds().end()) return it->second;
    if (icon) {
        // Trimming narrows the view and leaves the caller's string as it is. " Chart\t" becomes
        // "Chart", then "chart", and gives "chart.bar.xaxis"; a line break at either end is kept
        // and makes the lookup miss. The empty checks come first because front() and back() need
        // at least one character.
        std::string_view word = *icon;
        while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.remove_prefix(1);
        while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.remove_suffix(1);
        if (auto it = words().find(lower(word)); it != words().end()) return it->second;
    }
    // Reached when both values are absent, empty or unknown, so the caller gets a usable name in
    // each case.
    return "globe";
}

}  // namespace corvane::PublishedPageIcon

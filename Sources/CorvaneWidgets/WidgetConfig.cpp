/*
 * Converts the list of placed widgets to and from JSON and moves it between memory and disk.
 * load() reads the bytes and passes them to decode(), which sorts entries into widgets or foreign
 * by what instanceOf() makes of them; save() writes what encode() makes of both lists. Malformed
 * JSON is reported through return values, not exceptions.
 */
#include "CorvaneWidgets/WidgetConfig.h"

#include "CorvaneWidgets/WidgetKinds.h"
#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Util/FS.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

namespace corvwidgets::host {

using json = nlohmann::json;

std::string WidgetConfig::path() {
    return ludrel::AppIdentity::configBase() + "/" + std::string(ludrel::AppIdentity::supportDirName) + "/widgets.json";
}

// Gives nothing when id, kind or size is missing, when the kind or size is unknown, or when the
// kind does not come in that size; decode() then keeps the raw entry as foreign. The other fields
// fall back to defaults.
static std::optional<WidgetInstance> instanceOf(const json& j) {
    if (!j.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto number = [&](const char* key) -> int {
        auto it = j.find(key);
        if (it == j.end() || !it->is_number()) return 0;
        const double v = it->get<double>();
        // Converting a double outside int's range is undefined, so the value is clamped first:
        // 2.5e9 becomes 1000000, while 12.9 is cut to 12.
        return v > 1e6 ? 1000000 : v < -1e6 ? -1000000 : int(v);
    };
    WidgetInstance w;
    const auto id = text("id"), kind = text("kind"), size = text("size");
    if (!id || id->empty() || !kind || !size) return std::nullopt;
    const WidgetKind* known = widgetKind(*kind);
    const auto family = familyNamed(*size);
    if (!known || !family || !known->supports(*family)) return std::nullopt;
    w.id = *id;
    w.kind = *kind;
    w.size = *family;
    w.screen = text("screen").value_or("");
    w.x = number("x");
    w.y = number("y");
    if (auto it = j.find("selection"); it != j.end() && it->is_array())
        for (const auto& s : *it)
            if (s.is_string()) w.selection.push_back(s.get<std::string>());
    if (auto shown = text("shown")) w.shown = cardsShownNamed(*shown).value_or(WidgetSnapshot::CardsShown::recent);
    return w;
}

std::string WidgetConfig::encode() const {
    json list = json::array();
    for (const auto& w : widgets)
        list.push_back({{"id", w.id}, {"kind", w.kind}, {"size", std::string(familyName(w.size))}, {"screen", w.screen},
                        {"x", w.x}, {"y", w.y}, {"selection", w.selection}, {"shown", cardsShownText(w.shown)}});
    // Known widgets are written first and foreign entries last, whatever their order in the file
    // was.
    for (const auto& raw : foreign) list.push_back(json::parse(raw, nullptr, false));
    // The replace handler turns invalid UTF-8 into the replacement character, where the default
    // one would throw.
    return json{{"widgets", list}}.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<WidgetConfig> WidgetConfig::decode(const std::string& text) {
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto it = j.find("widgets");
    if (it == j.end() || !it->is_array()) return std::nullopt;
    WidgetConfig c;
    std::set<std::string> ids;
    for (const auto& entry : *it) {
        auto w = instanceOf(entry);
        // insert reports false for an id already seen, so the first widget with an id wins and ids
        // in widgets stay unique.
        if (w && ids.insert(w->id).second) c.widgets.push_back(std::move(*w));
        else if (!w) c.foreign.push_back(entry.dump(-1, ' ', false, json::error_handler_t::replace));
    }
    return c;
}

WidgetConfig::Loaded WidgetConfig::load(const std::string& path) {
    Loaded out;
    std::string bytes;
    if (std::error_code ec = ludrel::FS::readWhole(path, bytes, kMaxBytes)) {
        // Only a missing file counts as a fresh start; any other read error, such as denied
        // permission, sets the flag.
        out.unreadable = ec != std::errc::no_such_file_or_directory;
        return out;
    }
    if (auto c = decode(bytes)) {
        out.config = std::move(*c);
        return out;
    }
    // Not ours to understand: keep it whole beside, under a name that says so.
    const std::string aside = path + ".unreadable-" + std::to_string(std::time(nullptr));
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    // After a failed rename the file is still in its place, so it is reported as unreadable and
    // aside stays empty.
    if (ec) out.unreadable = true;
    else out.aside = aside;
    return out;
}

std::error_code WidgetConfig::save(const std::string& path) const {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) return ec;
    return ludrel::FS::writeAtomically(path, encode(), 0600u);
}

// Tries w1, w2 and so on until one is free: with w1 and w3 placed it returns w2, so the number of
// a removed widget can be used again.
std::string WidgetConfig::newId() const {
    for (int n = 1;; ++n) {
        std::string id = "w" + std::to_string(n);
        bool used = false;
        for (const auto& w : widgets) used = used || w.id == id;
        if (!used) return id;
    }
}

}  // namespace corvwidgets::host

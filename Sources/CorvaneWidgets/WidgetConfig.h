#pragma once
// The placed widgets, kept in ~/.config/Tovarin/widgets.json ($XDG_CONFIG_HOME honoured): for each,
// its id, kind, size, screen, position, the agents chosen for it in order and which session cards it
// shows. Written atomically with mode 0600.
//
// Reading never loses the user's file: one that is not JSON is moved aside (widgets.json.unreadable-
// <time>) before anything is written; entries of a kind or size this build does not know are kept as
// they stand and written back unchanged.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace corvwidgets::host {

struct WidgetInstance {
    std::string id;
    std::string kind;
    WidgetFamily size = WidgetFamily::small;
    std::string screen;  // the screen's name; empty: the primary one
    int x = 0, y = 0;
    std::vector<std::string> selection;
    WidgetSnapshot::CardsShown shown = WidgetSnapshot::CardsShown::recent;
    bool operator==(const WidgetInstance&) const = default;
};

struct WidgetConfig {
    std::vector<WidgetInstance> widgets;
    std::vector<std::string> foreign;  // entries not understood, as compact JSON, written back as they were

    static std::string path();
    // The largest file read; a configuration is a few kilobytes.
    static constexpr long long kMaxBytes = 1 << 20;

    std::string encode() const;
    // None when the text is not a JSON object with a "widgets" list.
    static std::optional<WidgetConfig> decode(const std::string& text);

    // A missing file is an empty configuration. A file that is not ours to read (not JSON) is moved
    // aside and `aside` names where; a file that cannot be read at all leaves `unreadable` set, and
    // save() then refuses to replace it.
    struct Loaded;
    static Loaded load(const std::string& path);
    std::error_code save(const std::string& path) const;

    // A new widget's id, unique among these.
    std::string newId() const;
};

struct WidgetConfig::Loaded {
    WidgetConfig config;
    std::optional<std::string> aside;
    bool unreadable = false;
};

}  // namespace corvwidgets::host

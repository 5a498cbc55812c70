#pragma once
// One entry of the application's menus: an action, a rule or a group title, with its symbol, check mark,
// destructive look and sub-items.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace corvane {

struct PopupItem {
    enum class Kind { action, separator, header };
    Kind kind = Kind::action;
    QString title;
    std::optional<QString> icon;  // symbol name
    bool checked = false;
    bool destructive = false;
    bool isEnabled = true;
    std::function<void()> action;
    std::vector<PopupItem> children;

    static PopupItem separator() { return PopupItem{Kind::separator, {}, {}, false, false, true, {}, {}}; }
    static PopupItem header(const QString& title) { return PopupItem{Kind::header, title, {}, false, false, true, {}, {}}; }
    static PopupItem make(const QString& title, std::function<void()> action, std::optional<QString> icon = {}) {
        return PopupItem{Kind::action, title, std::move(icon), false, false, true, std::move(action), {}};
    }
    // An action row that is enabled and has an action.
    bool pickable() const { return kind == Kind::action && isEnabled && bool(action); }
};

}  // namespace corvane

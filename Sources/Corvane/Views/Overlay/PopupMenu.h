#pragma once
// Every menu of the application: a list of PopupItems shown in the application's own borderless panel
// (MenuPanel), never a stock menu. Groups are flattened into titled, indented rows between single rules.
// Arrow keys skip what cannot be picked; typing jumps to an item, or, in menus of more than ten actions,
// filters the list.

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace corvane {

class AgentTheme;
class MenuPanel;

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

struct MenuRow {
    PopupItem item;
    bool indent = false;
};

// The state of one open menu: the rows never change; the highlight and the filter do.
class MenuModel {
public:
    static constexpr int filterThreshold = 10;  // more action rows than this: type-to-filter

    MenuModel(std::vector<MenuRow> rows, bool opensUp);

    const std::vector<MenuRow>& rows() const { return rows_; }
    bool filterable() const { return filterable_; }
    bool showsChecks() const { return showsChecks_; }
    bool showsIcons() const { return showsIcons_; }
    bool opensUp() const { return opensUp_; }
    std::optional<int> highlighted() const { return highlighted_; }
    const QString& filter() const { return filter_; }
    int keyboardMoved() const { return keyboardMoved_; }

    std::vector<int> visible() const;
    void move(int step);
    void moveToEdge(bool first);
    void typed(const QString& text);
    void backspace();
    // Hover: only pickable rows take the highlight; leaving the highlighted row clears it.
    void hover(int index, bool inside);
    void setHighlighted(std::optional<int> index) { highlighted_ = index; }

    std::function<void(int)> pick = [](int) {};
    // Called after any change of highlight or filter (the view repaints).
    std::function<void()> changed = [] {};

private:
    std::vector<int> candidates() const;
    std::vector<MenuRow> rows_;
    bool filterable_ = false;
    bool showsChecks_ = false;
    bool showsIcons_ = false;
    bool opensUp_ = false;
    std::optional<int> highlighted_;
    QString filter_;
    int keyboardMoved_ = 0;
};

// A control's last frame in its window's content coordinates (origin top left), for its menu.
struct AnchorBox {
    QRectF rect;
    // Records `widget`'s frame now (Qt needs no geometry observer: read it when the menu opens).
    void record(const QWidget* widget);
};

namespace PopupMenu {

struct NextAnchor {
    QRectF rect;
    QPointer<QWidget> window;
    double time = 0;
};

std::vector<MenuRow> flatten(const std::vector<PopupItem>& items);

// Opens a menu. `anchor`: the opening control's frame in the window's content coordinates; `at`: a
// point in global screen coordinates (menus at the mouse); neither: `nextAnchor` (when stored for the
// same window less than 0.5 s ago) or the mouse position. `window`: the window to attach to (else the
// active window, else the first visible top-level window). The menu is at least `minWidth` wide (and at
// least as wide as an anchor), themed `theme` or the theme of the current selection.
void show(const std::vector<PopupItem>& items, std::optional<QRectF> anchor = std::nullopt,
          const AgentTheme* theme = nullptr, double minWidth = 0, std::optional<QPointF> at = std::nullopt,
          QWidget* window = nullptr);

MenuPanel* current();
std::optional<NextAnchor>& nextAnchor();
// Stores the tapped element's frame just before a control runs an action that may open a menu, so that
// the menu opens under it: a widget, or a rectangle in `window`'s content coordinates (origin top left)
// for an element drawn inside a larger widget.
void noteAnchor(const QWidget* element);
void noteAnchor(const QRectF& rect, QWidget* window);
std::map<QString, std::function<void()>>& debugOpeners();
// The theme of menus that get none (the shell makes it follow the selection).
void setThemeFallback(std::function<const AgentTheme*()> fallback);

}  // namespace PopupMenu

}  // namespace corvane

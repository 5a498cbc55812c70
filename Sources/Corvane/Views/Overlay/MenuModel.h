#pragma once
// The state of one open menu: its flattened rows never change; the highlight and the filter do. Arrow
// keys skip what cannot be picked; typing jumps to an item, or, in menus of more than ten actions, filters
// the list.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "Corvane/Views/Overlay/PopupItem.h"

namespace corvane {

struct MenuRow {
    PopupItem item;
    bool indent = false;
};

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

}  // namespace corvane

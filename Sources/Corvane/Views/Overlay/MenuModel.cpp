/*
 * Keeps the highlight and the filter text of a menu. Rows are addressed by their index in rows_,
 * whether filtered or not. visible() applies the filter, candidates() narrows that to pickable
 * rows, and the keyboard methods choose among these. move(), moveToEdge() and typed() raise
 * keyboardMoved_ before they call changed(), so a listener can tell them from hovering.
 */
#include "Corvane/Views/Overlay/MenuModel.h"


namespace corvane {

MenuModel::MenuModel(std::vector<MenuRow> rows, bool opensUp) : rows_(std::move(rows)), opensUp_(opensUp) {
    int actions = 0;
    for (const MenuRow& r : rows_) {
        if (r.item.kind == PopupItem::Kind::action) ++actions;
        showsChecks_ = showsChecks_ || r.item.checked;
        showsIcons_ = showsIcons_ || r.item.icon.has_value();
    }
    // Ten actions still jump by letter, eleven filter; headers and separators do not count.
    filterable_ = actions > filterThreshold;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].item.checked && rows_[i].item.pickable()) {
            highlighted_ = int(i);
            break;
        }
    }
}

std::vector<int> MenuModel::visible() const {
    std::vector<int> out;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (filter_.isEmpty()) {
            out.push_back(int(i));
        } else if (rows_[i].item.kind == PopupItem::Kind::action &&
                   rows_[i].item.title.contains(filter_, Qt::CaseInsensitive)) {
            out.push_back(int(i));
        }
    }
    return out;
}

std::vector<int> MenuModel::candidates() const {
    std::vector<int> out;
    for (int i : visible()) {
        if (rows_[size_t(i)].item.pickable()) out.push_back(i);
    }
    return out;
}

void MenuModel::move(int step) {
    const std::vector<int> c = candidates();
    if (c.empty()) return;
    // Without a highlight, or with one the filter has hidden, a step down starts at the first
    // candidate and a step up at the last.
    auto pos = highlighted_ ? std::find(c.begin(), c.end(), *highlighted_) : c.end();
    if (pos == c.end()) {
        highlighted_ = step > 0 ? c.front() : c.back();
    } else {
        const int n = int(c.size());
        const int at = int(pos - c.begin());
        // The second modulo handles negative sums: from 0 of 5, a step of -1 gives (-1 + 5) % 5 =
        // 4.
        highlighted_ = c[size_t(((at + step) % n + n) % n)];
    }
    ++keyboardMoved_;
    changed();
}

void MenuModel::moveToEdge(bool first) {
    const std::vector<int> c = candidates();
    highlighted_ = c.empty() ? std::nullopt : std::optional<int>(first ? c.front() : c.back());
    ++keyboardMoved_;
    changed();
}

void MenuModel::typed(const QString& text) {
    if (filterable_) {
        filter_ += text;
        const std::vector<int> c = candidates();
        highlighted_ = c.empty() ? std::nullopt : std::optional<int>(c.front());
        ++keyboardMoved_;
        changed();
        return;
    }
    // No prefix is kept between calls, so each typed text is matched on its own.
    const QString needle = text.toLower();
    for (int i : visible()) {
        const PopupItem& item = rows_[size_t(i)].item;
        if (item.pickable() && item.title.toLower().startsWith(needle)) {
            highlighted_ = i;
            ++keyboardMoved_;
            changed();
            return;
        }
    }
}

void MenuModel::backspace() {
    if (!filterable_ || filter_.isEmpty()) return;
    filter_.chop(1);
    // A shorter filter may bring back rows above the highlight, so it returns to the first match.
    const std::vector<int> c = candidates();
    highlighted_ = c.empty() ? std::nullopt : std::optional<int>(c.front());
    changed();
}

void MenuModel::hover(int index, bool inside) {
    if (index < 0 || index >= int(rows_.size())) return;
    if (inside) {
        if (rows_[size_t(index)].item.pickable() && highlighted_ != index) {
            highlighted_ = index;
            changed();
        }
    } else if (highlighted_ == index) {
        // Leaving some other row must not clear a newer highlight.
        highlighted_.reset();
        changed();
    }
}

}  // namespace corvane

#include "Corvane/Views/Overlay/PopupMenu.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Views/Overlay/MenuPanel.h"

namespace corvane {

// ---- model ----

MenuModel::MenuModel(std::vector<MenuRow> rows, bool opensUp) : rows_(std::move(rows)), opensUp_(opensUp) {
    int actions = 0;
    for (const MenuRow& r : rows_) {
        if (r.item.kind == PopupItem::Kind::action) ++actions;
        showsChecks_ = showsChecks_ || r.item.checked;
        showsIcons_ = showsIcons_ || r.item.icon.has_value();
    }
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
    auto pos = highlighted_ ? std::find(c.begin(), c.end(), *highlighted_) : c.end();
    if (pos == c.end()) {
        highlighted_ = step > 0 ? c.front() : c.back();
    } else {
        const int n = int(c.size());
        const int at = int(pos - c.begin());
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
        highlighted_.reset();
        changed();
    }
}

void AnchorBox::record(const QWidget* widget) {
    if (!widget) return;
    rect = QRectF(widget->mapTo(widget->window(), QPoint(0, 0)), QSizeF(widget->size()));
}

// ---- PopupMenu ----

namespace PopupMenu {

namespace {
QPointer<MenuPanel>& currentPanel() {
    static QPointer<MenuPanel> p;
    return p;
}
std::function<const AgentTheme*()>& fallbackRule() {
    static std::function<const AgentTheme*()> rule;
    return rule;
}
double uptime() { return MenuPanel::clock()(); }
}  // namespace

MenuPanel* current() { return currentPanel().data(); }

std::optional<NextAnchor>& nextAnchor() {
    static std::optional<NextAnchor> a;
    return a;
}

void noteAnchor(const QWidget* element) {
    if (!element) return;
    AnchorBox box;
    box.record(element);
    noteAnchor(box.rect, element->window());
}

void noteAnchor(const QRectF& rect, QWidget* window) {
    if (!window) return;
    nextAnchor() = NextAnchor{rect, QPointer<QWidget>(window), uptime()};
}

std::map<QString, std::function<void()>>& debugOpeners() {
    static std::map<QString, std::function<void()>> openers;
    return openers;
}

void setThemeFallback(std::function<const AgentTheme*()> fallback) { fallbackRule() = std::move(fallback); }

std::vector<MenuRow> flatten(const std::vector<PopupItem>& items) {
    std::vector<MenuRow> rows;
    for (size_t i = 0; i < items.size(); ++i) {
        const PopupItem& item = items[i];
        if (item.children.empty()) {
            rows.push_back({item, false});
            continue;
        }
        if (!rows.empty() && rows.back().item.kind != PopupItem::Kind::separator) {
            rows.push_back({PopupItem::separator(), false});
        }
        rows.push_back({PopupItem::header(item.title), false});
        for (const PopupItem& child : item.children) {
            PopupItem flat = child;
            flat.children.clear();  // one level only
            rows.push_back({flat, true});
        }
        const bool last = i + 1 == items.size();
        if (!last && items[i + 1].kind != PopupItem::Kind::separator) rows.push_back({PopupItem::separator(), false});
    }
    return rows;
}

void show(const std::vector<PopupItem>& items, std::optional<QRectF> anchor, const AgentTheme* theme,
          double minWidth, std::optional<QPointF> at, QWidget* window) {
    if (items.empty()) return;
    const double now = uptime();
    QWidget* win = window ? window->window() : QApplication::activeWindow();
    if (!win) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && !w->windowFlags().testFlag(Qt::Popup) && !w->windowFlags().testFlag(Qt::ToolTip)) {
                win = w;
                break;
            }
        }
    }
    if (!win) return;
    std::optional<QRectF> usedAnchor;
    if (!at) {
        if (anchor) {
            usedAnchor = anchor;
        } else if (nextAnchor() && nextAnchor()->window == win && now - nextAnchor()->time < 0.5) {
            usedAnchor = nextAnchor()->rect;
        }
    }
    nextAnchor().reset();
    if (MenuPanel* open = current()) open->dismiss(false);

    QRectF screenAnchor;
    double gap = 2;
    double floor = minWidth;
    if (usedAnchor && !usedAnchor->isNull()) {
        const QPoint origin = win->mapToGlobal(QPoint(0, 0));
        screenAnchor = usedAnchor->translated(origin);
        gap = 5;
        floor = std::max(minWidth, usedAnchor->width());
    } else {
        const QPointF p = at ? *at : QPointF(QCursor::pos());
        screenAnchor = QRectF(p + QPointF(1, 1), QSizeF(0, 0));
        if (usedAnchor) gap = 5;  // an all-zero anchor that fell back to the mouse
    }
    const AgentTheme* t = theme;
    if (!t && fallbackRule()) t = fallbackRule()();
    if (!t) t = &Themes::corv();
    auto* panel = new MenuPanel(flatten(items), *t, screenAnchor, floor, gap, win);
    QPointer<MenuPanel> guard(panel);
    panel->onDismiss = [guard] {
        if (currentPanel() == guard) currentPanel().clear();
    };
    currentPanel() = panel;
    panel->present();
}

}  // namespace PopupMenu

}  // namespace corvane

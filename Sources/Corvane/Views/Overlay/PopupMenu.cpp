/*
 * Turns a list of items into flat rows and opens them in a single panel, closing the one that was
 * open. A control may note its frame just before its action runs; show() then uses that frame
 * once, if it is fresh and belongs to the same window. The open panel, the noted anchor and the
 * theme fallback are function-local statics shared by these functions.
 */
#include "Corvane/Views/Overlay/PopupMenu.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Overlay/AnchorBox.h"
#include "Corvane/Views/Overlay/MenuPanel.h"

namespace corvane {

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

// show() compares this window with a top-level one, so an anchor noted with a child widget is
// never matched.
void noteAnchor(const QRectF& rect, QWidget* window) {
    if (!window) return;
    nextAnchor() = NextAnchor{rect, QPointer<QWidget>(window), uptime()};
}

void setThemeFallback(std::function<const AgentTheme*()> fallback) { fallbackRule() = std::move(fallback); }

// Items A, G with children x and y, then B become A, rule, header G, x, y, rule, B. A group
// contributes only its title and children; its own action is dropped.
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
        // When the next item is a group too, it finds this rule at the end of the rows and adds no
        // second one.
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
    // Cleared even when not used, so a noted anchor cannot place a later, unrelated menu.
    nextAnchor().reset();
    if (MenuPanel* open = current()) open->dismiss(false);

    const MenuPanelStyle style;
    QRectF screenAnchor;
    double gap = style.pointerGap;
    double floor = minWidth;
    if (usedAnchor && !usedAnchor->isNull()) {
        const QPoint origin = win->mapToGlobal(QPoint(0, 0));
        screenAnchor = usedAnchor->translated(origin);
        gap = style.anchorGap;
        // A minimum of 120 under a control 180 wide gives 180.
        floor = std::max(minWidth, usedAnchor->width());
    } else {
        const QPointF p = at ? *at : QPointF(QCursor::pos());
        screenAnchor = QRectF(p + QPointF(style.pointerOffset, style.pointerOffset), QSizeF(0, 0));
        if (usedAnchor) gap = style.anchorGap;  // an all-zero anchor that fell back to the mouse
    }
    const AgentTheme* t = theme;
    if (!t && fallbackRule()) t = fallbackRule()();
    if (!t) t = &Themes::corv();
    auto* panel = new MenuPanel(flatten(items), *t, screenAnchor, floor, gap, win, style);
    QPointer<MenuPanel> guard(panel);
    panel->onDismiss = [guard] {
        // A late callback from an older panel must not clear the slot once a newer panel holds it.
        if (currentPanel() == guard) currentPanel().clear();
    };
    // Set before present(), so current() already answers with this panel while it opens.
    currentPanel() = panel;
    panel->present();
}

}  // namespace PopupMenu

}  // namespace corvane

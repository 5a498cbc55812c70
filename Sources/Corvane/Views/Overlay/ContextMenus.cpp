/*
 * Gives widgets right-click menus and builds the usual copy and edit entries. A filter on the
 * widget catches the context menu event, asks whether the widget is live, builds its items afresh
 * and hands them to the popup at the pointer. Liveness is worked out on demand from flags on the
 * parent chain, the screen's activity, the window's overlay center and the palette probe, so
 * targets need no switching off when an overlay opens. Text fields use a separate filter without
 * that test.
 */
#include "Corvane/Views/Overlay/ContextMenus.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <cstdlib>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fmt.h"
#include "Corvane/Views/Overlay/Toaster.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "CorvaneTheme/Switches.h"

namespace corvane::ContextMenus {

namespace {
// Names of dynamic properties: this one marks the root of a suspended subtree, the next sits on a
// window.
constexpr const char* kSuspended = "corvContextMenusSuspended";
constexpr const char* kCenter = "corvOverlayCenter";

// Left unset, it counts as the palette being closed.
std::function<bool()>& paletteProbe() {
    static std::function<bool()> p;
    return p;
}

// Lives and dies with its widget, as its child. A null theme is looked up when the menu opens; a
// given one is kept as a bare pointer and must outlive the target.
class Target final : public QObject {
public:
    Target(QWidget* w, std::function<std::vector<PopupItem>()> items, const AgentTheme* theme)
        : QObject(w), widget_(w), items_(std::move(items)), theme_(theme) {
        setObjectName(QStringLiteral("corvContextTarget"));
    }
    // The widget's own target (found by name: the class has no meta-object of its own).
    static Target* of(const QWidget* w) {
        return static_cast<Target*>(w->findChild<QObject*>(QStringLiteral("corvContextTarget"), Qt::FindDirectChildrenOnly));
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != widget_ || e->type() != QEvent::ContextMenu) return false;
        if (!live(widget_)) return false;  // an enclosing target may take it
        auto* ce = static_cast<QContextMenuEvent*>(e);
        const std::vector<PopupItem> items = this->items();
        if (!items.empty()) {
            PopupMenu::show(items, std::nullopt, theme_ ? theme_ : &themeOf(widget_), 0, QPointF(ce->globalPos()),
                            widget_->window());
        }
        // Taken even when there are no items, so that an enclosing target does not open its menu
        // instead.
        e->accept();
        return true;
    }
    bool openCentred() {
        const std::vector<PopupItem> items = this->items();
        // The centre of the part in view: with the top 60 of 100 points scrolled away, the menu
        // opens about 80 down, not at 50 where nothing shows.
        const QRect visible = widget_->visibleRegion().boundingRect();
        if (items.empty() || visible.isEmpty()) return false;
        PopupMenu::show(items, std::nullopt, theme_ ? theme_ : &themeOf(widget_), 0,
                        QPointF(widget_->mapToGlobal(visible.center())), widget_->window());
        return true;
    }

    QWidget* widget() const { return widget_; }
    std::vector<PopupItem> items() const { return items_ ? items_() : std::vector<PopupItem>{}; }

private:
    QWidget* widget_;
    std::function<std::vector<PopupItem>()> items_;
    const AgentTheme* theme_;
};
}  // namespace

bool benchOff() {
    return Switches::current().noContextMenus;
}

void setPaletteOpenProbe(std::function<bool()> probe) { paletteProbe() = std::move(probe); }

// The property holds a bare pointer, so the center must stay alive while the window can ask for
// it. Setting null brings back the main center.
void setWindowCenter(QWidget* window, OverlayCenter* center) {
    window->setProperty(kCenter, QVariant::fromValue(static_cast<QObject*>(center)));
}

OverlayCenter& centerFor(const QWidget* widget) {
    if (widget) {
        const QVariant v = widget->window()->property(kCenter);
        if (auto* c = qobject_cast<OverlayCenter*>(v.value<QObject*>())) return *c;
    }
    return OverlayCenter::main();
}

// Just this widget is marked; live() finds the mark by walking up, so children added later are
// covered too.
void setSuspended(QWidget* subtree, bool suspended) { subtree->setProperty(kSuspended, suspended); }

// The walk crosses window borders through parentWidget(), so a dialog parented inside a suspended
// subtree is suspended as well. The overlay test uses the center of the widget's own window, so a
// popover held by another window's center does not block it.
bool live(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(kSuspended).toBool()) return false;
    }
    if (ScreenActivity* a = ScreenActivity::forWidget(widget); a && !a->isActive()) return false;
    const OverlayCenter& c = centerFor(widget);
    if (c.isModal() || c.popover()) return false;
    if (paletteProbe() && paletteProbe()()) return false;
    return true;
}

void attach(QWidget* widget, std::function<std::vector<PopupItem>()> items, const AgentTheme* theme) {
    if (!widget || benchOff()) return;
    // Deleting the old target also removes its event filter, so a repeated call leaves one menu,
    // not two.
    if (Target* old = Target::of(widget)) delete old;
    auto* t = new Target(widget, std::move(items), theme);
    widget->installEventFilter(t);
}

bool open(QWidget* widget) {
    Target* t = widget ? Target::of(widget) : nullptr;
    return t && t->openCentred();
}

bool openAt(QWidget* widget, const std::vector<PopupItem>& items, const AgentTheme* theme, const QPoint& globalPos) {
    if (!widget || !live(widget) || items.empty()) return false;
    PopupMenu::show(items, std::nullopt, theme ? theme : &themeOf(widget), 0, QPointF(globalPos), widget->window());
    return true;
}

QStringList debugTargets(const QWidget* window) {
    QStringList lines;
    if (!window) return lines;
    for (QObject* o : window->findChildren<QObject*>(QStringLiteral("corvContextTarget"))) {
        const QWidget* w = static_cast<Target*>(o)->widget();
        // A target in a window of its own (a dialog parented here) or kept out of view cannot be clicked.
        if (w->window() != window || !w->isVisibleTo(window)) continue;
        // Runs the widget's own item builder, as a right click would.
        const std::vector<PopupItem> items = static_cast<Target*>(o)->items();
        const QString title = items.empty() || items.front().title.isEmpty() ? QStringLiteral("-") : items.front().title;
        lines << Fmt::rect(QRect(w->mapTo(window, QPoint(0, 0)), w->size())) + " live=" + (live(w) ? "yes" : "no") + " " +
                     title;
    }
    // Sorted as text, so the result does not depend on the order of child objects.
    lines.sort();
    return lines;
}

std::vector<PopupItem> copyItems(const QString& title, const QString& text) {
    std::vector<PopupItem> out;
    QWidget* focus = QApplication::focusWidget();
    if (auto* te = qobject_cast<QTextEdit*>(focus); te && te->textCursor().hasSelection()) {
        // The editors copy whatever is selected when the entry is chosen; a label's text is taken
        // now, while the menu is built.
        QPointer<QTextEdit> view(te);
        out.push_back(PopupItem::make(QStringLiteral("Copy Selection"), [view] { if (view) view->copy(); },
                                      QStringLiteral("text.cursor")));
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(focus); pe && pe->textCursor().hasSelection()) {
        QPointer<QPlainTextEdit> view(pe);
        out.push_back(PopupItem::make(QStringLiteral("Copy Selection"), [view] { if (view) view->copy(); },
                                      QStringLiteral("text.cursor")));
    } else if (auto* l = qobject_cast<QLabel*>(focus); l && l->hasSelectedText()) {
        const QString selected = l->selectedText();
        out.push_back(PopupItem::make(QStringLiteral("Copy Selection"),
                                      [selected] { QGuiApplication::clipboard()->setText(selected); },
                                      QStringLiteral("text.cursor")));
    }
    QWidget* window = focus ? focus->window() : QApplication::activeWindow();
    // Guarded, because the window and its toaster may be gone by the time the entry runs.
    QPointer<Toaster> toaster = Toaster::of(window);
    out.push_back(PopupItem::make(title,
                                  [text, toaster] {
                                      QGuiApplication::clipboard()->setText(text);
                                      if (toaster) toaster->show(QStringLiteral("Copied"), Toaster::Kind::success);
                                  },
                                  QStringLiteral("doc.on.doc")));
    return out;
}

// `field` must not be null. Enabled states are fixed when the list is built, so it has to be built
// for each opening. With a selection in a masked field, Cut and Copy are off, while Delete stays
// available if the field is editable.
std::vector<PopupItem> editItems(QLineEdit* field) {
    QPointer<QLineEdit> f(field);
    const bool editable = !field->isReadOnly();
    const bool selected = field->hasSelectedText();
    const bool secret = field->echoMode() != QLineEdit::Normal;
    // The inner lambda copies the guarded pointer, so the action can outlast this call; `run` is a
    // plain function pointer, so the lambdas passed below can capture nothing.
    auto item = [&f](const QString& title, bool enabled, void (*run)(QLineEdit&)) {
        PopupItem i = PopupItem::make(title, [f, run] {
            if (f) run(*f);
        });
        i.isEnabled = enabled;
        return i;
    };
    const bool canPaste = editable && !QGuiApplication::clipboard()->text().isEmpty();
    return {item(QStringLiteral("Undo"), editable && field->isUndoAvailable(), [](QLineEdit& e) { e.undo(); }),
            item(QStringLiteral("Redo"), editable && field->isRedoAvailable(), [](QLineEdit& e) { e.redo(); }),
            PopupItem::separator(),
            item(QStringLiteral("Cut"), editable && selected && !secret, [](QLineEdit& e) { e.cut(); }),
            item(QStringLiteral("Copy"), selected && !secret, [](QLineEdit& e) { e.copy(); }),
            item(QStringLiteral("Paste"), canPaste, [](QLineEdit& e) { e.paste(); }),
            item(QStringLiteral("Delete"), editable && selected, [](QLineEdit& e) { e.del(); }),
            PopupItem::separator(),
            item(QStringLiteral("Select All"), !field->text().isEmpty(), [](QLineEdit& e) { e.selectAll(); })};
}

namespace {
// A field takes its right click only when it can be reached, so its menu needs no liveness rule: a field in
// a dialog or in the palette has its edit menu too.
class EditMenu final : public QObject {
public:
    explicit EditMenu(QLineEdit* field) : QObject(field), field_(field) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != field_ || e->type() != QEvent::ContextMenu) return false;
        PopupMenu::show(editItems(field_), std::nullopt, &themeOf(field_), 0,
                        QPointF(static_cast<QContextMenuEvent*>(e)->globalPos()), field_->window());
        // Consuming the event keeps the line edit's built-in menu from opening as well.
        e->accept();
        return true;
    }

private:
    QLineEdit* field_;
};
}  // namespace

// Call it once per field: earlier filters are not replaced, though the newest answers first and
// consumes the event.
void attachEditMenu(QLineEdit* field) {
    if (!field) return;
    field->installEventFilter(new EditMenu(field));
}

}  // namespace corvane::ContextMenus

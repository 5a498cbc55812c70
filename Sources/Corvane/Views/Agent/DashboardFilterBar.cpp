/*
 * Builds the row of filters, selection actions and layout switches above a session list, along
 * with the popup menus and the delete confirmation they open. `refresh` discards the controls and
 * makes them again from the model's choices and snapshot, collecting them with their titles in a
 * leading and a trailing list. `place` hands both lists to FilterBarGeometry and applies the
 * rectangles in that same order. A click writes to the choices or calls the model and does not
 * rebuild the bar here, so a change shows only once `refresh` is called again.
 */
#include "Corvane/Views/Agent/DashboardFilterBar.h"

#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <optional>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/CheckToggle.h"
#include "Corvane/Views/Components/ChipButton.h"
#include "Corvane/Views/Components/DropdownButton.h"
#include "Corvane/Views/Components/FilterBarLayout.h"
#include "Corvane/Views/Components/IconSegments.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

using ludrel::SessionSummary;

// One session is named in the title, on a single line with a limit of 50; any other number is
// given as a count. Three sessions of which one is filtered out give "Delete 3 sessions?" and a
// message ending in "1 of them is hidden by the current filters." An empty list would ask about 0
// sessions, so `askDeleteSelected` returns before it gets here.
DeleteQuestion deleteQuestion(const ludrel::SessionList& sessions, int hidden) {
    DeleteQuestion q;
    q.title = sessions.size() == 1
                  ? "Delete “" + QString::fromStdString(ludrel::TextClean::oneLine(sessions.front().title, 50)) + "”?"
                  : "Delete " + QString::number(sessions.size()) + " sessions?";
    q.message = "Session files go to the Trash, so you can restore them. Sessions an agent is still working in are skipped.";
    if (hidden > 0)
        q.message += " " + QString::number(hidden) + (hidden == 1 ? " of them is" : " of them are") +
                     " hidden by the current filters.";
    return q;
}

DashboardFilterBar::DashboardFilterBar(DashboardModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("filterBar");
    refresh();
}

namespace {
// Trailing slashes go first, since otherwise nothing would be left after the last one:
// "/home/me/app/" becomes "/home/me/app" and then "app". A path without a slash comes back whole.
QString lastComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? p : p.substr(slash + 1));
}

PopupItem checkedItem(const QString& title, bool checked, std::function<void()> action) {
    PopupItem item = PopupItem::make(title, std::move(action));
    item.checked = checked;
    return item;
}
}  // namespace

// The actions run after this function has returned, so they hold the state by pointer and the path
// by value; `p` itself refers into the snapshot. An unset project equals no path, so "All
// projects" and a path are never checked together.
std::vector<PopupItem> DashboardFilterBar::projectMenu() const {
    DashboardState& st = model_.choices();
    DashboardState* s = &st;
    std::vector<PopupItem> items{checkedItem("All projects", !st.project(), [s] { s->setProject(std::nullopt); }),
                                 PopupItem::separator()};
    for (const std::string& p : model_.snapshot().data.projects)
        items.push_back(checkedItem(QString::fromStdString(ludrel::PathDisplay::abbreviate(p)), st.project() == p,
                                    [s, p] { s->setProject(p); }));
    return items;
}

// Accounts are shown by name but compared and stored by id, so two accounts with the same name
// stay distinct choices.
std::vector<PopupItem> DashboardFilterBar::accountMenu() const {
    DashboardState* s = &model_.choices();
    std::vector<PopupItem> items{checkedItem("All accounts", !s->account(), [s] { s->setAccount(std::nullopt); }),
                                 PopupItem::separator()};
    for (const auto& a : model_.snapshot().accounts) {
        // Copied out of the snapshot because the action outlives this loop.
        const std::string id = a.id;
        items.push_back(checkedItem(a.name, s->account() == id, [s, id] { s->setAccount(id); }));
    }
    return items;
}

// Splits the sources in two groups, each keeping the snapshot's order: with a, b and c, of which b
// is programmatic, the menu lists a and c, then the "SDK & subagents" header and b.
std::vector<PopupItem> DashboardFilterBar::sourceMenu() const {
    DashboardState* s = &model_.choices();
    DashboardModel* m = &model_;
    const auto& snap = model_.snapshot().data;
    std::vector<PopupItem> items{checkedItem("All sources", !s->source(), [s] { s->setSource(std::nullopt); }),
                                 PopupItem::separator()};
    std::vector<std::string> interactive, programmatic;
    for (const auto& src : snap.sources) (snap.programmaticSources.count(src) ? programmatic : interactive).push_back(src);
    // A source is picked through the model, while "All sources" clears the choice directly. The
    // outer lambda copies the name into each action, so no action refers to the loop's variable.
    auto pick = [m](const std::string& src) { return [m, src] { m->pickSource(src); }; };
    for (const auto& src : interactive) items.push_back(checkedItem(QString::fromStdString(src), s->source() == src, pick(src)));
    if (!programmatic.empty()) {
        // A separator already follows "All sources". Without interactive sources a second one
        // would come right after it.
        if (!interactive.empty()) items.push_back(PopupItem::separator());
        items.push_back(PopupItem::header("SDK & subagents"));
        for (const auto& src : programmatic)
            items.push_back(checkedItem(QString::fromStdString(src), s->source() == src, pick(src)));
    }
    return items;
}

// One entry for each sort, labelled with its raw value. The length is passed along with the
// characters, so the text does not have to end in a zero.
std::vector<PopupItem> DashboardFilterBar::sortMenu() const {
    DashboardState* s = &model_.choices();
    std::vector<PopupItem> items;
    for (SessionSort sort : allSessionSorts)
        items.push_back(checkedItem(QString::fromUtf8(rawValue(sort).data(), qsizetype(rawValue(sort).size())),
                                    s->sort() == sort, [s, sort] { s->setSort(sort); }));
    return items;
}

// Does nothing on an empty selection. The targets and the hidden count come from one call, so the
// question and the deletion speak of the same sessions.
void DashboardFilterBar::askDeleteSelected() {
    const auto targets = model_.selectedForDelete();
    if (targets.sessions.empty()) return;
    const DeleteQuestion q = deleteQuestion(targets.sessions, targets.hidden);
    DashboardModel* m = &model_;
    // The action gets its own copy of the list: what is deleted is what the question counted, even
    // if the selection changes while it is open. It holds the model rather than the bar.
    const auto sessions = targets.sessions;
    ContextMenus::centerFor(this).confirm(q.title, q.message, QStringLiteral("trash"), "Move to Trash", true, "Cancel",
                                          &themeOf(this), [m, sessions] { m->performDelete(sessions, true); });
}

void DashboardFilterBar::refresh() {
    // The controls are made anew: the one that had the focus (a toggle just clicked, a picker just
    // used) gives it to its successor, so it does not wander to whatever comes next in the window.
    struct Held {
        // Where the focused control stood: which side, its index there and its title. The title is
        // the better key, the index the fallback.
        bool leading = true;
        size_t at = 0;
        QString title;
    };
    std::optional<Held> held;
    if (QWidget* focus = QApplication::focusWidget())
        for (bool lead : {true, false}) {
            const auto& list = lead ? leading_ : trailing_;
            // The focus may sit on a child inside a control, so a control also matches as the
            // ancestor of the focused widget.
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].second == focus || list[i].second->isAncestorOf(focus)) held = Held{lead, i, list[i].first};
        }
    // Deletion waits for the event loop: if a click on one of these controls leads here, that
    // button is still in the middle of emitting its signal. The lists are cleared at once, because
    // the make functions only append.
    for (auto& [t, w] : leading_) w->deleteLater();
    for (auto& [t, w] : trailing_) w->deleteLater();
    leading_.clear();
    trailing_.clear();
    makeFilters();
    // The order of these calls is the order on screen: the selection actions stand before
    // Select/Done and the layout switch.
    if (model_.choices().selecting()) makeSelectionActions();
    makeModeControls();
    // A child added to a parent that is already visible stays hidden until it is shown.
    for (auto& [t, w] : leading_) w->show();
    for (auto& [t, w] : trailing_) w->show();
    place();
    // Other titles or more controls can wrap onto another line, so the parent layout has to ask
    // for the height again.
    updateGeometry();
    if (held) {
        // A toggle is found again by title even if a picker before it has come or gone. A picker
        // changes its title: "All projects (4)" at index 0 turns into "app" after a choice, so no
        // title matches and the control now at index 0 takes the focus.
        const auto& list = held->leading ? leading_ : trailing_;
        QWidget* next = nullptr;
        for (const auto& [t, w] : list)
            if (t == held->title) next = w;
        if (!next && held->at < list.size()) next = list[held->at].second;
        if (next) next->setFocus(Qt::OtherFocusReason);
    }
}

void DashboardFilterBar::makeFilters() {
    DashboardState& st = model_.choices();
    DashboardState* s = &st;
    const auto& snap = model_.snapshot();
    // Takes the function that builds the menu, not its items, and calls it on each opening, so the
    // check marks follow the choices of that moment.
    auto menuOpener = [](std::function<std::vector<PopupItem>()> items) {
        return [items](const PopupRequest& r) {
            PopupMenu::show(items(), QRectF(r.anchor), r.theme, r.anchor.width(), std::nullopt, r.window);
        };
    };
    auto dropdown = [&](const std::string& icon, const QString& title, std::function<std::vector<PopupItem>()> items) {
        // The title is both the label and the key by which `control` and `refresh` find the
        // picker.
        leading_.emplace_back(title, new DropdownButton(icon, title, menuOpener(std::move(items)), this));
    };
    dropdown("folder",
             st.project() ? lastComponent(*st.project())
                          : "All projects (" + QString::number(snap.data.projects.size()) + ")",
             [this] { return projectMenu(); });
    // With a single account there is nothing to choose between, so the picker is left out; the
    // source picker follows the same rule.
    if (snap.accounts.size() >= 2) {
        // Stays as the title if the chosen id is not among the snapshot's accounts.
        QString title = "All accounts (" + QString::number(snap.accounts.size()) + ")";
        for (const auto& a : snap.accounts)
            if (st.account() == a.id) title = a.name;
        dropdown("person.crop.circle", title, [this] { return accountMenu(); });
    }
    if (snap.data.sources.size() >= 2)
        dropdown("rectangle.connected.to.line.below", st.source() ? QString::fromStdString(*st.source()) : "All sources",
                 [this] { return sourceMenu(); });
    dropdown("arrow.up.arrow.down", QString::fromUtf8(rawValue(st.sort()).data(), qsizetype(rawValue(st.sort()).size())),
             [this] { return sortMenu(); });
    auto toggle = [&](const QString& title, bool on, std::function<void(bool)> set, const QString& help = {}) {
        auto* c = new CheckToggle(title, on, this);
        // A checkable button has already flipped itself when `clicked` arrives: its argument is the new state.
        connect(c, &QAbstractButton::clicked, this, [set](bool checked) { set(checked); });
        if (!help.isEmpty()) tip(c, help);
        leading_.emplace_back(title, c);
    };
    toggle("Named only", st.namedOnly(), [s](bool on) { s->setNamedOnly(on); });
    toggle("Favorites only", st.favoritesOnly(), [s](bool on) { s->setFavoritesOnly(on); });
    DashboardModel* m = &model_;
    // Goes through the model, where the two switches above write the choice directly.
    toggle("Include SDK & subagents", st.includeProgrammatic(), [m](bool on) { m->setIncludeProgrammatic(on); },
           "Also show sessions spawned programmatically: Agent SDK runs, subagents, workflow agents and exec jobs.");
}

void DashboardFilterBar::makeSelectionActions() {
    DashboardState& st = model_.choices();
    DashboardState* s = &st;
    DashboardModel* m = &model_;
    const auto& snap = model_.snapshot();
    // Holds the reason when sessions cannot be deleted and is unset otherwise; it becomes the
    // tooltip of the disabled Delete button.
    const auto cant = model_.cantDelete();
    const AgentTheme& theme = themeOf(this);
    const Appearance a = appearanceOf(this);
    auto* count = new QLabel(QString::number(st.selected().size()) + " selected", this);
    count->setFont(Fonts::font(Metrics::Type::body, Weight::medium));
    setInk(count, theme.muted.in(a));
    count->setFixedHeight(32);
    trailing_.emplace_back(count->text(), count);
    const auto& visible = st.visible();
    // Looks at the shown sessions only: with 5 selected and all 3 shown ones among them, the
    // button offers "Deselect all". `all_of` is true for an empty range, hence the check for
    // emptiness before it.
    const bool allShown = !visible.empty() && std::all_of(visible.begin(), visible.end(), [&](const SessionRef& v) {
        return st.selected().count(v->id()) > 0;
    });
    auto* all = new ChipButton(allShown ? "Deselect all" : "Select all",
                               std::string(allShown ? "circle.dashed" : "checklist"), false, std::nullopt, this);
    all->setEnabled(!visible.empty());
    tip(all, allShown ? "Deselect every session shown" : "Select every session shown");
    connect(all, &QAbstractButton::clicked, this, [s] { s->toggleSelectAll(); });
    trailing_.emplace_back(allShown ? "Deselect all" : "Select all", all);
    const auto& favorites = snap.data.favorites;
    // Covers the whole selection, including sessions the filters hide. A single one that is not a
    // favorite makes the button offer "Favorite".
    const bool allFavorite = !st.selected().empty() && std::all_of(st.selected().begin(), st.selected().end(),
                                                                   [&](const std::string& id) { return favorites.count(id) > 0; });
    auto* fav = new ChipButton(allFavorite ? "Unfavorite" : "Favorite", std::string(allFavorite ? "star.slash" : "star"),
                               false, std::nullopt, this);
    fav->setEnabled(!st.selected().empty());
    tip(fav, st.selected().empty() ? "Select sessions to add to Favorites"
             : allFavorite         ? "Remove the selected sessions from Favorites"
                                   : "Add the selected sessions to Favorites");
    connect(fav, &QAbstractButton::clicked, this, [m] { m->favoriteSelected(); });
    trailing_.emplace_back(allFavorite ? "Unfavorite" : "Favorite", fav);
    auto* del = new ChipButton("Delete", std::string("trash"), false, theme.danger.in(a), this);
    if (cant) {
        // No click is connected in this case.
        del->setEnabled(false);
        tip(del, *cant);
    } else {
        del->setEnabled(!st.selected().empty());
        tip(del, st.selected().empty() ? "Select sessions to delete" : "Move the selected sessions to the Trash");
        connect(del, &QAbstractButton::clicked, this, [this] { askDeleteSelected(); });
    }
    trailing_.emplace_back("Delete", del);
}

void DashboardFilterBar::makeModeControls() {
    DashboardState& st = model_.choices();
    DashboardState* s = &st;
    const auto cant = model_.cantDelete();
    const bool selecting = st.selecting();
    auto* select = new ChipButton(selecting ? "Done" : "Select",
                                  std::string(selecting ? "checkmark.circle.fill" : "checkmark.circle"), selecting,
                                  std::nullopt, this);
    tip(select, cant ? "Select sessions to add to Favorites" : "Select sessions to delete or add to Favorites");
    connect(select, &QAbstractButton::clicked, this, [s] {
        // Read before `setSelecting` changes it, because it also decides whether to clear: leaving
        // the mode drops the selection. The lambda holds the state and not the button, which the
        // next `refresh` replaces.
        const bool next = !s->selecting();
        s->setSelecting(next);
        if (!next) s->setSelected({});
    });
    trailing_.emplace_back(selecting ? "Done" : "Select", select);
    auto* layout = new IconSegments({{QVariant(int(DashboardLayout::grid)), "square.grid.2x2", "Cards"},
                                     {QVariant(int(DashboardLayout::list)), "list.bullet", "Compact list"}},
                                    QVariant(int(st.layout())), this);
    // A value other than the list's counts as grid.
    connect(layout, &IconSegments::selected, this,
            [s](const QVariant& v) { s->setLayout(v.toInt() == int(DashboardLayout::list) ? DashboardLayout::list : DashboardLayout::grid); });
    // This control has no caption of its own; "layout" only serves as its key in `titles` and
    // `control`.
    trailing_.emplace_back("layout", layout);
}

QStringList DashboardFilterBar::titles() const {
    QStringList out;
    for (const auto& [t, w] : leading_) out << t;
    for (const auto& [t, w] : trailing_) out << t;
    return out;
}

// The first match wins, and the leading side is searched before the trailing one. The pointer is
// good only until the next `refresh`, which deletes the control.
QWidget* DashboardFilterBar::control(const QString& title) const {
    for (const auto* list : {&leading_, &trailing_})
        for (const auto& [t, w] : *list)
            if (t == title) return w;
    return nullptr;
}

namespace {
std::vector<QSizeF> sizesOf(const std::vector<std::pair<QString, QWidget*>>& items) {
    std::vector<QSizeF> out;
    for (const auto& [t, w] : items) out.emplace_back(w->sizeHint());
    return out;
}
}  // namespace

// Runs the same computation as `place` for a width that need not be the current one and moves
// nothing, so the promised height and the real layout agree. It rounds up so that the last line is
// not cut.
int DashboardFilterBar::heightForWidth(int width) const {
    return int(std::ceil(FilterBarGeometry::bounds(FilterBarGeometry::place(sizesOf(leading_), sizesOf(trailing_),
                                                                            double(width), spacing, lineSpacing))
                             .height()));
}

// The height belongs to a nominal width of 600; for the real width a layout uses `heightForWidth`.
QSize DashboardFilterBar::sizeHint() const { return QSize(600, heightForWidth(600)); }

void DashboardFilterBar::place() {
    const auto rects = FilterBarGeometry::place(sizesOf(leading_), sizesOf(trailing_), double(width()), spacing, lineSpacing);
    // The rectangles come as one run, leading controls first, so the index carries on into the
    // second loop: after 6 leading controls the first trailing one takes `rects[6]`.
    size_t i = 0;
    for (auto& [t, w] : leading_) w->setGeometry(rects[i++].toAlignedRect());
    for (auto& [t, w] : trailing_) w->setGeometry(rects[i++].toAlignedRect());
}

void DashboardFilterBar::resizeEvent(QResizeEvent*) { place(); }

}  // namespace corvane

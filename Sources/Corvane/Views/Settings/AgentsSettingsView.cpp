/*
 * Shows the agents and their accounts from a snapshot of the model and writes the user's changes
 * back to it. Controls call the model and leave the widgets alone; a change appears when refresh()
 * finds a snapshot that differs from the shown one and rebuilds the whole body. Since rows come
 * and go this way, their handlers keep copies of ids and never references into the snapshot.
 * Paths, names and new folders are entered in editor sheets, whose commit handlers check that the
 * view still exists. Object names tie the rows to the lookups at the end.
 */
#include "Corvane/Views/Settings/AgentsSettingsView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/QtString.h"
#include "CorvaneTheme/StatusInk.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/AccountDot.h"
#include "Corvane/Views/Components/AgentGlyphView.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/MiddleElidedLabel.h"
#include "Corvane/Views/Components/Switch.h"
#include "Corvane/Views/Components/SymbolButton.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Components/SymbolMark.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Settings/EditorSheet.h"
#include "Corvane/Views/Settings/SettingsForm.h"
#include "Corvane/Views/Components/LabelInk.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

namespace {

using ludrel::AgentID;
using AgentsSnapshot = AgentsSettingsModel::Snapshot;

// The layout is a QHBoxLayout by construction, and the static casts on layout() in the methods
// below rely on that.
QWidget* hbox(QWidget* parent, int spacing = 10) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    return w;
}

// The column has no parent; it gets its owner when a row's layout adds it.
QVBoxLayout* lineColumn(int spacing = 1) {
    auto* v = new QVBoxLayout;
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    return v;
}

// A path or a status in the small monospaced face: a long path is cut in its middle rather than
// widening the tab past its column.
QLabel* mono(const QString& text, QWidget* parent) {
    auto* l = new MiddleElidedLabel(text, parent);
    // Rows that need to find this label later give it another name, as is done for the status and
    // the subtitle.
    l->setObjectName(QStringLiteral("caption"));
    l->setFont(Fonts::mono(Metrics::Type::caption));
    return l;
}

QString colorTitle(AccountColor c) {
    QString t = q(AccountColors::rawValue(c));
    // The first letter is raised for the menu, so a raw value "red" would read "Red". The test
    // keeps the index off an empty string.
    if (!t.isEmpty()) t[0] = t[0].toUpper();
    return t;
}

}  // namespace

AgentsSettingsView::AgentsSettingsView(AgentsSettingsModel& model, std::function<QWidget*()> extra, QWidget* parent)
    : QWidget(parent), model_(model), extra_(std::move(extra)) {
    setObjectName(QStringLiteral("settings:agents"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The sections live in a widget of their own, so rebuild() can empty it while the outer column
    // and its stretch stay in place.
    body_ = new QWidget(this);
    column->addWidget(body_);
    SettingsForm::followTheme(this, body_);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 2, 0, 16);
    layout->setSpacing(18);
    // The first build is made directly and not through refresh(), which would do nothing if the
    // model's snapshot equalled the still default shown_.
    rebuild();
}

void AgentsSettingsView::refresh() {
    // An unchanged snapshot leaves the widgets alone, so calling this often is cheap and does not
    // replace a control in use.
    if (model_.snapshot() == shown_) return;
    rebuild();
}

// Builds one agent's line. The row data belongs to shown_, which the next rebuild replaces, so the
// handlers capture the agent's id and nothing of `a`.
QWidget* AgentsSettingsView::agentRow(AgentID agent, const AgentsSettingsModel::AgentRow& a) {
    QWidget* row = hbox(nullptr);
    // statusOf() and customPathShown() put together this same name to find the row, so the three
    // must change together.
    row->setObjectName(QStringLiteral("agent:") + q(ludrel::rawValue(agent)));
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    h->addWidget(new AgentGlyphView(agent, 22, row));
    auto* text = lineColumn();
    auto* name = SettingsForm::text(a.name, row);
    name->setFont(Fonts::font(Metrics::Type::label, Weight::medium));
    text->addWidget(name);
    auto* status = mono(a.status, row);
    status->setObjectName(QStringLiteral("status"));
    text->addWidget(status);
    // The problem gets a third line under the status, and only when there is one.
    if (a.problem) text->addWidget(SettingsForm::caption(*a.problem, row));
    h->addLayout(text, 1);
    // The mark is created only for a custom path; its mere presence is what customPathShown()
    // reports.
    if (a.customPath) {
        auto* mark = new SymbolMark("folder.badge.gearshape", Metrics::Icon::compact, Weight::regular, &AgentTheme::text2, int(Metrics::Icon::compact) + 4, row);
        mark->setObjectName(QStringLiteral("customPath"));
        tip(mark, QStringLiteral("Custom path"));
        h->addWidget(mark);
    }
    auto* path = new AccentButton(QStringLiteral("Path…"), false, row);
    connect(path, &QAbstractButton::clicked, this, [this, agent] { editPath(agent); });
    h->addWidget(path);
    auto* on = new Switch(a.enabled, row);
    on->setAccessibleName(a.name);
    // clicked comes from a press and not from setChecked(), so setting the switch from code would
    // not write to the model.
    connect(on, &QAbstractButton::clicked, this, [this, agent](bool v) { model_.setEnabled(agent, v); });
    h->addWidget(on);
    return row;
}

// Builds one account's line: the name with its plan, the subtitle under them, then whatever the
// row's flags call for, and last the menu button.
QWidget* AgentsSettingsView::accountRow(const AgentsSettingsModel::AccountRow& r) {
    QWidget* row = hbox(nullptr);
    row->setObjectName(QStringLiteral("account:") + QString::fromStdString(r.id));
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    h->addWidget(new AccountDot(r.color, 10, 14, row));
    auto* text = lineColumn();
    // Name and plan share a nested line, whose closing stretch keeps them together at the left.
    QWidget* first = hbox(row, 6);
    auto* name = SettingsForm::text(r.name, first);
    name->setFont(Fonts::font(Metrics::Type::label, Weight::medium));
    first->layout()->addWidget(name);
    if (r.plan) {
        auto* plan = SettingsForm::caption(*r.plan, first);
        plan->setFont(Fonts::font(Metrics::Type::caption, Weight::medium));
        first->layout()->addWidget(plan);
    }
    static_cast<QHBoxLayout*>(first->layout())->addStretch(1);
    text->addWidget(first);
    auto* subtitle = mono(r.subtitle, row);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    text->addWidget(subtitle);
    h->addLayout(text, 1);
    // The hint does double duty: its presence brings up the label, and its text becomes the
    // tooltip.
    if (r.signInHint) {
        auto* none = new QLabel(QStringLiteral("No login"), row);
        none->setObjectName(QStringLiteral("noLogin"));
        none->setFont(Fonts::font(Metrics::Type::caption));
        setInk(none, StatusInk::attention());
        tip(none, *r.signInHint);
        h->addWidget(none);
    }
    // Three separate flags are at work: one decides whether the switch exists, one its position
    // and one whether it can be pressed. A switch can thus be shown on and yet be locked.
    if (r.liveShown) {
        auto* live = new Switch(r.liveOn, row);
        live->setObjectName(QStringLiteral("liveLimits"));
        live->setEnabled(r.liveEnabled);
        tip(live, QStringLiteral("Live limits for this account"));
        // The id is copied into the handler because `r` refers to data that the next rebuild
        // replaces.
        connect(live, &QAbstractButton::clicked, this, [this, id = r.id](bool v) { model_.setAccountLive(id, v); });
        h->addWidget(live);
    }
    // The "…" that opens the account's menu under itself.
    auto* more = new SymbolButton("ellipsis", QStringLiteral("More"), row,
                                  {QSize(22, 18), Metrics::Icon::compact, Weight::semibold, &AgentTheme::text2,
                                   &AgentTheme::text2, true});
    // The handler keeps a copy of the whole row, and the menu is made from it at each click. Its
    // checks and enabled items therefore match the state this row was built from.
    connect(more, &QAbstractButton::clicked, this, [this, more, r] {
        // The button's corner is mapped to its window because the popup is shown in that window
        // and not in the row.
        const QRectF anchor(more->mapTo(more->window(), QPoint(0, 0)), more->size());
        PopupMenu::show(accountMenu(r), anchor, &Themes::corv(), 0, std::nullopt, more->window());
    });
    h->addWidget(more);
    return row;
}

// An untracked folder offers nothing but tracking. The model does the move, and the row changes
// its place with the next differing snapshot.
QWidget* AgentsSettingsView::untrackedRow(const AgentsSettingsModel::UntrackedRow& u) {
    QWidget* row = hbox(nullptr);
    row->setObjectName(QStringLiteral("untracked:") + QString::fromStdString(u.id));
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    h->addWidget(new SymbolMark("eye.slash", Metrics::Icon::compact, Weight::regular, &AgentTheme::text2, int(Metrics::Icon::compact) + 4, row));
    auto* text = lineColumn();
    text->addWidget(SettingsForm::caption(u.name, row));
    text->addWidget(mono(u.folder, row));
    h->addLayout(text, 1);
    auto* track = new AccentButton(QStringLiteral("Track"), false, row);
    connect(track, &QAbstractButton::clicked, this, [this, id = u.id] { model_.track(id); });
    h->addWidget(track);
    return row;
}

void AgentsSettingsView::rebuild() {
    // The snapshot is stored before anything is built, so shown_ is exactly what the widgets show
    // and what refresh() compares with.
    shown_ = model_.snapshot();
    // Clearing takes away the sections but keeps the layout set up in the constructor, which is
    // filled again below.
    SettingsForm::clear(body_);
    QLayout* layout = body_->layout();
    const AgentsSnapshot& s = shown_;

    auto* agents = new SettingsSection(QString(), body_);
    agents->addRow(SettingsForm::caption(QStringLiteral(
        "Detected automatically from each agent's own data folder. Turn off agents you don't want a tab for.")));
    // A row not yet filled names no agent and shows nothing.
    for (const auto& a : s.agents)
        if (a.agent) agents->addRow(agentRow(*a.agent, a));
    layout->addWidget(agents);

    for (const auto& section : s.accounts) {
        // A section without an agent is skipped whole; the button further down reads the agent
        // unchecked.
        if (!section.agent) continue;
        auto* box = new SettingsSection(section.title, body_);
        for (const auto& r : section.rows) box->addRow(accountRow(r));
        for (const auto& u : section.untracked) box->addRow(untrackedRow(u));
        QWidget* add = hbox(nullptr);
        auto* addButton = new AccentButton(QStringLiteral("Add folder…"), false, add);
        addButton->setObjectName(QStringLiteral("addFolder"));
        // The agent is captured by value, since `section` is a reference into shown_.
        connect(addButton, &QAbstractButton::clicked, this, [this, agent = *section.agent] { addFolder(agent); });
        add->layout()->addWidget(addButton);
        // The rest of the row, its text at the end, wrapped when the column is narrow.
        auto* hint = SettingsForm::caption(section.hint, add);
        hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        add->layout()->addWidget(hint);
        // layout() returns a plain QLayout, whose addWidget() takes no stretch, so the factor is
        // set afterwards through the cast.
        static_cast<QHBoxLayout*>(add->layout())->setStretchFactor(hint, 1);
        box->addRow(add);
        if (section.footer)
            box->addRow(SettingsForm::caption(QStringLiteral(
                "Each account is read with its own login, so their limits never mix. Names and colors show in the "
                "menu bar, the Overview and on session cards.")));
        layout->addWidget(box);
    }

    // The body was emptied above, so the function is asked anew at every rebuild and has to hand
    // out a widget for this build. An empty function or a null result adds nothing.
    if (extra_)
        if (QWidget* w = extra_()) layout->addWidget(w);

    auto* again = new SettingsSection(QString(), body_);
    QWidget* row = hbox(nullptr);
    auto* redetect = new AccentButton(QStringLiteral("Re-detect agents"), false, row);
    redetect->setObjectName(QStringLiteral("redetect"));
    connect(redetect, &QAbstractButton::clicked, this, [this] { model_.redetect(); });
    row->layout()->addWidget(redetect);
    static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
    again->addRow(row);
    layout->addWidget(again);
    // Sections added to a body already on screen wait for an explicit show.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget()) w->show();
    // Restyling comes last so that it reaches all the sections, the extra one included.
    SettingsForm::restyle(body_);
}

// Builds the menu from one account's row. The actions hold their own copy of the id, because the
// menu can still be open after the row passed in is gone.
std::vector<PopupItem> AgentsSettingsView::accountMenu(const AgentsSettingsModel::AccountRow& row) {
    const std::string id = row.id;
    std::vector<PopupItem> items;
    items.push_back(PopupItem::make(QStringLiteral("Rename…"), [this, id] { renameAccount(id); }, QStringLiteral("pencil")));
    // This item has no action of its own; it only carries the colours as its children.
    PopupItem color = PopupItem::make(QStringLiteral("Color"), {});
    for (AccountColor c : AccountColors::all) {
        PopupItem item = PopupItem::make(colorTitle(c), [this, id, c] { model_.setColor(id, c); });
        // The check follows the row's colour choice, which is a separate field from the colour its
        // dot is painted in.
        item.checked = c == row.colorChoice;
        color.children.push_back(std::move(item));
    }
    items.push_back(std::move(color));
    items.push_back(PopupItem::separator());
    PopupItem up = PopupItem::make(QStringLiteral("Move up"), [this, id] { model_.move(id, -1); }, QStringLiteral("arrow.up"));
    // With three accounts, index 0 can only move down, index 1 both ways and index 2 only up, as 2
    // < 2 fails. A single account can do neither.
    up.isEnabled = row.index > 0;
    PopupItem down =
        PopupItem::make(QStringLiteral("Move down"), [this, id] { model_.move(id, 1); }, QStringLiteral("arrow.down"));
    down.isEnabled = row.index < row.count - 1;
    items.push_back(std::move(up));
    items.push_back(std::move(down));
    items.push_back(PopupItem::separator());
    PopupItem stop = PopupItem::make(QStringLiteral("Stop tracking"), [this, id] { model_.stopTracking(id); },
                                     QStringLiteral("eye.slash"));
    // Tracking can be stopped only while the count is above one, so this menu never stops the last
    // account.
    stop.isEnabled = row.count > 1;
    items.push_back(std::move(stop));
    // Other accounts do not get the item at all, rather than a disabled one.
    if (row.removable) {
        PopupItem remove = PopupItem::make(QStringLiteral("Remove folder"), [this, id] { model_.forget(id); },
                                           QStringLiteral("minus.circle"));
        remove.destructive = true;
        items.push_back(std::move(remove));
    }
    return items;
}

// Opens the editor with the current override as its text. Whatever is typed goes to the model and
// the handler returns true, so unlike addFolder() this editor never refuses an input; an empty
// text stands for the default location.
void AgentsSettingsView::editPath(AgentID agent) {
    EditorSheet::Form form;
    form.title = QStringLiteral("Custom data folder for ") + QString::fromStdString(ludrel::defaultDescriptor(agent).name);
    form.note = QStringLiteral(
        "Leave empty to use the default location (environment variables like CLAUDE_CONFIG_DIR or CODEX_HOME are "
        "honoured).");
    form.placeholder = QStringLiteral("~/path/to/data");
    form.icon = "folder";
    form.monospaced = true;
    form.text = model_.pathOverride(agent);
    form.commitTitle = QStringLiteral("Save");
    // The sheet may outlive the tab: a tab closed since saves nothing.
    QPointer<AgentsSettingsView> self(this);
    form.commit = [self, agent](const QString& text, std::optional<QString>&) {
        if (self) self->model_.savePath(agent, text);
        return true;
    };
    presentEditor(std::move(form));
}

// The default name appears both in the note and as the placeholder, so the user sees what an empty
// field falls back to.
void AgentsSettingsView::renameAccount(const std::string& id) {
    EditorSheet::Form form;
    const QString fallback = model_.defaultName(id);
    form.title = QStringLiteral("Name this account");
    form.note = QStringLiteral("Shown in the menu bar, the Overview, widgets and on session cards. Leave empty for “") +
                fallback + QStringLiteral("”.");
    form.placeholder = fallback;
    form.icon = "person.crop.circle";
    // An account without a custom name starts with an empty field, which leaves the placeholder
    // visible.
    form.text = model_.customName(id).value_or(QString());
    form.commitTitle = QStringLiteral("Save");
    form.width = 420;
    QPointer<AgentsSettingsView> self(this);
    // The id is copied because the parameter is a reference and the sheet can commit long after
    // this method has returned.
    form.commit = [self, id](const QString& text, std::optional<QString>&) {
        if (self) self->model_.rename(id, text);
        return true;
    };
    presentEditor(std::move(form));
}

void AgentsSettingsView::addFolder(AgentID agent) {
    EditorSheet::Form form;
    // The folder is read unchecked, so this may be called only for an agent whose traits have one.
    // The reference is used just to fill the form and is not captured by the handler.
    const ludrel::AgentFolder& folder = *ludrel::agentTraits(agent).folder;
    form.title = QStringLiteral("Add a ") + QString::fromStdString(ludrel::defaultDescriptor(agent).name) +
                 QStringLiteral(" account folder");
    form.note = QStringLiteral("The folder you point ") + QString::fromStdString(folder.envVar) +
                QStringLiteral(" at for that account. Its sessions, login and limits are read from there.");
    form.placeholder = QString::fromStdString(folder.otherLoginExample());
    form.icon = "folder";
    form.monospaced = true;
    form.commitTitle = QStringLiteral("Add");
    QPointer<AgentsSettingsView> self(this);
    form.commit = [self, agent](const QString& text, std::optional<QString>& message) {
        // With the tab gone there is no model to ask through, and true ends the edit instead of
        // refusing it.
        if (!self) return true;
        // There are three outcomes: no value means the folder was taken, a text refuses it with
        // that message, and an empty text refuses it without one.
        const std::optional<QString> problem = self->model_.addFolder(agent, text);
        if (!problem) return true;
        if (!problem->isEmpty()) message = *problem;
        return false;
    };
    presentEditor(std::move(form));
}

namespace {
// The shown row of that name (rows of an earlier build wait hidden for their deletion).
QWidget* shownRow(const QWidget* body, const QString& name) {
    // The search goes through all depths, since rows sit inside sections. isVisibleTo() asks
    // whether a row would show if the body did, so it also works before the window is on screen.
    for (QWidget* w : body->findChildren<QWidget*>(name))
        if (w->isVisibleTo(body)) return w;
    return nullptr;
}
}  // namespace

// An agent without a row, or a row without the label, gives an empty string.
QString AgentsSettingsView::statusOf(AgentID agent) const {
    QWidget* row = shownRow(body_, QStringLiteral("agent:") + q(ludrel::rawValue(agent)));
    auto* status = row ? row->findChild<QLabel*>(QStringLiteral("status")) : nullptr;
    return status ? status->text() : QString();
}

bool AgentsSettingsView::customPathShown(AgentID agent) const {
    QWidget* row = shownRow(body_, QStringLiteral("agent:") + q(ludrel::rawValue(agent)));
    return row && row->findChild<QWidget*>(QStringLiteral("customPath")) != nullptr;
}

}  // namespace corvane

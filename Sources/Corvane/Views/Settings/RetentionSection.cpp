/*
 * Shows, for each account root the retention service reports, how long the agent keeps its
 * sessions, with a control that fits the state of that root. The rows are rebuilt as a whole from
 * the service's statuses whenever it emits changed, and a pick in a row's menu goes through choose
 * to the service. The failure label lies outside rows_, so a rebuild leaves it standing. The
 * accounts, toast and reveal hooks are optional: without accounts a name falls back to the path,
 * and without the other two their step is skipped.
 */
#include "Corvane/Views/Settings/RetentionSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/RetentionService.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Overlay/DropdownPicker.h"
#include "Corvane/Views/Settings/SettingsForm.h"
#include "Ludrel/Util/Text.h"

namespace corvane {

namespace {

QString rowName(const std::string& root) { return QStringLiteral("retention:") + QString::fromStdString(root); }

// After a rebuild the dropped row and its successor share one name until the old one is deleted,
// so a plain findChild could return the dropped one. isVisibleTo asks whether the row would show
// if `parent` did, so this also works before the window is on screen.
QWidget* shownChild(const QWidget* parent, const QString& name) {
    for (QWidget* w : parent->findChildren<QWidget*>(name))
        if (w->isVisibleTo(parent)) return w;
    return nullptr;
}

}  // namespace

RetentionSection::RetentionSection(RetentionService& service, Hooks hooks, QWidget* parent)
    : QWidget(parent), service_(service), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("section:Keep history"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* section = new SettingsSection(QStringLiteral("Keep history"), this);
    rows_ = new QWidget;
    auto* rows = new QVBoxLayout(rows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    section->addRow(rows_);
    error_ = SettingsForm::caption(QString());
    // The mark is a property, not the object name, so the renaming below doesn't cost the label
    // its warning colour.
    SettingsForm::markWarning(error_);
    error_->setObjectName(QStringLiteral("retentionError"));
    // An explicit hide keeps the label hidden when the section itself is shown; only a failure in
    // choose brings it up.
    error_->hide();
    section->addRow(error_);
    const QString agent = RetentionService::agentName();
    section->addRow(SettingsForm::caption(
        agent +
        QStringLiteral(" deletes transcripts it hasn't written to for a while (cleanupPeriodDays, 30 days unless set). "
                       "Tovarin keeps a record of every session either way — title, prompts, usage and its summary — "
                       "but the conversation itself is only in ") +
        agent +
        QStringLiteral("'s file. Changing this edits that one key in the account's settings.json and keeps a copy of "
                       "the original.")));
    column->addWidget(section);
    SettingsForm::followTheme(this);
    // Connected before the service is refreshed, so that a change found by that call reaches the
    // rows. The rebuild in between shows what the service already knows.
    connect(&service_, &RetentionService::changed, this, &RetentionSection::refresh);
    rebuild();
    service_.refresh();
}

QString RetentionSection::nameOf(const std::string& root) const {
    const auto agent = RetentionService::agent();
    // A linear search in which the first account with this very root wins; the strings must match
    // exactly. With no hook, no agent or no match, the shortened path serves as the name.
    if (hooks_.accounts && agent)
        for (const auto& a : hooks_.accounts->accounts(*agent))
            if (a.root == root) return QString::fromStdString(hooks_.accounts->visibleName(a));
    return QString::fromStdString(ludrel::PathDisplay::abbreviate(root, hooks_.home));
}

void RetentionSection::refresh() { rebuild(); }

void RetentionSection::rebuild() {
    SettingsForm::clear(rows_);
    QLayout* layout = rows_->layout();
    for (const auto& s : service_.statuses()) {
        auto* row = new QWidget;
        row->setObjectName(rowName(s.root));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* name = SettingsForm::text(nameOf(s.root), row);
        name->setFont(Fonts::font(Metrics::Type::label, Weight::medium));
        lines->addWidget(name);
        QString path = QString::fromStdString(ludrel::PathDisplay::abbreviate(s.root, hooks_.home));
        if (s.unreadable) path += QStringLiteral(" · settings.json isn't plain JSON; set cleanupPeriodDays there yourself");
        auto* pathLabel = SettingsForm::caption(path, row);
        pathLabel->setObjectName(QStringLiteral("path"));
        lines->addWidget(pathLabel);
        h->addLayout(lines, 1);
        // A managed value is tested first, so a root that is both managed and unreadable gets the
        // note and no button. Whichever control is made is named "control", the name pickerFor and
        // controlText look for, so a new kind of control needs it too.
        if (s.managed) {
            auto* note = SettingsForm::caption(QStringLiteral("Set by your organization"), row);
            note->setObjectName(QStringLiteral("control"));
            note->setWordWrap(false);
            h->addWidget(note, 0, Qt::AlignTop);
        } else if (s.unreadable) {
            auto* show = new AccentButton(QStringLiteral("Show File"), false, row);
            show->setObjectName(QStringLiteral("control"));
            const QString file = QString::fromStdString(ludrel::ClaudeRetention::settingsPath(s.root));
            connect(show, &QAbstractButton::clicked, this, [this, file] {
                if (hooks_.reveal) hooks_.reveal(file);
            });
            h->addWidget(show, 0, Qt::AlignTop);
        } else {
            DropdownPicker<int>::Options options;
            for (int d : RetentionChoice::menuDays(s.days)) options.emplace_back(d, RetentionChoice::label(d, true));
            // Both values are copied, because the picker's callbacks run long after the loop's `s`
            // is gone. The getter keeps returning the days from when the row was built, so a
            // refused change leaves the old value, and a new one shows once a rebuild makes a new
            // picker.
            const int days = s.days;
            const std::string root = s.root;
            auto* picker = new DropdownPicker<int>([days] { return days; },
                                                   [this, root](const int& d) { choose(root, d); }, options, std::nullopt, row);
            picker->setObjectName(QStringLiteral("control"));
            h->addWidget(picker, 0, Qt::AlignTop);
        }
        layout->addWidget(row);
        row->show();
    }
    SettingsForm::restyle(rows_);
}

void RetentionSection::choose(const std::string& root, int days) {
    // If this call makes the service emit changed, the rows are rebuilt while the pick is still
    // being handled. That works because clear only hides the old picker and puts off its deletion.
    const std::vector<QString> failures = service_.set(days, {root});
    if (!failures.empty()) {
        // One root was passed in, so the first sentence is enough. The message stays, even through
        // rebuilds, until a later pick succeeds for whichever root.
        error_->setText(failures.front());
        error_->show();
        return;
    }
    error_->hide();
    error_->clear();
    if (hooks_.toast)
        hooks_.toast(RetentionService::agentName() + QStringLiteral(" keeps ") + nameOf(root) + QStringLiteral("'s sessions for ") +
                         RetentionChoice::spoken(days),
                     ToastKind::success);
}

DropdownPickerBase* RetentionSection::pickerFor(const std::string& root) const {
    QWidget* row = shownChild(rows_, rowName(root));
    // The cast gives null for a row whose control is the note or the "Show File" button, so null
    // means either an unknown root or one without a menu.
    return row ? qobject_cast<DropdownPickerBase*>(row->findChild<QWidget*>(QStringLiteral("control"))) : nullptr;
}

QString RetentionSection::controlText(const std::string& root) const {
    QWidget* row = shownChild(rows_, rowName(root));
    QWidget* control = row ? row->findChild<QWidget*>(QStringLiteral("control")) : nullptr;
    if (!control) return {};
    if (auto* l = qobject_cast<QLabel*>(control)) return l->text();
    if (auto* p = qobject_cast<DropdownPickerBase*>(control)) return p->currentTitle();
    if (auto* b = qobject_cast<QAbstractButton*>(control)) return b->text();
    return {};
}

QString RetentionSection::pathLine(const std::string& root) const {
    QWidget* row = shownChild(rows_, rowName(root));
    auto* l = row ? row->findChild<QLabel*>(QStringLiteral("path")) : nullptr;
    return l ? l->text() : QString();
}

// isHidden looks at the label's own state, so a failure is reported even while the window is not
// on screen.
QString RetentionSection::error() const { return error_->isHidden() ? QString() : error_->text(); }

}  // namespace corvane

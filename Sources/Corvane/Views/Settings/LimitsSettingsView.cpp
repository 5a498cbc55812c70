/*
 * Builds the settings tab for live usage limits and keeps it in step with a LimitsSettingsModel.
 * The constructor lays out the fixed frame once; refresh then reads a new snapshot, sets the
 * switches by label and rebuilds the error or agent rows only where their data differs from
 * shown_, the snapshot shown last. User actions go the other way: their handlers only call the
 * model. The view connects to nothing on the model, so whoever changes it has to call refresh.
 * errorLines and agentStatuses read the result back from the widgets, which they find by object
 * name.
 */
#include "Corvane/Views/Settings/LimitsSettingsView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Corvane/Store/LimitsConsentText.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/StatusInk.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/AgentGlyphView.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Switch.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/DropdownPicker.h"
#include "Corvane/Views/Settings/SettingsForm.h"

namespace corvane {

namespace {

using LimitsSnapshot = LimitsSettingsModel::Snapshot;

// The orange warning mark of a failed reading.
class RowWarningMark final : public QWidget {
public:
    RowWarningMark(bool filled, QWidget* parent) : QWidget(parent), filled_(filled) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ink is fetched on each paint, so the mark follows the theme without restyle, which
        // recolours labels only.
        Symbols::draw(p, QRectF(rect()), filled_ ? "exclamationmark.triangle.fill" : "exclamationmark.triangle",
                      Metrics::Icon::compact, Weight::semibold, StatusInk::attention());
    }

private:
    bool filled_;
};

}  // namespace

LimitsSettingsView::LimitsSettingsView(LimitsSettingsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("settings:limits"));
    SettingsForm::followTheme(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 16);
    column->setSpacing(18);
    const LimitsSnapshot& s = model_.snapshot();
    shown_ = s;

    auto* live = new SettingsSection(QString(), this);
    live->addRow(SettingsForm::switchRow(QStringLiteral("Fetch live limits from each vendor"), s.remoteLimits,
                                         [this](bool on) { model_.setRemoteLimits(on); }));
    live->addRow(SettingsForm::caption(QStringLiteral(
        "Tovarin reads the login each agent already stored on this computer — nothing to type. It calls only that "
        "vendor's own usage endpoint, and never stores, logs or forwards your token.")));
    DropdownPicker<double>::Options intervals;
    // The text drops a fraction while the option's value keeps it: 5.0 reads "5 minutes", but 2.5
    // would read "2 minutes", so the list should hold whole minutes.
    for (double m : LimitsSettingsModel::intervals) intervals.emplace_back(m, QString::number(int(m)) + " minutes");
    // The picker gets a getter instead of a fixed value, so refresh only has to call update on it
    // after the model changes.
    interval_ = new DropdownPicker<double>([this] { return model_.snapshot().refreshMinutes; },
                                           [this](const double& m) { model_.setRefreshMinutes(m); }, intervals);
    live->addRow(SettingsForm::labelled(QStringLiteral("Refresh every"), interval_));
    column->addWidget(live);

    // Made whether or not an agent waits for consent, because rebuildErrors and errorLines use it
    // either way. With a consent section, addRow moves it into that section's card; otherwise it
    // stays a hidden child of the view.
    errors_ = new QWidget(this);
    auto* errorsLayout = new QVBoxLayout(errors_);
    errorsLayout->setContentsMargins(0, 0, 0, 0);
    errorsLayout->setSpacing(10);
    if (s.consentAgent) {
        const ludrel::AgentID agent = *s.consentAgent;
        auto* consent = new SettingsSection(QString::fromStdString(ludrel::defaultDescriptor(agent).name), this);
        consent->addRow(SettingsForm::switchRow(LimitsConsentText::switchLabel(agent), s.consent,
                                                [this](bool on) { model_.setConsent(on); }));
        consent->addRow(SettingsForm::caption(LimitsConsentText::settingsCaption(agent)));
        consent->addRow(errors_);
        column->addWidget(consent);
    } else {
        errors_->hide();
    }

    auto* perAgent = new SettingsSection(QStringLiteral("Per agent"), this);
    agents_ = new QWidget;
    auto* agentsLayout = new QVBoxLayout(agents_);
    agentsLayout->setContentsMargins(0, 0, 0, 0);
    agentsLayout->setSpacing(10);
    perAgent->addRow(agents_);
    auto* refreshRow = new QWidget;
    auto* h = new QHBoxLayout(refreshRow);
    h->setContentsMargins(0, 0, 0, 0);
    auto* refreshNow = new AccentButton(QStringLiteral("Refresh now"), false, refreshRow);
    refreshNow->setObjectName(QStringLiteral("refreshNow"));
    connect(refreshNow, &QAbstractButton::clicked, this, [this] { model_.refreshNow(); });
    h->addWidget(refreshNow);
    h->addStretch(1);
    perAgent->addRow(refreshRow);
    column->addWidget(perAgent);
    column->addStretch(1);

    // shown_ already equals the model's snapshot here, so refresh would find no difference and
    // build no rows. Both rebuilds are therefore called by hand first.
    rebuildErrors();
    rebuildAgents();
    refresh();
}

void LimitsSettingsView::refresh() {
    const LimitsSnapshot& s = model_.snapshot();
    const LimitsSnapshot before = shown_;
    shown_ = s;
    // The label is the key: setSwitch looks for the row named after it and does nothing when there
    // is none, so this text must equal the one given to switchRow in the constructor.
    SettingsForm::setSwitch(this, QStringLiteral("Fetch live limits from each vendor"), s.remoteLimits);
    if (s.consentAgent) SettingsForm::setSwitch(this, LimitsConsentText::switchLabel(*s.consentAgent), s.consent);
    interval_->update();
    if (s.errors != before.errors) rebuildErrors();
    // remoteLimits counts as a change of the rows too, since it decides whether the agents'
    // switches are enabled.
    if (s.agents != before.agents || s.remoteLimits != before.remoteLimits) rebuildAgents();
    SettingsForm::restyle(this);
}

void LimitsSettingsView::rebuildErrors() {
    SettingsForm::clear(errors_);
    for (const auto& e : model_.snapshot().errors) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("error:") + QString::fromStdString(e.target));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        h->addWidget(new RowWarningMark(true, row), 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        // A failure without an account shows its message alone.
        if (e.account) {
            auto* name = SettingsForm::caption(*e.account, row);
            name->setFont(Fonts::font(Metrics::Type::footnote, Weight::semibold));
            // This replaces the name "caption" that restyle looks for, so the account name takes
            // the main text colour instead of the secondary one.
            name->setObjectName(QStringLiteral("accountName"));
            lines->addWidget(name);
        }
        auto* message = SettingsForm::caption(e.message, row);
        message->setObjectName(QStringLiteral("message"));
        lines->addWidget(message);
        h->addLayout(lines, 1);
        auto* again = new AccentButton(QStringLiteral("Try again"), true, row);
        again->setEnabled(!e.reading);
        // The target is copied into the handler, because e is only a reference into the snapshot
        // being walked and the click comes much later.
        connect(again, &QAbstractButton::clicked, this, [this, target = e.target] { model_.retry(target); });
        h->addWidget(again, 0, Qt::AlignTop);
        errors_->layout()->addWidget(row);
        // A new widget counts as hidden until it or its parent is shown. Without this call
        // errorLines would skip the row while the tab is not yet on screen.
        row->show();
    }
    // The rows are made even when no agent waits for consent, but the box shows only when there is
    // such an agent and at least one error.
    errors_->setVisible(model_.snapshot().consentAgent && !model_.snapshot().errors.empty());
    SettingsForm::restyle(errors_);
}

void LimitsSettingsView::rebuildAgents() {
    SettingsForm::clear(agents_);
    const LimitsSnapshot& s = model_.snapshot();
    for (const auto& a : s.agents) {
        // A row not yet filled names no agent and shows nothing.
        if (!a.agent) continue;
        const ludrel::AgentID agent = *a.agent;
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("agent:") + QString::fromUtf8(ludrel::rawValue(agent).data()));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        h->addWidget(new AgentGlyphView(agent, 20, row));
        h->addWidget(SettingsForm::text(a.name, row));
        if (a.accounts) h->addWidget(SettingsForm::caption(*a.accounts, row));
        h->addStretch(1);
        // An error wins over a status: a row that has both shows only the mark. The sentence goes
        // into the tooltip and also into the accessible name, from which agentStatuses reads it
        // back.
        if (a.error) {
            auto* mark = new RowWarningMark(false, row);
            mark->setObjectName(QStringLiteral("warning"));
            mark->setAccessibleName(*a.error);
            tip(mark, *a.error);
            h->addWidget(mark);
        } else if (a.status) {
            auto* status = SettingsForm::caption(*a.status, row);
            status->setObjectName(QStringLiteral("status"));
            status->setWordWrap(false);
            h->addWidget(status);
        }
        auto* live = new Switch(a.on, row);
        live->setAccessibleName(a.name);
        // With live limits off the switch still shows the agent's own setting but can't be
        // flipped.
        live->setEnabled(s.remoteLimits);
        connect(live, &QAbstractButton::clicked, this, [this, agent](bool on) { model_.setAgentLive(agent, on); });
        h->addWidget(live);
        agents_->layout()->addWidget(row);
        row->show();
    }
    SettingsForm::restyle(agents_);
}

QStringList LimitsSettingsView::errorLines() const {
    QStringList out;
    for (QWidget* row : errors_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Rows dropped by an earlier rebuild remain children of the box until the event loop
        // deletes them. They are hidden, so this test keeps them from being listed beside their
        // replacements.
        if (row->isHidden() || !row->objectName().startsWith("error:")) continue;
        auto* name = row->findChild<QLabel*>(QStringLiteral("accountName"));
        auto* message = row->findChild<QLabel*>(QStringLiteral("message"));
        out << (name ? name->text() + ": " : QString()) + (message ? message->text() : QString());
    }
    return out;
}

QStringList LimitsSettingsView::agentStatuses() const {
    QStringList out;
    for (QWidget* row : agents_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (row->isHidden() || !row->objectName().startsWith("agent:")) continue;
        // Each row adds exactly one entry, so positions match the shown rows: a status "Read", an
        // error "Expired" and a row with neither give "Read", "! Expired" and "".
        if (auto* w = row->findChild<QWidget*>(QStringLiteral("warning"))) out << "! " + w->accessibleName();
        else if (auto* l = row->findChild<QLabel*>(QStringLiteral("status"))) out << l->text();
        else out << QString();
    }
    return out;
}

}  // namespace corvane

/*
 * Lays out the General settings from a model snapshot and keeps them in step with it. The sections
 * are made once; three boxes inside them (metric rows, update line, terminal) are emptied and
 * refilled when the data behind them changes. Controls write to the model through their callbacks,
 * and the pickers read their current value back through getters, so no choice is stored here.
 * `refresh` compares the new snapshot with the copy in `shown_` to decide which boxes to refill,
 * then sets the plain controls directly. Widgets for the app version and the update line exist
 * only if the first snapshot had a version, so code that uses them checks for null.
 */
#include "Corvane/Views/Settings/GeneralSettingsView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/QtString.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Segments.h"
#include "Corvane/Views/Components/StepSlider.h"
#include "Corvane/Views/Components/Switch.h"
#include "Corvane/Views/Components/UpdateLineRow.h"
#include "Corvane/Views/Overlay/DropdownPicker.h"
#include "Corvane/Views/Settings/SettingsForm.h"

namespace corvane {

namespace {

using GeneralSnapshot = GeneralSettingsModel::Snapshot;

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later. The return after it covers a value outside the enumerators, which is marked as a problem.
UpdateLineRow::Mark settingsLineMark(UpdateLine::Kind kind) {
    switch (kind) {
        case UpdateLine::Kind::working: return UpdateLineRow::Mark::working;
        case UpdateLine::Kind::ready: return UpdateLineRow::Mark::ready;
        case UpdateLine::Kind::done: return UpdateLineRow::Mark::done;
        case UpdateLine::Kind::problem: return UpdateLineRow::Mark::problem;
    }
    return UpdateLineRow::Mark::problem;
}

// An empty result means the metric needs no explanation, and `rebuildMetricRows` then adds no
// caption label.
QString metricCaption(MenuBarMetric metric) {
    switch (metric) {
        case MenuBarMetric::tightestLimit:
            return QStringLiteral("The limit shown is the tightest of the agent (and account) you pick in the menu bar panel.");
        case MenuBarMetric::twoLimits:
            return QStringLiteral("Two limits side by side, each with its color: one agent's two accounts, or two agents. "
                                  "Pin them here or with the pins in the menu bar panel; each shows its tightest window.");
        case MenuBarMetric::everyAccount:
            return QStringLiteral("Each account of the agent you pick in the menu bar panel, with its color — or its "
                                  "tightest limit when it has one account. An account that can't be read right now "
                                  "shows a dash.");
        default: return {};
    }
}

// Widgets added to a box already on screen wait for an explicit show.
void showAll(QLayout* box) {
    // A layout item that is a spacer or a nested layout has no widget, hence the null check.
    for (int i = 0; i < box->count(); ++i)
        if (QWidget* w = box->itemAt(i)->widget()) w->show();
}

// `box` must not have a layout yet, as Qt refuses a second one. The box owns the layout, and the
// zero margins keep its rows in line with those around it.
QVBoxLayout* boxLayout(QWidget* box) {
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    return l;
}

}  // namespace

GeneralSettingsView::GeneralSettingsView(GeneralSettingsModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("settings:general"));
    SettingsForm::followTheme(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 16);
    column->setSpacing(18);
    const GeneralSnapshot& s = model_.snapshot();
    // Taken before anything is compared, so the `refresh` that ends the constructor finds no
    // difference and doesn't build the three boxes a second time.
    shown_ = s;
    column->addWidget(makeAppearance(s));
    column->addWidget(makeApp(s));
    column->addWidget(makeUpdates(s));
    column->addWidget(makeResume());
    column->addWidget(makeNotifications(s));
    column->addWidget(makeAISummaries());
    column->addStretch(1);

    // The rebuilds need the boxes that the make functions created, so they come after them.
    // `built_` is still false here, which makes the rebuilds skip their own restyling; the closing
    // `refresh` restyles the whole view once.
    rebuildMetricRows();
    rebuildUpdateLine();
    rebuildTerminal();
    built_ = true;
    refresh();
}

SettingsSection* GeneralSettingsView::makeAppearance(const GeneralSnapshot& s) {
    auto* look = new SettingsSection(QStringLiteral("Appearance"), this);
    // The modes travel as ints inside a QVariant and are cast back on selection. `refresh` has to
    // pass the selection in the same int form for it to match a segment.
    theme_ = new TextSegments({{QVariant(int(AppearanceMode::system)), QStringLiteral("System"), "circle.lefthalf.filled"},
                               {QVariant(int(AppearanceMode::light)), QStringLiteral("Light"), "sun.max.fill"},
                               {QVariant(int(AppearanceMode::dark)), QStringLiteral("Dark"), "moon.fill"}},
                              QVariant(int(s.appearance)));
    connect(theme_, &TextSegments::selected, this,
            [this](const QVariant& v) { model_.setAppearance(AppearanceMode(v.toInt())); });
    look->addRow(SettingsForm::labelled(QStringLiteral("Theme"), theme_));
    look->addRow(SettingsForm::switchRow(QStringLiteral("Show estimated cost"), s.showCost,
                                         [this](bool on) { model_.setShowCost(on); }));
    look->addRow(SettingsForm::caption(QStringLiteral(
        "Costs are API-list-price equivalents computed from token counts. On subscription plans (Claude Max/Pro, "
        "ChatGPT, Copilot) you aren't billed per token — treat them as a measure of value, not a bill.")));
    return look;
}

SettingsSection* GeneralSettingsView::makeApp(const GeneralSnapshot& s) {
    auto* app = new SettingsSection(QStringLiteral("App"), this);
    app->addRow(SettingsForm::switchRow(QStringLiteral("Launch at login"), s.launchAtLogin,
                                        [this](bool on) { model_.setLaunchAtLogin(on); }));
    app->addRow(SettingsForm::switchRow(QStringLiteral("Show in menu bar"), s.showMenuBarExtra,
                                        [this](bool on) { model_.setShowMenuBarExtra(on); }));
    DropdownPicker<MenuBarMetric>::Options metrics;
    for (MenuBarMetric m : allMenuBarMetrics) metrics.emplace_back(m, q(rawValue(m)));
    // The picker is given a getter instead of a value, so after a change in the model it needs no
    // new value, just the `update` that `refresh` calls.
    metric_ = new DropdownPicker<MenuBarMetric>([this] { return model_.snapshot().menuBarMetric; },
                                                [this](const MenuBarMetric& m) { model_.setMenuBarMetric(m); },
                                                std::move(metrics));
    metricRow_ = SettingsForm::labelled(QStringLiteral("Menu bar shows"), metric_);
    app->addRow(metricRow_);
    // Left empty here; `rebuildMetricRows` fills it with the rows that suit the chosen metric.
    metricBox_ = new QWidget;
    boxLayout(metricBox_);
    app->addRow(metricBox_);
    return app;
}

SettingsSection* GeneralSettingsView::makeUpdates(const GeneralSnapshot& s) {
    auto* updates = new SettingsSection(QStringLiteral("Updates"), this);
    updates->addRow(SettingsForm::switchRow(QStringLiteral("Check for updates automatically"), s.autoCheck,
                                            [this](bool on) { model_.setAutoCheck(on); }));
    // Decided once, at construction. Without a version, `version_`, `checkNow_` and `updateBox_`
    // stay null, and the section holds just the switch and the caption below.
    if (s.version) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        version_ = SettingsForm::caption(*s.version, row);
        version_->setWordWrap(false);
        checkNow_ = new AccentButton(QStringLiteral("Check Now"), false, row);
        connect(checkNow_, &QAbstractButton::clicked, this, [this] { model_.checkNow(); });
        h->addWidget(version_);
        h->addStretch(1);
        h->addWidget(checkNow_);
        updates->addRow(row);
        updateBox_ = new QWidget;
        boxLayout(updateBox_);
        updates->addRow(updateBox_);
    }
    // Made whether or not there is a version; `refresh` shows it while automatic checks are off.
    manualCaption_ = SettingsForm::caption(
        QStringLiteral("Updates aren’t downloaded by themselves. Check Now still downloads one, and Restart installs it."));
    updates->addRow(manualCaption_);
    return updates;
}

SettingsSection* GeneralSettingsView::makeResume() {
    auto* resume = new SettingsSection(QStringLiteral("Resume"), this);
    terminalBox_ = new QWidget;
    boxLayout(terminalBox_);
    resume->addRow(terminalBox_);
    return resume;
}

SettingsSection* GeneralSettingsView::makeNotifications(const GeneralSnapshot& s) {
    auto* notes = new SettingsSection(QStringLiteral("Notifications"), this);
    notes->addRow(SettingsForm::switchRow(QStringLiteral("When an agent finishes working"), s.notifyFinished,
                                          [this](bool on) { model_.setNotifyFinished(on); }));
    notes->addRow(SettingsForm::switchRow(QStringLiteral("When a usage limit gets close"), s.notifyLimits,
                                          [this](bool on) { model_.setNotifyLimits(on); }));
    // Kept as a member so that `refresh` can disable the whole row when limit notifications are
    // off; Qt disables the label, slider and number along with it.
    warnRow_ = new QWidget;
    warnRow_->setObjectName(QStringLiteral("row:Warn at"));
    {
        auto* h = new QHBoxLayout(warnRow_);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        h->addWidget(SettingsForm::text(QStringLiteral("Warn at"), warnRow_));
        warn_ = new StepSlider(GeneralSettingsModel::warnMin, GeneralSettingsModel::warnMax,
                               GeneralSettingsModel::warnStep, s.limitWarn, warnRow_);
        warn_->setAccessibleName(QStringLiteral("Warn at"));
        connect(warn_, &StepSlider::chosen, this, [this](int v) { model_.setLimitWarn(v); });
        h->addWidget(warn_, 1);
        // Starts empty and gets its text from `refresh`. The fixed width keeps the slider, which
        // takes the remaining space, at one length while the number gains or loses a digit.
        warnValue_ = SettingsForm::text(QString(), warnRow_);
        warnValue_->setFont(Fonts::mono(Metrics::Type::body));  // digits of one width
        warnValue_->setFixedWidth(40);
        warnValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(warnValue_);
    }
    notes->addRow(warnRow_);
    notesCaption_ = SettingsForm::caption(
        QStringLiteral("No notification service answers on this desktop, so none can be shown. "
                       "The switches are kept for when one does."));
    notesCaption_->setObjectName(QStringLiteral("notificationsUnavailable"));
    notes->addRow(notesCaption_);
    return notes;
}

// Needs no snapshot: the text starts empty, and `refresh` fills it in and hides the section while
// no consent is held. The button withdraws all consents together, not one tool's.
SettingsSection* GeneralSettingsView::makeAISummaries() {
    consents_ = new SettingsSection(QStringLiteral("AI Summaries"), this);
    {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        consentText_ = SettingsForm::caption(QString(), row);
        auto* withdraw = new AccentButton(QStringLiteral("Withdraw"), false, row);
        withdraw->setObjectName(QStringLiteral("withdrawConsents"));
        connect(withdraw, &QAbstractButton::clicked, this, [this] { model_.withdrawAIConsents(); });
        h->addWidget(consentText_, 1);
        h->addWidget(withdraw, 0, Qt::AlignVCenter);
        consents_->addRow(row);
    }
    return consents_;
}

void GeneralSettingsView::refresh() {
    const GeneralSnapshot& s = model_.snapshot();
    // The old state must be copied out before `shown_` is overwritten, since the comparisons below
    // need both. `s` refers to the new state throughout.
    const GeneralSnapshot before = shown_;
    shown_ = s;
    theme_->setSelection(QVariant(int(s.appearance)), isVisible());
    // The switches are addressed by their titles, so each text here has to equal the one given to
    // `switchRow` when the row was made. Change both together.
    SettingsForm::setSwitch(this, QStringLiteral("Show estimated cost"), s.showCost);
    SettingsForm::setSwitch(this, QStringLiteral("Launch at login"), s.launchAtLogin);
    SettingsForm::setSwitch(this, QStringLiteral("Show in menu bar"), s.showMenuBarExtra);
    SettingsForm::setSwitch(this, QStringLiteral("Check for updates automatically"), s.autoCheck);
    SettingsForm::setSwitch(this, QStringLiteral("When an agent finishes working"), s.notifyFinished);
    SettingsForm::setSwitch(this, QStringLiteral("When a usage limit gets close"), s.notifyLimits);
    metricRow_->setEnabled(s.showMenuBarExtra);
    metric_->update();
    // The metric decides which rows exist, the choices fill the pickers, and the pair is what they
    // display. A change elsewhere, such as in the warning threshold, leaves these pickers in
    // place, so they are not replaced under the user.
    if (s.menuBarMetric != before.menuBarMetric || s.limitChoices != before.limitChoices || s.pair != before.pair)
        rebuildMetricRows();
    if (version_) version_->setText(s.version.value_or(QString()));
    if (checkNow_) checkNow_->setEnabled(s.canCheckNow);
    // Both sides are optional: none against none is equal and does nothing, while a line that
    // appears, changes or goes away refills the box.
    if (s.updateLine != before.updateLine) rebuildUpdateLine();
    manualCaption_->setVisible(!s.autoCheck);
    // A new list of terminals needs a new picker. If just the chosen terminal changed, the
    // existing picker stays and the `update` below is enough.
    if (s.terminals != before.terminals) rebuildTerminal();
    if (terminal_) terminal_->update();
    warnRow_->setEnabled(s.notifyLimits);
    notesCaption_->setVisible(!s.notificationsAvailable);
    warn_->setValue(s.limitWarn);
    warnValue_->setText(QString::number(s.limitWarn) + QStringLiteral("%"));
    // The text below is composed even when there are no names, as the section is hidden then. Two
    // names A and B read "A, B".
    consents_->setVisible(!s.aiConsents.empty());
    QStringList names;
    for (const QString& n : s.aiConsents) names << n;
    consentText_->setText(QStringLiteral("Allowed to read condensed sessions to summarise them: ") + names.join(", ") +
                          QStringLiteral(". Withdraw, and the next summary asks again."));
    // Comes last so that rows made by the rebuilds above are styled too.
    SettingsForm::restyle(this);
}

void GeneralSettingsView::rebuildMetricRows() {
    SettingsForm::clear(metricBox_);
    // Dropped together with the rows they point to. They stay null unless the pair pickers are
    // made again below, which is how callers can tell that no pair is shown.
    first_ = second_ = nullptr;
    const GeneralSnapshot& s = model_.snapshot();
    QLayout* box = metricBox_->layout();
    if (s.menuBarMetric == MenuBarMetric::twoLimits) {
        if (s.limitChoices.empty()) {
            box->addWidget(SettingsForm::caption(QStringLiteral("No agent with live limits on this computer yet.")));
        } else {
            DropdownPicker<std::string>::Options options;
            for (const auto& c : s.limitChoices) options.emplace_back(c.id, c.title);
            // Evaluated at each call, not when the picker is made. With choices a and b, an empty
            // pair shows a, and a pair of b and a shows b. The empty string covers a list that has
            // run out of choices while the picker still exists.
            auto firstShown = [this] {
                const GeneralSnapshot& now = model_.snapshot();
                if (!now.pair.empty()) return now.pair.front();
                return now.limitChoices.empty() ? std::string() : now.limitChoices.front().id;
            };
            auto* first = new DropdownPicker<std::string>(
                firstShown, [this](const std::string& id) { model_.pickFirstLimit(id); }, options);
            // Added after the first picker has been made, so that only the second offers "None".
            // Its empty id is what the second getter returns when the pair doesn't hold exactly
            // two: a pair of just a shows "None", a pair of a and b shows b.
            options.insert(options.begin(), {std::string(), QStringLiteral("None")});
            auto* second = new DropdownPicker<std::string>(
                [this] {
                    const GeneralSnapshot& now = model_.snapshot();
                    return now.pair.size() == 2 ? now.pair[1] : std::string();
                },
                [this](const std::string& id) { model_.pickSecondLimit(id); }, options);
            first_ = first;
            second_ = second;
            box->addWidget(SettingsForm::labelled(QStringLiteral("First limit"), first));
            box->addWidget(SettingsForm::labelled(QStringLiteral("Second limit"), second));
        }
    }
    // Goes under the pickers. For two limits with no agent to choose, the box therefore holds two
    // captions: the one saying there is none, then this one.
    const QString caption = metricCaption(s.menuBarMetric);
    if (!caption.isEmpty()) box->addWidget(SettingsForm::caption(caption));
    showAll(box);
    // A metric with neither pickers nor a caption leaves the box without items, and it is hidden.
    metricBox_->setVisible(box->count() > 0);
    if (built_) SettingsForm::restyle(metricBox_);
}

void GeneralSettingsView::rebuildUpdateLine() {
    // There is no box when the section was made without a version, and an update line is then not
    // shown.
    if (!updateBox_) return;
    SettingsForm::clear(updateBox_);
    const GeneralSnapshot& s = model_.snapshot();
    if (s.updateLine) {
        const UpdateLine& line = *s.updateLine;
        // Stays unset for an action other than restart and download, and the row is then made
        // without one.
        std::optional<UpdateLineRow::Action> action;
        if (line.action == UpdateLine::Action::restart)
            action = UpdateLineRow::Action{QStringLiteral("Restart"), [this] { model_.runUpdateAction(UpdateLine::Action::restart); }};
        else if (line.action == UpdateLine::Action::download)
            action = UpdateLineRow::Action{QStringLiteral("Download"), [this] { model_.runUpdateAction(UpdateLine::Action::download); }};
        auto* row = new UpdateLineRow(settingsLineMark(line.kind), line.text, line.detail, action);
        row->setObjectName(QStringLiteral("updateLine"));
        // Besides serving assistive tools, this is where `updateLineText` reads the line back
        // from, so it has to stay equal to the text shown.
        row->setAccessibleName(line.text);
        updateBox_->layout()->addWidget(row);
        row->show();
    }
    updateBox_->setVisible(s.updateLine.has_value());
}

// Replaces the picker and its row as a whole, because the options are fixed when a picker is made.
// `terminal_` has to be pointed at the new picker, as `refresh` calls it right afterwards.
void GeneralSettingsView::rebuildTerminal() {
    SettingsForm::clear(terminalBox_);
    DropdownPicker<TerminalApp>::Options options;
    for (const auto& [t, title] : model_.snapshot().terminals) options.emplace_back(t, title);
    auto* picker = new DropdownPicker<TerminalApp>([this] { return model_.snapshot().terminal; },
                                                   [this](const TerminalApp& t) { model_.setTerminal(t); }, options);
    terminal_ = picker;
    QWidget* row = SettingsForm::labelled(QStringLiteral("Open resumed sessions in"), picker);
    terminalBox_->layout()->addWidget(row);
    row->show();
    if (built_) SettingsForm::restyle(terminalBox_);
}

QString GeneralSettingsView::warnText() const { return warnValue_->text(); }

// The box also holds the labels of the picker rows, so captions are told apart by their object
// name. Children come in the order they were added, which gives the order on screen.
QStringList GeneralSettingsView::metricCaptions() const {
    QStringList out;
    for (QLabel* l : metricBox_->findChildren<QLabel*>())
        if (l->objectName() == QLatin1String("caption") && !l->isHidden()) out << l->text();
    return out;
}

// Finds the row by the object name set in `rebuildUpdateLine`; both places must use the same name.
// The hidden flag is the row's own, so a line counts even while the settings are not on screen.
QString GeneralSettingsView::updateLineText() const {
    if (!updateBox_) return {};
    for (QWidget* w : updateBox_->findChildren<QWidget*>(QStringLiteral("updateLine")))
        if (!w->isHidden()) return w->accessibleName();
    return {};
}

// True once `refresh` has shown the caption, whether or not the view itself is on screen.
bool GeneralSettingsView::manualUpdatesCaptionShown() const { return !manualCaption_->isHidden(); }

}  // namespace corvane

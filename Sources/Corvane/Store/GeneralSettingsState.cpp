/*
 * Gathers the settings store, the updater, the notifier and the menu-bar choices into one snapshot
 * for the view. Most setters only write to the store or the updater; the change signals connected
 * in the constructor lead back to `recompute`, which announces a snapshot only when it differs
 * from the last. The login switch is the exception: its value is kept in a field here, and its
 * setter recomputes directly. The store, updater and notifier may each be null, and their parts of
 * the snapshot then keep the defaults.
 */
#include "Corvane/Store/GeneralSettingsState.h"

#include <QUrl>
#include <cmath>

#include "Corvane/Store/MenuBarChoices.h"
#include "Corvane/Store/MenuBarPair.h"
#include "Corvane/Store/Notifier.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/Updater.h"
#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/LimitsService.h"
#include "Ludrel/Summary/SummariesFile.h"

namespace corvane {

namespace {

QString consentName(const std::string& engine) {
    // An engine text that isn't recognised is shown as stored, so its consent still appears in the
    // list.
    auto e = ludrel::summaryEngineFromText(engine);
    if (!e) return QString::fromStdString(engine);
    switch (*e) {
        case ludrel::SummaryEngine::claude: return QStringLiteral("Claude Code");
        case ludrel::SummaryEngine::agent: return QStringLiteral("The session's own agent");
        case ludrel::SummaryEngine::onDevice: return QStringLiteral("The on-device model");
    }
    return QString::fromStdString(engine);
}

}  // namespace

QString GeneralSettingsState::terminalTitle(TerminalApp terminal, bool installed) {
    QString title = QString::fromUtf8(rawValue(terminal).data(), qsizetype(rawValue(terminal).size()));
    if (!installed) title += QStringLiteral(" (not installed)");
    return title;
}

int GeneralSettingsState::warnStepOf(double percent) {
    // Clamping would let a NaN through, and converting that to int is undefined.
    if (!std::isfinite(percent)) return 80;
    // Rounds first, then clamps: 73 becomes 14.6 steps, so 15, so 75; 98 rounds to 100 and is held
    // at 95; 12 rounds to 10 and is raised to 50.
    const double stepped = std::round(percent / warnStep) * warnStep;
    return int(std::clamp(stepped, double(warnMin), double(warnMax)));
}

GeneralSettingsState::GeneralSettingsState(const AppContext& context, const MenuBarChoices& choices, SessionFeed* feed,
                                           QObject* parent)
    : QObject(parent), context_(context), choices_(choices) {
    if (context_.prefs) {
        // Must be read before the `recompute` below, which takes the login value from this field
        // and not from the store.
        launchAtLogin_ = context_.prefs->launchAtLogin();
        connect(context_.prefs, &Preferences::changed, this, &GeneralSettingsState::recompute);
    }
    if (Updater* u = context_.updater) {
        // The three signals can share one loop only while their signatures are the same.
        for (auto signal : {&Updater::activityChanged, &Updater::stagedChanged, &Updater::noticeChanged})
            connect(u, signal, this, &GeneralSettingsState::recompute);
    }
    // `recompute` reads nothing from the limits, the accounts or the feed directly; their signals
    // are cues to ask `choices_` again.
    if (context_.limits) connect(context_.limits, &LimitsService::changed, this, &GeneralSettingsState::recompute);
    if (context_.accounts)
        connect(context_.accounts, &AccountsService::foundChanged, this, &GeneralSettingsState::recompute);
    if (feed) connect(feed, &SessionFeed::installedAgentsChanged, this, &GeneralSettingsState::recompute);
    recompute();
}

// Starts from a default snapshot each time, so nothing stale carries over. The store's block has
// to come first: the limit pickers depend on the metric it fills in, and the terminal list on the
// chosen terminal.
void GeneralSettingsState::recompute() {
    Snapshot next;
    if (const Preferences* p = context_.prefs) {
        next.appearance = p->appearance();
        next.showCost = p->showCost();
        next.showMenuBarExtra = p->showMenuBarExtra();
        next.menuBarMetric = p->menuBarMetric();
        next.autoCheck = p->autoCheckUpdates();
        next.terminal = p->terminal();
        next.notifyFinished = p->notifyFinished();
        next.notifyLimits = p->notifyLimits();
        // A stored percentage between steps is shown on the nearest one, without being written
        // back.
        next.limitWarn = warnStepOf(p->limitWarn());
        // Asked once and remembered by the notifier's sink.
        if (context_.notifier) next.notificationsAvailable = context_.notifier->available();
        for (const std::string& e : p->aiConfirmedEngines()) next.aiConsents.push_back(consentName(e));
    }
    next.launchAtLogin = launchAtLogin_;
    // With any other metric both lists stay empty.
    if (next.menuBarMetric == MenuBarMetric::twoLimits) {
        for (const std::string& id : choices_.limitIDs())
            next.limitChoices.push_back({id, QString::fromStdString(choices_.limitName(id))});
        next.pair = choices_.pairIDs();
    }
    if (const Updater* u = context_.updater) {
        next.version = QStringLiteral("Version ") + QString::fromStdString(u->currentVersion()) + QStringLiteral(" (") +
                       QString::number(qlonglong(u->currentBuild())) + QStringLiteral(")");
        // A check can be started only while the updater is idle.
        next.canCheckNow = u->activity().kind == Updater::Activity::Kind::idle;
        next.updateLine = UpdateLine::make(u->activity(), u->staged(), u->notice());
    }
    for (TerminalApp t : allTerminalApps) {
        const bool installed = Terminals::isInstalled(t);
        // No Linux desktop has iTerm: offered only while a settings file still holds it.
        if (t == TerminalApp::iterm && next.terminal != t) continue;
        next.terminals.emplace_back(t, terminalTitle(t, installed));
    }
    // Many signals end here without changing anything shown; this keeps them from repainting the
    // view.
    if (next == snapshot_) return;
    snapshot_ = std::move(next);
    Q_EMIT changed();
}

void GeneralSettingsState::setAppearance(AppearanceMode mode) {
    if (context_.prefs) context_.prefs->setAppearance(mode);
}

void GeneralSettingsState::setShowCost(bool on) {
    if (context_.prefs) context_.prefs->setShowCost(on);
}

void GeneralSettingsState::setLaunchAtLogin(bool on) {
    Preferences* p = context_.prefs;
    if (!p || p->scripted()) return;
    p->setLaunchAtLogin(on);
    // Updated only after the store's setter returns, so a `recompute` set off from within it would
    // still see the old value; the one below catches up. If switching on fails, the read-back
    // stays false, the snapshot is unchanged, and only the extra signal at the end resets the
    // switch.
    launchAtLogin_ = p->launchAtLogin();
    if (launchAtLogin_ != on)
        context_.showToast(on ? QStringLiteral("Couldn't add Tovarin to the programs started at login.")
                              : QStringLiteral("Couldn't remove Tovarin from the programs started at login."),
                           ToastKind::error);
    recompute();
    // The switch goes back to the truth even when the snapshot did not move.
    if (launchAtLogin_ != on) Q_EMIT changed();
}

void GeneralSettingsState::setShowMenuBarExtra(bool on) {
    if (context_.prefs) context_.prefs->setShowMenuBarExtra(on);
}

void GeneralSettingsState::setMenuBarMetric(MenuBarMetric metric) {
    if (context_.prefs) context_.prefs->setMenuBarMetric(metric);
}

void GeneralSettingsState::pickFirstLimit(const std::string& id) {
    // The pick is combined with the pair `choices_` currently gives, the same one the snapshot
    // shows, so both pickers work from what the user sees.
    if (context_.prefs) context_.prefs->setMenuBarPair(MenuBarPair::pickedFirst(id, choices_.pairIDs()));
}

void GeneralSettingsState::pickSecondLimit(const std::string& id) {
    if (context_.prefs) context_.prefs->setMenuBarPair(MenuBarPair::pickedSecond(id, choices_.pairIDs()));
}

void GeneralSettingsState::setAutoCheck(bool on) {
    Preferences* p = context_.prefs;
    // With an updater, the store is written only through the callback passed to it. The callback
    // holds the store's pointer by value and doesn't depend on this object.
    if (context_.updater) context_.updater->setAutoCheck(on, [p](bool v) { if (p) p->setAutoCheckUpdates(v); });
    else if (p) p->setAutoCheckUpdates(on);
}

void GeneralSettingsState::checkNow() {
    if (context_.updater) context_.updater->checkNow();
}

void GeneralSettingsState::runUpdateAction(UpdateLine::Action action) {
    Updater* u = context_.updater;
    if (!u) return;
    switch (action) {
        case UpdateLine::Action::restart:
            // A second click while a restart is under way does nothing.
            if (u->activity().kind != Updater::Activity::Kind::restarting) u->restart();
            break;
        case UpdateLine::Action::download:
            if (context_.openExternal) context_.openExternal(QUrl(QString::fromStdString(u->engine().links.download)));
            break;
    }
}

void GeneralSettingsState::setTerminal(TerminalApp terminal) {
    if (context_.prefs) context_.prefs->setTerminal(terminal);
}

void GeneralSettingsState::setNotifyFinished(bool on) {
    if (!context_.prefs) return;
    context_.prefs->setNotifyFinished(on);
    // Permission is asked for only when switching on, after the choice is saved; the answer
    // doesn't undo it.
    if (on && context_.notifier) context_.notifier->askPermission();
}

void GeneralSettingsState::setNotifyLimits(bool on) {
    if (!context_.prefs) return;
    context_.prefs->setNotifyLimits(on);
    if (on && context_.notifier) context_.notifier->askPermission();
}

void GeneralSettingsState::setLimitWarn(int percent) {
    // Uses the same rounding as `recompute`, so the stored and shown values agree: 83 is saved as
    // 85.
    if (context_.prefs) context_.prefs->setLimitWarn(double(warnStepOf(percent)));
}

void GeneralSettingsState::withdrawAIConsents() {
    if (context_.prefs) context_.prefs->setAiConfirmedEngines({});
}

}  // namespace corvane

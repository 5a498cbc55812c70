/*
 * Turns the state of the limits service, the accounts and the preferences into plain values that
 * limit cards can paint. `card` builds one target: it looks up the snapshot and the windows by the
 * target's id, then fills either rows through `row` or, without windows, a consent offer or a
 * `note`. `accountsCard` calls `card` for each target of an agent, adds pins and lifts the consent
 * offer to the top. `overviewTargets` decides separately which targets deserve a card and in what
 * order. Nothing is cached here, so a change in the services shows up when a card is built again.
 */
#include "Corvane/Store/LimitCardModel.h"

#include <algorithm>
#include <cmath>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/MenuBarChoices.h"
#include "Corvane/Store/MenuBarPair.h"
#include "Corvane/Store/Preferences.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/QtString.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Model/LimitHistory.h"

namespace corvane {

namespace {
// `card` and `accountsCard` have a parameter of the same name that hides this function, so they
// show the name their caller passes; `note` and `consentHint` use this one.
QString agentName(ludrel::AgentID agent) { return q(ludrel::defaultDescriptor(agent).name); }
}  // namespace

QString MenuBarPin::tooltip(bool twoLimits, bool on) {
    if (twoLimits)
        return on ? QStringLiteral("The menu bar shows this limit · click to take it out")
                  : QStringLiteral("Show this limit in the menu bar too (two at most)");
    return on ? QStringLiteral("The menu bar shows this account's limit")
              : QStringLiteral("Show this account's limit in the menu bar");
}

namespace LimitCards {

// The rules are substrings tried in order and the first hit wins, so a longer kind such as
// "seven_day_fable" still gets the calendar. A kind that matches no rule, the empty one included,
// gets the gauge.
std::string windowIcon(const std::string& kind) {
    static const std::pair<const char*, const char*> rules[] = {{"five_hour", "clock"},
                                                                {"seven_day", "calendar"},
                                                                {"monthly", "calendar.badge.clock"},
                                                                {"daily", "sun.max"},
                                                                {"extra", "creditcard"}};
    for (const auto& [part, icon] : rules)
        if (kind.find(part) != std::string::npos) return icon;
    return "gauge.with.needle";
}

// Both bounds are inclusive: 74.9 is normal, 75 is a warning, 89.9 is still a warning and 90 is
// danger.
WindowRowInfo::Level level(double usedPercent) {
    if (usedPercent >= 90) return WindowRowInfo::Level::danger;
    if (usedPercent >= 75) return WindowRowInfo::Level::warning;
    return WindowRowInfo::Level::normal;
}

WindowRowInfo row(const ludrel::LimitWindow& w, double now) {
    WindowRowInfo r;
    r.id = w.kind;
    r.icon = windowIcon(w.kind);
    r.label = q(w.label);
    r.local = w.source == ludrel::LimitWindow::Source::local;
    r.usedPercent = w.usedPercent;
    r.percent = Fmt::percent(w.usedPercent);
    r.level = level(w.usedPercent);
    // The pace is the distance in points from even use. With 60 percent used and a pace of 12, the
    // note reads "▲12%" and the marker lands at 60 - 12 = 48. A pace of 0.4 gives no note, but the
    // marker is still set.
    if (const auto pace = ludrel::LimitFigures::pace(w, now)) {
        if (std::abs(*pace) >= 1) {
            r.ahead = *pace > 0;
            r.paceNote = QString(r.ahead ? QStringLiteral("▲") : QStringLiteral("▼")) + Fmt::percent(std::abs(*pace));
        }
        r.marker = w.usedPercent - *pace;
    }
    // A known reset time wins over the counts. Without one, both `used` and `limit` are needed,
    // and fractions are cut off rather than rounded: 120.9 of 300 reads "120 of 300". If either is
    // missing the line stays empty.
    if (w.resetsAt) {
        r.bottom = QStringLiteral("Resets in ") + Fmt::countdown(w.resetsAt, now) + QStringLiteral(" · ") + Fmt::time(w.resetsAt);
    } else if (w.used && w.limit) {
        r.bottom = QString::number(int64_t(std::trunc(*w.used))) + QStringLiteral(" of ") +
                   QString::number(int64_t(std::trunc(*w.limit))) + QStringLiteral(" ") + q(w.unit.value_or(""));
    }
    // The row's projection stays `none` when no figure can be projected; exactly 100 already
    // counts as running out.
    if (const auto projected = ludrel::LimitFigures::projectedAtReset(w, now))
        r.projection = *projected >= 100 ? WindowRowInfo::Projection::runsOut : WindowRowInfo::Projection::safe;
    return r;
}

// The order of the branches is the precedence: an error hides a running read, and a running read
// hides the "off" text. During a retry the old error therefore stays visible, with its button
// shown but disabled.
LimitNoteInfo note(ludrel::AgentID agent, const std::optional<std::string>& error, bool fetching, bool remoteEnabled) {
    LimitNoteInfo n;
    if (error) {
        n.kind = LimitNoteInfo::Kind::error;
        n.text = q(*error);
        n.retry = remoteEnabled;
        n.retryEnabled = remoteEnabled && !fetching;
    } else if (fetching) {
        n.kind = LimitNoteInfo::Kind::reading;
        n.text = ludrel::agentTraits(agent).limitsNeedConsent()
                     ? QStringLiteral("Reading ") + agentName(agent) + QStringLiteral("'s login… if the keyring asks, allow it.")
                     : QStringLiteral("Reading limits…");
    } else if (!remoteEnabled) {
        n.kind = LimitNoteInfo::Kind::off;
        n.text = QStringLiteral("Live limits are off for this account.");
    }
    return n;
}

// A null snapshot is allowed and gives no line, as does a fresh reading or one without a remote
// time.
std::optional<QString> staleLine(const ludrel::LimitsSnapshot* snap, double now) {
    if (!snap || !snap->stale || !snap->remoteAt) return std::nullopt;
    return QStringLiteral("Updated ") + Fmt::relative(snap->remoteAt, now);
}

QString consentHint(ludrel::AgentID agent, size_t trackedAccounts) {
    return trackedAccounts > 1
               ? QStringLiteral("Tovarin reads each account's ") + agentName(agent) +
                     QStringLiteral(" login (its credentials file or the Secret Service) — the keyring may ask once "
                                    "per account.")
               : QStringLiteral("Tovarin reads ") + agentName(agent) +
                     QStringLiteral("'s login (its credentials file or the Secret Service) — the keyring may ask once.");
}

// Collects into two lists so that targets with figures come first while each group keeps its
// incoming order: a failed target followed by one with windows comes out as the one with windows,
// then the failed one.
std::vector<LimitTarget> overviewTargets(const Selection& s) {
    std::vector<LimitTarget> withFigures, without;
    std::set<ludrel::AgentID> offered;
    const auto& supported = LimitsService::supported();
    for (const LimitTarget& t : s.targets) {
        const std::string id = t.id();
        if (s.hasWindows(id)) {
            withFigures.push_back(t);
            continue;
        }
        // Missing consent is tested before the error, so an agent waiting for leave is represented
        // by its first target without windows, whatever its snapshots say.
        const ludrel::LimitsSnapshot* snap = s.snapshot(id);
        if (s.consentNeeded.contains(t.agent)) {
            // One offer stands for every login of the agent.
            if (offered.insert(t.agent).second) without.push_back(t);
        } else if (snap && snap->error) {
            without.push_back(t);
        } else if (!snap && s.fetching.count(id) &&
                   std::find(supported.begin(), supported.end(), t.agent) != supported.end()) {
            // Reached only before the first snapshot exists. A target whose snapshot has neither
            // windows nor an error gets no card, even while it is being read again.
            without.push_back(t);
        }
    }
    withFigures.insert(withFigures.end(), without.begin(), without.end());
    return withFigures;
}

// Also takes the remote-limit switches into account, which the consent tests in `card` and
// `accountsCard` do not.
bool consentNeeded(const Preferences& prefs, ludrel::AgentID agent) {
    return ludrel::agentTraits(agent).limitsNeedConsent() && !prefs.limitsConsent(agent) && prefs.remoteLimits() &&
           !prefs.remoteLimitsDisabled().count(agent);
}

AccountLineInfo accountLine(const AccountsService& accounts, const ludrel::AgentAccount& account) {
    // `shown` supplies the email, organization and folder, while colour and name are looked up
    // with the account as it was passed in.
    const ludrel::AgentAccount a = accounts.shown(account);
    AccountLineInfo line;
    line.color = accounts.color(account);
    line.name = q(accounts.visibleName(account));
    const std::string folder = a.folder();
    // The email is skipped when it already serves as the name, so the line doesn't say the same
    // thing twice; the organization comes next and the folder is the last resort.
    if (a.email && q(*a.email) != line.name) line.detail = q(*a.email);
    else if (a.organization) line.detail = q(*a.organization);
    else line.detail = q(folder);
    line.tooltip = a.organization ? q(*a.organization) + QStringLiteral(" · ") + q(folder) : q(folder);
    return line;
}

std::map<std::string, AccountBadge> badges(const AccountsService& accounts, ludrel::AgentID agent) {
    std::map<std::string, AccountBadge> out;
    if (accounts.trackedCount(agent) < 2) return out;
    for (const ludrel::AgentAccount& a : accounts.accounts(agent))
        out.emplace(a.id(), AccountBadge{q(accounts.visibleName(a)), accounts.color(a)});
    return out;
}

MenuBarPin pin(Preferences& prefs, const MenuBarChoices& choices, const LimitTarget& target) {
    MenuBarPin pin;
    pin.twoLimits = prefs.menuBarMetric() == MenuBarMetric::twoLimits;
    const std::string id = target.id();
    // `pick` outlives this call and keeps these pointers, so the preferences and the choices must
    // live as long as the returned pin.
    Preferences* settings = &prefs;
    const MenuBarChoices* menuBar = &choices;
    if (pin.twoLimits) {
        const auto pair = choices.pairIDs();
        pin.on = std::find(pair.begin(), pair.end(), id) != pair.end();
        // The pair is read again at the click, not taken from `pair` above, so a pin built before
        // another change doesn't write back an old pair.
        pin.pick = [settings, menuBar, id] { settings->setMenuBarPair(MenuBarPair::toggled(id, menuBar->pairIDs())); };
    } else {
        const auto followed = choices.account(target.agent);
        pin.on = followed && followed->id() == id;
        const std::string agent(ludrel::rawValue(target.agent));
        // Reads the whole map at the click and replaces this agent's entry, which leaves the
        // accounts chosen for other agents alone.
        pin.pick = [settings, agent, id] {
            auto accounts = settings->menuBarAccounts();
            accounts[agent] = id;
            settings->setMenuBarAccounts(accounts);
        };
    }
    return pin;
}

LimitCardInfo card(const LimitsService& limits, const AccountsService& accounts, const Preferences& prefs,
                   const LimitTarget& target, bool compact, double now, const QString& agentName) {
    LimitCardInfo c;
    c.targetID = target.id();
    c.agent = target.agent;
    c.name = agentName;
    const auto snapIt = limits.snapshots.find(c.targetID);
    const ludrel::LimitsSnapshot* snap = snapIt == limits.snapshots.end() ? nullptr : &snapIt->second;
    const auto windows = limits.windows(c.targetID);
    // The account is named when it tells the user something: several logins, or not the usual one.
    std::optional<ludrel::AgentAccount> shownAccount;
    if (target.account && (accounts.trackedCount(target.agent) > 1 || !target.account->isPrimary))
        shownAccount = target.account;
    if (shownAccount) c.account = accountLine(accounts, *shownAccount);
    // The snapshot's plan comes first. The account's own plan is used only when the account line
    // is shown, which is why `accountsCard` fills it in for the blocks it names itself.
    if (snap && snap->plan) c.plan = q(*snap->plan);
    else if (shownAccount) {
        const ludrel::AgentAccount a = accounts.shown(*shownAccount);
        if (a.plan) c.plan = q(*a.plan);
    }
    c.fetching = limits.fetching().count(c.targetID) > 0;
    // Without windows the card ends here: `rows`, `error` and `stale` stay unset, and an error
    // travels in the note instead. Missing consent replaces the note altogether.
    if (windows.empty()) {
        if (ludrel::agentTraits(target.agent).limitsNeedConsent() && !prefs.limitsConsent(target.agent)) {
            c.consent = true;
            c.consentHint = consentHint(target.agent, accounts.trackedCount(target.agent));
        } else {
            c.note = note(target.agent, snap ? snap->error : std::nullopt, c.fetching, limits.remoteEnabled(target));
        }
        return c;
    }
    // Windows beyond the limit are dropped from the end, so the service's order decides which ones
    // a compact card keeps.
    const size_t shown = std::min(windows.size(), size_t(compact ? 3 : 5));
    for (size_t i = 0; i < shown; ++i) c.rows.push_back(row(windows[i], now));
    if (snap && snap->error) c.error = q(*snap->error);
    c.stale = staleLine(snap, now);
    // `snap` can't be null here, because `staleLine` gives a line only for an existing snapshot
    // with a remote time.
    if (c.stale) c.staleTip = QStringLiteral("Last reading at ") + Fmt::full(snap->remoteAt);
    return c;
}

AccountsLimitCardInfo accountsCard(const LimitsService& limits, const AccountsService& accounts, Preferences& prefs,
                                   const MenuBarChoices& choices, ludrel::AgentID agent, double now,
                                   const QString& agentName) {
    AccountsLimitCardInfo out;
    out.agent = agent;
    out.name = agentName;
    const std::vector<LimitTarget> targets = limits.targets(agent);
    const bool twoLimits = prefs.menuBarMetric() == MenuBarMetric::twoLimits;
    // Keeps just the two flags; the `pick` action built by `pin` is discarded.
    auto pinOf = [&](const LimitTarget& t) {
        const MenuBarPin p = pin(prefs, choices, t);
        return PinState{p.on, p.twoLimits};
    };
    if (targets.size() <= 1) {
        // An agent with no discovered account still gets a card, for a target without an account.
        const LimitTarget target = targets.empty() ? LimitTarget{agent, std::nullopt} : targets.front();
        LimitCardInfo c = card(limits, accounts, prefs, target, true, now, agentName);
        // The menu bar pairs the limits vendors report.
        if (twoLimits && ludrel::agentTraits(agent).remoteLimits()) c.pin = pinOf(target);
        // Must be read before the card is moved into the list on the next line.
        out.fetching = c.fetching;
        out.cards.push_back(std::move(c));
        return out;
    }
    out.multi = true;
    for (const LimitTarget& t : targets) {
        LimitCardInfo c = card(limits, accounts, prefs, t, true, now, agentName);
        // Among several accounts each block is named, even the usual login's.
        if (t.account && !c.account) {
            c.account = accountLine(accounts, *t.account);
            if (!c.plan)
                if (const auto plan = accounts.shown(*t.account).plan) c.plan = q(*plan);
        }
        // The offer is made once for the whole card; the block says only what its note says.
        if (c.consent) {
            // `card` leaves the note at `none` when it offers consent, so such a block keeps its
            // account line, plan and pin.
            c.consent = false;
            c.consentHint.clear();
        }
        c.pin = pinOf(t);
        out.fetching = out.fetching || c.fetching;
        out.cards.push_back(std::move(c));
    }
    // Depends on the agent alone, so the offer also appears when some of its accounts already have
    // windows.
    if (ludrel::agentTraits(agent).limitsNeedConsent() && !prefs.limitsConsent(agent)) {
        out.consent = true;
        out.consentHint = consentHint(agent, accounts.trackedCount(agent));
    }
    return out;
}

}  // namespace LimitCards

}  // namespace corvane

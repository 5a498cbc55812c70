#pragma once
// What a limit card shows of one limit target (an agent, or one account of it), worked out from the
// limits service, the accounts and the settings: the header, the note or consent offer, one row per
// window with its pace, the error under the rows and the age of a kept reading. The card widgets only
// paint these values; every rule is here, so the Overview, the menu-bar panel and the settings share
// them, and tests read them as tables.
//
// Main thread only (it reads the services as they stand).

#include <QColor>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Corvane/Store/LimitsService.h"
#include "Ludrel/Model/Limits.h"

namespace corvane {

class AccountsService;
class MenuBarChoices;
class Preferences;

// A name and colour by which the sessions of an agent's accounts are told apart.
struct AccountBadge {
    QString name;
    QColor color;
    bool operator==(const AccountBadge&) const = default;
};

// One line naming an account: its dot, display name and a detail, with a tooltip.
struct AccountLineInfo {
    QColor color;
    QString name;
    QString detail;
    QString tooltip;
    bool operator==(const AccountLineInfo&) const = default;
};

// The pin that puts a target's limit into the menu-bar item.
struct MenuBarPin {
    bool on = false;
    bool twoLimits = false;
    std::function<void()> pick;
    // The pin's tooltip for its two flags.
    static QString tooltip(bool twoLimits, bool on);
};

// What a pin button shows; its card decides what a click does.
struct PinState {
    bool on = false;
    bool twoLimits = false;
    bool operator==(const PinState&) const = default;
};

struct WindowRowInfo {
    enum class Level { normal, warning, danger };  // the percentage's colour: text, warning, danger
    enum class Projection { none, safe, runsOut };

    std::string id;
    std::string icon;  // symbol name
    QString label;
    bool local = false;  // read from the agent's own files
    double usedPercent = 0;
    QString percent;  // "75%"
    Level level = Level::normal;
    // "▲12%" ahead of an even pace, "▼3%" behind; empty below one point either way.
    QString paceNote;
    bool ahead = false;
    std::optional<double> marker;  // where an even pace would be, in percent
    // "Resets in 2h 14m · 3:45 PM", "120 of 300 requests" or empty.
    QString bottom;
    Projection projection = Projection::none;
    bool operator==(const WindowRowInfo&) const = default;
};

// What stands in place of the rows when a target has none, or what went wrong.
struct LimitNoteInfo {
    enum class Kind { none, error, reading, off };
    Kind kind = Kind::none;
    QString text;
    bool retry = false;         // a "Try again" button
    bool retryEnabled = false;  // not while a read runs
    bool operator==(const LimitNoteInfo&) const = default;
};

struct LimitCardInfo {
    std::string targetID;
    std::optional<ludrel::AgentID> agent;  // none only in one not yet filled
    QString name;
    std::optional<AccountLineInfo> account;
    std::optional<QString> plan;
    bool fetching = false;
    // Only without windows: the consent offer (an agent whose limits wait for the user's leave), else the note.
    bool consent = false;
    QString consentHint;
    LimitNoteInfo note;
    std::vector<WindowRowInfo> rows;
    std::optional<QString> error;  // under the rows
    std::optional<QString> stale;  // "Updated 5m ago"
    QString staleTip;
    std::optional<PinState> pin;  // the menu-bar pin, where the card offers one
    bool operator==(const LimitCardInfo&) const = default;
};

// The limits of every account of one agent, as the tray panel's agent card shows them. With one limit
// target or none it is that target's ordinary compact card; with more, one block per account (its
// line, plan, pin, rows or note) under a header naming the agent and the number of accounts.
struct AccountsLimitCardInfo {
    std::optional<ludrel::AgentID> agent;  // none only in one not yet filled
    QString name;
    bool multi = false;
    // One per target, in the service's order, each with its pin (none: no pin); exactly one unless multi.
    std::vector<LimitCardInfo> cards;
    bool fetching = false;  // a read of any target runs
    // Multi only: the consent offer once at the top (the agent's limits wait for the user's leave).
    bool consent = false;
    QString consentHint;
    bool operator==(const AccountsLimitCardInfo&) const = default;
};

namespace LimitCards {

// The symbol of a window kind: clock, calendar, calendar.badge.clock, sun.max, creditcard, else the gauge.
std::string windowIcon(const std::string& kind);
WindowRowInfo::Level level(double usedPercent);
// One window's row at `now`.
WindowRowInfo row(const ludrel::LimitWindow& window, double now);
// The note of a target: its error (with "Try again" while remote reads are on), a read under way, or
// remote reads off; nothing otherwise.
LimitNoteInfo note(ludrel::AgentID agent, const std::optional<std::string>& error, bool fetching, bool remoteEnabled);
// "Updated …" under windows of a kept reading; none unless the snapshot is stale and has its time.
std::optional<QString> staleLine(const ludrel::LimitsSnapshot* snap, double now);
// The consent offer's explanation, for one login of the agent or several.
QString consentHint(ludrel::AgentID agent, size_t trackedAccounts);

// The targets that get a card on the Overview, in order: those with windows, then those without
// windows that explain something (the consent offer, once; an error; a first read of a supported
// agent).
struct Selection {
    std::vector<LimitTarget> targets;  // the installed agents' targets, in order
    std::function<bool(const std::string&)> hasWindows;
    std::function<const ludrel::LimitsSnapshot*(const std::string&)> snapshot;
    std::set<std::string> fetching;
    // The agents whose limits still wait for the user's leave to read their login (consentNeeded).
    std::set<ludrel::AgentID> consentNeeded;
};
std::vector<LimitTarget> overviewTargets(const Selection& selection);

// Whether the user still has to let the application read the agent's login for its remote limits
// (only agents whose limits need that leave; never while remote limits are off for it).
bool consentNeeded(const Preferences& prefs, ludrel::AgentID agent);

// The account line's display name and detail (the account as discovered; its remembered login applies).
AccountLineInfo accountLine(const AccountsService& accounts, const ludrel::AgentAccount& account);
// Badges by account id, only for an agent with two or more tracked accounts; the first of a shared id stays.
std::map<std::string, AccountBadge> badges(const AccountsService& accounts, ludrel::AgentID agent);

// The pin of one target in an agent's card of the menu-bar panel: in the two-limits mode it adds the
// target to the pair of shown limits or takes it out (`MenuBarPair::toggled`); otherwise it chooses the
// account the menu bar follows (a pin that is on stays on). `pick` writes the setting.
MenuBarPin pin(Preferences& prefs, const MenuBarChoices& choices, const LimitTarget& target);

// The whole card of one target; `compact` keeps three rows, else five.
LimitCardInfo card(const LimitsService& limits, const AccountsService& accounts, const Preferences& prefs,
                   const LimitTarget& target, bool compact, double now, const QString& agentName);

// The agent's card for the tray panel. Every account gets a pin; a lone target gets one only in the
// two-limits mode and only for the agents whose limits the menu bar can pair.
AccountsLimitCardInfo accountsCard(const LimitsService& limits, const AccountsService& accounts, Preferences& prefs,
                                   const MenuBarChoices& choices, ludrel::AgentID agent, double now,
                                   const QString& agentName);

}  // namespace LimitCards

}  // namespace corvane

#pragma once
// The texts, rows and menus of the session screen's summary card as plain functions of the session,
// its digest, its stored AI summary and the few facts the card looks up (live state, engines found,
// settings): the lead and where it comes from, the digest rows and the figures line, and the AI
// controls (button, progress, tooltip, consent, engine menu, the key of the automatic summary).
//
// Counts in composed lines are plain digits unless a grouped count is called for; "tokens", "calls",
// "tool calls" and "errors" keep their plural whatever the count.

#include <QLocale>
#include <QString>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Corvane/Store/CoreModel.h"
#include "Corvane/Store/SessionDetailState.h"
#include "Ludrel/Summary/AgentSummarizer.h"
#include "Ludrel/Summary/SessionDigest.h"
#include "Ludrel/Summary/SummariesFile.h"
#include "Ludrel/Usage/Pricing.h"

namespace corvane::SummaryCardText {

// ---- the lead ----

struct Lead {
    QString text;    // the brief's goal when there is a brief
    QString source;  // "AI summary · Claude Code · 5 min ago", "From Claude Code's compaction summary · …"
    std::optional<ludrel::AIBrief> brief;
    bool operator==(const Lead&) const = default;
};
// A stored AI summary wins; else the agent's own note in the digest; else none (first prompt and last
// reply stay in the rows). `agentName`: the reader's display name; none without a reader.
std::optional<Lead> lead(const ludrel::SessionSummary& session, const ludrel::SessionDigest& digest,
                         const ludrel::SummaryEntry* stored, bool stale, const std::optional<std::string>& agentName, double now);

// ---- the digest rows ----

struct Status {
    QString text;
    bool warning = false;  // else muted
    bool operator==(const Status&) const = default;
};
// None while the session is live (not idle); "Stopped while a tool was running" wins over "Your last
// prompt got no reply".
std::optional<Status> status(const ludrel::SessionSummary& session, const ludrel::SessionDigest& digest, ludrel::LiveState live);

QString filesLine(const ludrel::SessionDigest::Files& files, const QLocale& locale = QLocale());
QString testsLine(const ludrel::SessionDigest::Tests& tests);
QString gitLine(const ludrel::GitDigest& git, const QLocale& locale = QLocale());

struct Row {
    enum class Kind { asked, latest, status, files, git, tests };
    Kind kind = Kind::asked;
    QString label;
    std::optional<QString> trailing;
    std::optional<DetailTab> target;  // none: the git row, which folds its commits
    QString tip;
    bool operator==(const Row&) const = default;
};
// The rows shown, in order. `briefLead`: the lead carries an AI brief (then Asked is left out).
std::vector<Row> rows(const ludrel::SessionSummary& session, const ludrel::SessionDigest& digest, ludrel::LiveState live,
                      bool briefLead, bool commitsOpen, double now);

// The commit list under the git row: the first 12 commits, and "and N earlier" past them.
inline constexpr size_t shownCommits = 12;
std::optional<QString> earlierCommits(const ludrel::GitDigest& git);
QString commitLines(const ludrel::GitCommit& commit);  // "+12 −3", plain digits

struct Figure {
    QString symbol;
    QString text;
    bool operator==(const Figure&) const = default;
};
// Tokens, cost, active time, span, models, tool calls, most used tools; each only when it has a value.
std::vector<Figure> figures(const ludrel::SessionSummary& session, const std::optional<ludrel::SessionCost>& cost,
                            const QLocale& locale = QLocale());

// ---- AI controls ----

using Engine = ludrel::SummaryEngine;

struct Consent {
    QString title, message;
    bool operator==(const Consent&) const = default;
};
// The one-time question before a session goes to `who`; `plan`: what a run counts against.
Consent consent(const QString& who, const QString& plan);
// Who runs the engine and what it counts against, for the consent question.
std::pair<QString, QString> whoAndPlan(Engine engine, const QString& agentName, ludrel::AgentID agent);

QString tip(Engine engine, const QString& agentName, ludrel::AgentID agent);
// With no engine to run: what would give the session one (Claude Code's command-line tool, the
// agent's own, the on-device model), `onDevice` being why that model cannot run.
QString noEngine(const QString& agentName, ludrel::AgentID agent, const std::optional<std::string>& onDevice);

struct Button {
    QString title, symbol;
    bool operator==(const Button&) const = default;
};
Button button(bool stored, bool stale);
// "Summarizing… 2 of 5" (never past the total), or "Summarizing…" without progress.
QString progress(const std::optional<std::pair<int, int>>& counts);

struct MenuInputs {
    std::optional<std::string> onDeviceStatus;  // none: the on-device model is ready
    bool claudeFound = false;
    bool agentUsable = false;
    QString agentName;
    std::optional<ludrel::AgentID> agent;  // the session's agent; none: no agent's own engine is offered
    bool preferenceSet = false;
    std::optional<Engine> current;  // the engine the button uses now
    bool fitsOnDevice = true;
    bool autoSummarize = true;
    bool stored = false;            // a summary is stored for the session
};
struct MenuEntry {
    enum class Kind { action, header, separator };
    enum class Action { none, automatic, onDevice, agent, claude, keepUpToDate, remove };
    Kind kind = Kind::action;
    Action action = Action::none;
    QString title;
    std::optional<QString> symbol;
    bool checked = false;
    bool enabled = true;
    bool operator==(const MenuEntry&) const = default;
};
std::vector<MenuEntry> engineMenu(const MenuInputs& in);
// The preference an engine item writes ("onDevice", "claude", "agent").
std::string preferenceOf(MenuEntry::Action action);

// Keys the automatic summary: "<state key>|<live word>|<model ready>|<setting>".
std::string autoKey(const ludrel::SessionDigest* digest, ludrel::LiveState live, bool onDeviceReady, bool autoSummarize);

}  // namespace corvane::SummaryCardText

/*
 * Composes the finished strings, rows and menu entries of a summary card from values passed in,
 * the current time included. The body comes from lead, rows and figures, where rows asks status
 * whether a status row is due; the line functions word the details of single rows. The controls
 * come from the functions after them: tip takes its plan wording from whoAndPlan, and engineMenu
 * yields actions that preferenceOf turns into stored words. Input that is absent mostly drops its
 * part of the text instead of showing a placeholder.
 */
#include "Corvane/Store/SummaryCardText.h"

#include <algorithm>

#include "Corvane/Store/SessionInsights.h"
#include "CorvaneTheme/Fmt.h"

namespace corvane::SummaryCardText {

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");
// Carries its own leading space, so added and removed counts join directly, as in "+12 −3".
const QString kMinus = QStringLiteral(" \u2212");


// An entry that names no engine counts as Claude Code. For an agent's engine the recorded model is
// the first choice, then the agent's display name, and the raw agent id when neither is known.
QString engineName(const ludrel::SummaryEntry& entry, const std::optional<std::string>& agentName, ludrel::AgentID agent) {
    if (!entry.engine || *entry.engine == Engine::claude) return QStringLiteral("Claude Code");
    if (*entry.engine == Engine::onDevice) return QStringLiteral("on this computer");
    if (entry.model) return QString::fromStdString(*entry.model);
    return QString::fromStdString(agentName ? *agentName : std::string(ludrel::rawValue(agent)));
}

// The most used entries of a count map, highest first, equal counts in the map's order.
std::vector<std::pair<QString, int64_t>> mostUsed(const ludrel::FlatMap<ludrel::Interned, int64_t>& counts, size_t n) {
    std::vector<std::pair<QString, int64_t>> all;
    // The length is passed along with the pointer because a string view need not end in a zero.
    for (const auto& [name, count] : counts) all.emplace_back(QString::fromUtf8(name.view().data(), qsizetype(name.view().size())), count);
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (all.size() > n) all.resize(n);
    return all;
}

}  // namespace

std::optional<Lead> lead(const ludrel::SessionSummary& session, const ludrel::SessionDigest& digest,
                         const ludrel::SummaryEntry* stored, bool stale, const std::optional<std::string>& agentName, double now) {
    if (stored) {
        Lead out;
        out.source = QStringLiteral("AI summary") + kDot + engineName(*stored, agentName, session.agent()) + kDot +
                     Fmt::relative(stored->at, now);
        if (stale) out.source += QStringLiteral(" \u00B7 the session went on since");
        // With a brief, its goal stands in for the full text and the whole brief travels along in
        // the result. Without one, `brief` stays empty and the stored text is shown.
        out.text = QString::fromStdString(stored->brief ? stored->brief->goal : stored->text);
        out.brief = stored->brief;
        return out;
    }
    // Reached only without a stored summary. The age and the count of later prompts are added only
    // when the note has them, so the source may be just the note's origin.
    if (const auto& note = digest.note) {
        const QString agent = agentName ? QString::fromStdString(*agentName) : QStringLiteral("The agent");
        Lead out;
        out.source = note->kind == ludrel::SessionDigest::NoteKind::compaction
                         ? QStringLiteral("From ") + agent + QStringLiteral("'s compaction summary")
                         : agent + QStringLiteral("'s recap");
        if (note->timestamp) out.source += kDot + Fmt::relative(note->timestamp, now);
        if (note->promptsAfter > 0) out.source += kDot + Fmt::plural(note->promptsAfter, "prompt") + QStringLiteral(" since");
        out.text = QString::fromStdString(note->text);
        return out;
    }
    return std::nullopt;
}

std::optional<Status> status(const ludrel::SessionSummary& session, const ludrel::SessionDigest& digest, ludrel::LiveState live) {
    // While a session is live, a running tool or a prompt still waiting for its reply is normal;
    // only in an idle one do they mean that something was left unfinished.
    if (live != ludrel::LiveState::idle) return std::nullopt;
    if (session.pendingToolCall) return Status{QStringLiteral("Stopped while a tool was running"), true};
    if (digest.unanswered) return Status{QStringLiteral("Your last prompt got no reply"), false};
    return std::nullopt;
}

// The changed count always leads the line, even at zero, while new and deleted files appear only
// above zero. Line counts are shown as a pair as soon as either is above zero: 5 added and none
// removed gives "+5 −0".
QString filesLine(const ludrel::SessionDigest::Files& f, const QLocale& locale) {
    QStringList parts{Fmt::plural(f.changed, "file")};
    if (f.created > 0) parts << QString::number(f.created) + QStringLiteral(" new");
    if (f.deleted > 0) parts << QString::number(f.deleted) + QStringLiteral(" deleted");
    if (f.added > 0 || f.removed > 0) parts << QStringLiteral("+") + Fmt::count(f.added, locale) + kMinus + Fmt::count(f.removed, locale);
    return parts.join(kDot);
}

QString testsLine(const ludrel::SessionDigest::Tests& t) {
    QString out = Fmt::plural(t.runs, "run");
    // `lastPassed` has three states: the outer test asks whether a result is known at all, the
    // dereference whether it was a pass. An unknown result leaves just the number of runs.
    if (t.lastPassed) out += *t.lastPassed ? QStringLiteral(" \u00B7 last passed") : QStringLiteral(" \u00B7 last failed");
    return out;
}

// The pushed state is always the last part. Without commits it is the whole line, since the commit
// count and the line totals are added only together.
QString gitLine(const ludrel::GitDigest& git, const QLocale& locale) {
    QStringList parts;
    if (!git.commits.empty()) {
        parts << Fmt::plural(int64_t(git.commits.size()), "commit");
        parts << QStringLiteral("+") + Fmt::count(git.added(), locale) + kMinus + Fmt::count(git.removed(), locale);
    }
    parts << (git.pushed ? QStringLiteral("pushed") : QStringLiteral("not pushed"));
    return parts.join(kDot);
}

std::vector<Row> rows(const ludrel::SessionSummary& session, const ludrel::SessionDigest& d, ludrel::LiveState live,
                      bool briefLead, bool commitsOpen, double now) {
    using K = Row::Kind;
    const QString openConversation = QStringLiteral("Open Conversation");
    std::vector<Row> out;
    if (!briefLead && d.ask) {
        std::optional<QString> trailing;
        // The count appears from two prompts on; a single prompt is already what the row shows.
        if (d.prompts >= 2) trailing = QString::number(d.prompts) + QStringLiteral(" prompts");
        out.push_back({K::asked, QStringLiteral("Asked"), trailing, DetailTab::prompts, QStringLiteral("Open Prompts")});
    }
    if (d.lastReply) {
        std::optional<QString> trailing;
        if (d.lastReplyAt) trailing = Fmt::relative(d.lastReplyAt, now);
        out.push_back({K::latest, live != ludrel::LiveState::idle ? QStringLiteral("Latest") : QStringLiteral("Ended"), trailing,
                       DetailTab::conversation, openConversation});
    }
    // The row holds no status text. status is asked only whether there is one, so whoever draws
    // the row has to call it again with the same session, digest and live state.
    if (status(session, d, live)) out.push_back({K::status, QStringLiteral("Status"), std::nullopt, DetailTab::conversation, openConversation});
    if (d.files) out.push_back({K::files, QStringLiteral("Files"), std::nullopt, DetailTab::artifacts, QStringLiteral("Open Artifacts")});
    // Having no target marks this row as the one that folds in place, so its tip depends on
    // `commitsOpen`.
    if (d.git)
        out.push_back({K::git, QStringLiteral("Git"), std::nullopt, std::nullopt,
                       commitsOpen ? QStringLiteral("Hide the commits") : QStringLiteral("Show the commits")});
    if (d.tests) {
        std::optional<QString> trailing;
        if (d.tests->lastAt) trailing = Fmt::relative(d.tests->lastAt, now);
        out.push_back({K::tests, QStringLiteral("Tests"), trailing, DetailTab::conversation, openConversation});
    }
    return out;
}

std::optional<QString> earlierCommits(const ludrel::GitDigest& git) {
    // The early return also keeps the unsigned subtraction below from wrapping. Twelve commits
    // give none; fifteen give "and 3 earlier".
    if (git.commits.size() <= shownCommits) return std::nullopt;
    return QStringLiteral("and ") + QString::number(git.commits.size() - shownCommits) + QStringLiteral(" earlier");
}

QString commitLines(const ludrel::GitCommit& c) { return QStringLiteral("+") + QString::number(c.added) + kMinus + QString::number(c.removed); }

// The order of the pushes is the order on the card. An empty session gives an empty list.
std::vector<Figure> figures(const ludrel::SessionSummary& s, const std::optional<ludrel::SessionCost>& cost, const QLocale& locale) {
    std::vector<Figure> out;
    const int64_t total = SessionInsights::tokenTotal(s.tokens);
    if (total > 0) out.push_back({QStringLiteral("number"), Fmt::tokens(total) + QStringLiteral(" tokens")});
    // An unknown cost and a cost of zero both leave the figure out. The suffix marks an amount
    // that was estimated.
    if (cost && cost->usd > 0)
        out.push_back({QStringLiteral("dollarsign.circle"), Fmt::money(cost->usd) + (cost->estimated ? QStringLiteral(" API-equiv.") : QString())});
    // The session counts milliseconds and the formatter is handed seconds; dividing as double
    // keeps the fraction, so 1500 becomes 1.5.
    if (s.activeMs > 0) out.push_back({QStringLiteral("waveform.path.ecg"), Fmt::duration(double(s.activeMs) / 1000) + QStringLiteral(" active")});
    if (s.spanMs() >= 1) out.push_back({QStringLiteral("hourglass"), Fmt::duration(double(s.spanMs()) / 1000) + QStringLiteral(" span")});
    if (!s.models.empty()) {
        QStringList names;
        // At most two models are named, the most used first. The call count is part of this
        // figure, so a session without recorded models shows no calls either.
        for (const auto& [name, count] : mostUsed(s.models, 2)) names << Fmt::model(name);
        QString text = names.join(QStringLiteral(", "));
        if (s.requests >= 1) text += kDot + Fmt::count(s.requests, locale) + QStringLiteral(" calls");
        out.push_back({QStringLiteral("cpu"), text});
    }
    if (s.toolCallCount >= 1) {
        QString text = Fmt::count(s.toolCallCount, locale) + QStringLiteral(" tool calls");
        // Errors are a suffix of the tool call figure and do not appear without it.
        if (s.toolErrorCount >= 1) text += kDot + QString::number(s.toolErrorCount) + QStringLiteral(" errors");
        out.push_back({QStringLiteral("wrench.and.screwdriver"), text});
    }
    if (!s.toolCounts.empty()) {
        QStringList tools;
        // The three most used tools, each followed by its own count. Equal counts keep the map's
        // order, so the line does not change between calls on the same data.
        for (const auto& [name, count] : mostUsed(s.toolCounts, 3)) tools << name + QLatin1Char(' ') + Fmt::count(count, locale);
        out.push_back({QStringLiteral("chart.bar.xaxis"), tools.join(kDot)});
    }
    return out;
}

// `who` is both shown and compared: the name "Claude Code", spelled exactly as whoAndPlan returns
// it, ends the message early, and every other name gets the extra words about the request saved in
// its history. Changing the spelling in one place would change the message.
Consent consent(const QString& who, const QString& plan) {
    QString message = QStringLiteral("Tovarin asks ") + who + QStringLiteral(" to summarize this session, using your own ") + who +
                      QStringLiteral(" login. It counts toward your ") + plan + QStringLiteral(", like a short message would.\n\n") + who +
                      QStringLiteral(" reads a condensed copy: your prompts and the agent's replies, plus the files, commits and tests "
                                     "listed here. Tool output and file contents aren't sent. The summary is kept on this computer");
    message += who == QStringLiteral("Claude Code") ? QStringLiteral(".")
                                                    : QStringLiteral(", and the request ") + who + QStringLiteral(" saves in its history isn't shown in Tovarin.");
    return {QStringLiteral("Summarize with ") + who + QStringLiteral("?"), message};
}

std::pair<QString, QString> whoAndPlan(Engine engine, const QString& agentName, ludrel::AgentID agent) {
    if (engine == Engine::claude) return {QStringLiteral("Claude Code"), QStringLiteral("Claude plan's usage limits")};
    // Every engine other than Claude takes this path. An agent without a summarizer of its own
    // falls back to the bare word "plan", which still reads well after "toward your".
    const auto tool = ludrel::AgentSummarizer::of(agent);
    return {agentName, tool ? QString::fromStdString(tool->plan) : QStringLiteral("plan")};
}

QString tip(Engine engine, const QString& agentName, ludrel::AgentID agent) {
    switch (engine) {
    case Engine::onDevice: return QStringLiteral("Summarize on this computer: free, and nothing leaves it");
    case Engine::claude: return QStringLiteral("Summarize with Claude Code: it counts toward your Claude plan's usage limits");
    // The agent's tip is composed from its name and plan, so it leaves the switch for the shared
    // return below, which also gives the function a result on every path.
    case Engine::agent: break;
    }
    return QStringLiteral("Summarize with ") + agentName + QStringLiteral(": it counts toward your ") + whoAndPlan(engine, agentName, agent).second;
}

QString noEngine(const QString& agentName, ludrel::AgentID agent, const std::optional<std::string>& onDevice) {
    QString out = QStringLiteral("AI summaries need Claude Code's command-line tool (claude)");
    const auto tool = ludrel::AgentSummarizer::of(agent);
    // An agent whose own tool is `claude` is passed over, since the sentence has already named
    // that program.
    if (tool && tool->binary != "claude")
        out += QStringLiteral(" or ") + agentName + QStringLiteral("'s (") + QString::fromStdString(tool->binary) + ')';
    out += QStringLiteral(" on the PATH, or the on-device model");
    // The reason why the model cannot run goes in brackets; a missing or empty one leaves no empty
    // pair behind.
    if (onDevice && !onDevice->empty()) out += QStringLiteral(" (") + QString::fromStdString(*onDevice) + ')';
    return out;
}

// `stale` matters only for a stored summary; without one the answer is the first-time button
// whatever its value.
Button button(bool stored, bool stale) {
    if (!stored) return {QStringLiteral("Summarize with AI"), QStringLiteral("sparkles")};
    if (stale) return {QStringLiteral("Update AI summary"), QStringLiteral("arrow.clockwise")};
    return {QStringLiteral("Regenerate"), QStringLiteral("arrow.clockwise")};
}

QString progress(const std::optional<std::pair<int, int>>& counts) {
    if (!counts) return QStringLiteral("Summarizing\u2026");
    const int64_t total = counts->second;
    // The first number counts finished parts, so the part being worked on is one more: (1, 5)
    // shows "2 of 5". At the end (5, 5) would show 6, which the minimum holds at 5. Widening
    // before the addition keeps it from overflowing an int.
    const int64_t shown = std::min<int64_t>(int64_t(counts->first) + 1, total);
    return QStringLiteral("Summarizing\u2026 ") + QString::number(shown) + QStringLiteral(" of ") + QString::number(total);
}

// Builds the menu from top to bottom: Automatic, the separate engines, then what applies to the
// on-device model and to a stored summary. An engine that cannot run stays listed but disabled,
// with a title that says what is missing.
std::vector<MenuEntry> engineMenu(const MenuInputs& in) {
    using K = MenuEntry::Kind;
    using A = MenuEntry::Action;
    // The status text is the reason the model cannot run, so its absence means ready.
    const bool ready = !in.onDeviceStatus;
    const auto tool = in.agent ? ludrel::AgentSummarizer::of(*in.agent) : std::nullopt;
    // `current` may be set without a chosen preference, as the engine Automatic settled on.
    // Testing both keeps the check mark on Automatic alone in that case.
    const auto checked = [&](Engine e) { return in.preferenceSet && in.current == e; };
    const MenuEntry separator{K::separator, A::none, {}, std::nullopt, false, true};
    const auto header = [](const QString& title) { return MenuEntry{K::header, A::none, title, std::nullopt, false, true}; };

    std::vector<MenuEntry> out;
    // Checked exactly when no preference is set, and enabled as soon as one of the three engines
    // can run.
    out.push_back({K::action, A::automatic, QStringLiteral("Automatic"), QStringLiteral("wand.and.stars"), !in.preferenceSet,
                   ready || in.claudeFound || in.agentUsable});
    // Names the engine for long sessions: the agent's own comes before Claude Code, and this
    // computer is left when neither can run.
    const QString longOnes = in.agentUsable ? in.agentName : in.claudeFound ? QStringLiteral("Claude Code") : QStringLiteral("this computer");
    out.push_back(header(QStringLiteral("This computer for short sessions, ") + longOnes + QStringLiteral(" for long ones")));
    out.push_back(separator);
    out.push_back({K::action, A::onDevice,
                   ready ? QStringLiteral("On this computer") : QStringLiteral("On this computer: needs an on-device model"),
                   QStringLiteral("laptopcomputer"), checked(Engine::onDevice), ready});
    // An absent agent, or one without a summarizer, gets no item at all; an agent whose program is
    // merely not installed gets a disabled one that names the program.
    if (tool) {
        const QString title = in.agentUsable ? QStringLiteral("With ") + in.agentName + QStringLiteral(" (uses your ") + in.agentName + QStringLiteral(" plan)")
                                             : QStringLiteral("With ") + in.agentName + QStringLiteral(": `") + QString::fromStdString(tool->binary) +
                                                   QStringLiteral("` not installed");
        out.push_back({K::action, A::agent, title, QStringLiteral("person.crop.circle.badge.checkmark"), checked(Engine::agent), in.agentUsable});
    }
    out.push_back({K::action, A::claude,
                   in.claudeFound ? QStringLiteral("With Claude Code (uses your Claude plan)") : QStringLiteral("With Claude Code: not installed"),
                   QStringLiteral("sparkles"), checked(Engine::claude), in.claudeFound});
    out.push_back(header(QStringLiteral("Claude Code can summarize any agent's session")));
    // Not being ready means the status holds a value, so it can be read here and shown as the
    // reason. The automatic update is offered only in the other branch, since it runs on this
    // model.
    if (!ready) {
        out.push_back(separator);
        out.push_back(header(QString::fromStdString(*in.onDeviceStatus)));
    } else {
        if (!in.fitsOnDevice) {
            out.push_back(separator);
            out.push_back(header(QStringLiteral("A session this long sums up roughly on this computer")));
        }
        out.push_back(separator);
        // The check mark shows the automatic setting, independent of which engine is preferred, so
        // it can be on beside a checked engine.
        out.push_back({K::action, A::keepUpToDate, QStringLiteral("Keep Up to Date on This Computer"), QStringLiteral("arrow.triangle.2.circlepath"),
                       in.autoSummarize, true});
        out.push_back(header(QStringLiteral("Free and private. The others update when you ask.")));
    }
    if (in.stored) {
        out.push_back(separator);
        out.push_back({K::action, A::remove, QStringLiteral("Remove AI Summary"), QStringLiteral("trash"), false, true});
    }
    return out;
}

// Actions that choose no particular engine, Automatic among them, give an empty string, so the
// result alone does not tell them apart.
std::string preferenceOf(MenuEntry::Action action) {
    switch (action) {
    case MenuEntry::Action::onDevice: return "onDevice";
    case MenuEntry::Action::claude: return "claude";
    case MenuEntry::Action::agent: return "agent";
    default: return {};
    }
}

// A null digest leaves the first field empty but keeps its bar, so the other fields stay in place.
// A change in the live state, the model's readiness or the setting changes the key even when the
// digest stays the same.
std::string autoKey(const ludrel::SessionDigest* digest, ludrel::LiveState live, bool onDeviceReady, bool autoSummarize) {
    return (digest ? digest->stateKey : std::string()) + "|" + std::string(ludrel::rawValue(live)) + "|" + (onDeviceReady ? "true" : "false") +
           "|" + (autoSummarize ? "true" : "false");
}

}  // namespace corvane::SummaryCardText

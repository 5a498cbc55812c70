// What one paint of the summary card shows (its Plan), made from the screen's model and the services;
// SessionSummaryCard.cpp makes the card's widgets from it.
#include "Corvane/Views/Session/SessionSummaryCard.h"

#include "Corvane/Store/AISummaries.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionDigestHooks.h"
#include "Corvane/Store/SessionDocument.h"
#include "Ludrel/Summary/MarkdownPreview.h"
#include "Ludrel/Usage/Pricing.h"

namespace corvane {

using namespace SummaryCardText;

namespace {

// One digest row's texts. The Git row also fills the plan's opened commits.
SessionSummaryCard::ShownRow shownRow(const Row& row, const ludrel::SessionSummary& s, const ludrel::SessionDigest& digest,
                                     ludrel::LiveState live, bool commitsOpen, SessionSummaryCard::Plan& plan) {
    // The kind picks which texts are filled; fields a kind has no use for keep these empty values.
    SessionSummaryCard::ShownRow shown{row, {}, {}, {}, {}, false};
    switch (row.kind) {
    case Row::Kind::asked:
        // The optional parts of the digest are read unchecked here and in the cases below, so
        // rows() must list a kind only when the digest holds what that kind shows.
        shown.text = QString::fromStdString(*digest.ask);
        if (digest.lastAsk) shown.second = QStringLiteral("Latest: ") + QString::fromStdString(*digest.lastAsk);
        break;
    case Row::Kind::latest: shown.text = QString::fromStdString(ludrel::MarkdownPreview::plain(*digest.lastReply)); break;
    case Row::Kind::status: {
        // This is also read unchecked: a status row may be listed only when status() has a value
        // for the same session, digest and live state.
        const auto st = status(s, digest, live);
        shown.text = st->text;
        // The same field carries the warning flag on a status row and the last run's result on a
        // tests row, so its reader must look at the row's kind first.
        shown.passed = st->warning;
        break;
    }
    case Row::Kind::files:
        shown.text = filesLine(*digest.files);
        if (!digest.files->top.empty()) {
            QStringList top;
            for (const auto& name : digest.files->top) top << QString::fromStdString(name);
            shown.second = top.join(QStringLiteral(", "));
        }
        break;
    case Row::Kind::git: {
        const ludrel::GitDigest& git = *digest.git;
        shown.text = gitLine(git);
        // The closed row previews the first commit by hash and subject. Once open, that commit is
        // in the plan's list, and the preview would repeat it.
        if (!git.commits.empty() && !commitsOpen) {
            shown.mark = QString::fromStdString(git.commits.front().shortHash);
            shown.second = QString::fromStdString(git.commits.front().subject);
        }
        // One commit is already fully previewed, so a closed row needs two to be worth opening: 1
        // gives no chevron, 3 gives one. An open row keeps its chevron at any count, so it can
        // still be closed.
        shown.chevron = git.commits.size() >= 2 || commitsOpen;
        if (commitsOpen) {
            // The smaller of the two counts keeps the end of the range inside the vector when
            // there are fewer commits than the limit.
            plan.commits.assign(git.commits.begin(), git.commits.begin() + std::ptrdiff_t(std::min(git.commits.size(), shownCommits)));
            plan.earlier = earlierCommits(git);
        }
        break;
    }
    case Row::Kind::tests:
        shown.text = testsLine(*digest.tests);
        shown.passed = digest.tests->lastPassed;
        break;
    }
    return shown;
}

}  // namespace

SessionSummaryCard::Plan SessionSummaryCard::makePlan() const {
    Plan plan;
    const auto& snap = model_.snapshot();
    if (!snap.session) return plan;
    const ludrel::SessionSummary& s = *snap.session;
    plan.shown = true;
    plan.collapsed = services_.prefs.summaryCollapsed();
    plan.commitsOpen = commitsOpen_;
    const ludrel::SessionDigest* digest = digestOf(model_.document());
    plan.hasDigest = digest != nullptr;
    AISummaries* ai = services_.summaries;
    // A session without a digest still shows the card, but with just the flags set so far; lead,
    // rows, figures and AI part keep their defaults.
    if (!digest) return plan;

    // This points into the service's own map, so the entries must not change before its last use
    // at the button below.
    const ludrel::SummaryEntry* stored = nullptr;
    if (ai)
        if (auto it = ai->entries().find(s.id()); it != ai->entries().end()) stored = &it->second;
    // A stored entry implies that the service exists, so this test also guards the call through
    // ai.
    const bool stale = stored && ai->isStale(s, digest);
    plan.lead = lead(s, *digest, stored, stale, snap.agentName, snap.now);
    if (ai)
        if (auto it = ai->errors().find(s.id()); it != ai->errors().end()) plan.error = QString::fromStdString(it->second);

    // The lead has to be settled before the rows, since rows() takes into account whether the
    // brief already leads the card.
    const bool briefLead = plan.lead && plan.lead->brief;
    for (const Row& row : rows(s, *digest, snap.live, briefLead, commitsOpen_, snap.now)) {
        // The call also writes the opened commits into the plan, next to the row it returns.
        plan.rows.push_back(shownRow(row, s, *digest, snap.live, commitsOpen_, plan));
    }
    std::optional<ludrel::SessionCost> cost;
    // Without a price table the cost stays empty, and figures() is still called with it.
    if (services_.pricing) cost = ludrel::sessionCost(s, *services_.pricing);
    plan.figures = figures(s, cost);

    if (ai) {
        // A run in progress goes first: the plan then carries progress and no button. The counts
        // stay empty until the run has an entry in the progress map.
        if (ai->running().contains(s.id())) {
            std::optional<std::pair<int, int>> counts;
            if (auto it = ai->progress().find(s.id()); it != ai->progress().end()) counts = it->second;
            plan.ai.progress = progress(counts);
        } else if (model_.document().transcript()) {
            // Without a run but with a transcript, the plan gets either a button with its tip or
            // the reason why no engine can serve.
            plan.ai.engine = ai->engine(services_.prefs.aiSummaryEngine(), digest->fitsOnDevice, s.agent());
            const QString agentName = QString::fromStdString(snap.agentName ? *snap.agentName : std::string(ludrel::rawValue(s.agent())));
            if (plan.ai.engine) {
                plan.ai.button = button(stored != nullptr, stale);
                plan.ai.tip = tip(*plan.ai.engine, agentName, s.agent());
            } else {
                plan.ai.unavailable = noEngine(agentName, s.agent(), ai->onDeviceStatus());
            }
        }
    }
    return plan;
}

}  // namespace corvane

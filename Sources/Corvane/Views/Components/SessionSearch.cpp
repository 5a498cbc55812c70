/*
 * Turns the palette's query into a short list of sessions drawn from all the agents the model
 * reports. Without terms it merges each agent's latest sessions by time; with terms it filters,
 * scores and sorts all eligible sessions. Both paths skip the same ineligible sessions and cut the
 * list only after sorting.
 */
#include "Corvane/Views/Components/SessionSearch.h"

#include "Ludrel/Model/SessionMatch.h"
#include "Ludrel/Util/SearchText.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace corvane::SessionSearch {

using ludrel::SessionSummary;

namespace {

bool eligible(const SessionSummary& s) { return !s.isProgrammatic && !s.isEmpty(); }

double sortTime(const SessionSummary& s) {
    // Undated sessions sort behind all dated ones.
    return s.updatedAt ? *s.updatedAt : -std::numeric_limits<double>::infinity();
}

}  // namespace

// Matching is by bytes, so terms and title must already be in the same case. For the terms "fix"
// and "login", the title "fix the parser" scores 10 + 1 + 5 = 16.
std::int64_t score(const std::vector<std::string>& ts, const std::string& lowerTitle) {
    std::int64_t total = 0;
    for (const std::string& t : ts) total += lowerTitle.find(t) != std::string::npos ? 10 : 1;
    if (!ts.empty() && lowerTitle.compare(0, ts.front().size(), ts.front()) == 0) total += 5;
    return total;
}

ludrel::SessionList search(const QString& query, const PaletteModel& model) {
    std::vector<std::string> ts = ludrel::SearchText::terms(query.toStdString());
    ludrel::SessionList out;
    if (ts.empty()) {
        for (ludrel::AgentID agent : model.installedAgents()) {
            size_t taken = 0;
            // Stopping early relies on the store's newest-first order: no agent can place more
            // than 12 in the final 12. Skipped sessions don't count towards the limit.
            for (auto it = model.sessions(agent).begin(); it != model.sessions(agent).end() && taken < kRecentLimit; ++it) {
                if (!eligible(*it)) continue;
                out.push_back(it.ref());
                ++taken;
            }
        }
        auto& refs = out.refs();
        // Being stable, the sort leaves sessions with equal times in agent order, then store
        // order.
        std::stable_sort(refs.begin(), refs.end(),
                         [](const ludrel::SessionRef& a, const ludrel::SessionRef& b) { return sortTime(*a) > sortTime(*b); });
        if (refs.size() > kRecentLimit) refs.resize(kRecentLimit);
        return out;
    }
    struct Scored {
        ludrel::SessionRef session;
        std::int64_t score;
    };
    std::vector<Scored> matches;
    for (ludrel::AgentID agent : model.installedAgents()) {
        const ludrel::SessionList& sessions = model.sessions(agent);
        for (auto it = sessions.begin(); it != sessions.end(); ++it) {
            if (!eligible(*it)) continue;
            if (!ludrel::sessionMatches(*it, ts)) continue;
            matches.push_back({it.ref(), score(ts, ludrel::SearchText::lowercased(it->title))});
        }
    }
    // Score decides first and time only breaks ties, so an old title match beats a recent session
    // with a lower score.
    std::stable_sort(matches.begin(), matches.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score) return a.score > b.score;
        return sortTime(*a.session) > sortTime(*b.session);
    });
    if (matches.size() > kResultLimit) matches.resize(kResultLimit);
    for (Scored& m : matches) out.push_back(std::move(m.session));
    return out;
}

}  // namespace corvane::SessionSearch

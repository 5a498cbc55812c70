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
    return s.updatedAt ? *s.updatedAt : -std::numeric_limits<double>::infinity();
}

}  // namespace

std::int64_t score(const std::vector<std::string>& ts, const std::string& lowerTitle) {
    std::int64_t total = 0;
    for (const std::string& t : ts) total += lowerTitle.find(t) != std::string::npos ? 10 : 1;
    if (!ts.empty() && lowerTitle.compare(0, ts.front().size(), ts.front()) == 0) total += 5;
    return total;
}

std::vector<SessionSummary> search(const QString& query, const PaletteModel& model) {
    std::vector<std::string> ts = ludrel::SearchText::terms(query.toStdString());
    std::vector<SessionSummary> out;
    if (ts.empty()) {
        for (ludrel::AgentID agent : model.installedAgents()) {
            size_t taken = 0;
            for (const SessionSummary& s : model.sessions(agent)) {
                if (taken == kRecentLimit) break;
                if (!eligible(s)) continue;
                out.push_back(s);
                ++taken;
            }
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const SessionSummary& a, const SessionSummary& b) { return sortTime(a) > sortTime(b); });
        if (out.size() > kRecentLimit) out.resize(kRecentLimit);
        return out;
    }
    struct Scored {
        const SessionSummary* session;
        std::int64_t score;
    };
    std::vector<Scored> matches;
    for (ludrel::AgentID agent : model.installedAgents()) {
        for (const SessionSummary& s : model.sessions(agent)) {
            if (!eligible(s)) continue;
            if (!ludrel::sessionMatches(s, ts)) continue;
            matches.push_back({&s, score(ts, ludrel::SearchText::lowercased(s.title))});
        }
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score) return a.score > b.score;
        return sortTime(*a.session) > sortTime(*b.session);
    });
    if (matches.size() > kResultLimit) matches.resize(kResultLimit);
    for (const Scored& m : matches) out.push_back(*m.session);
    return out;
}

}  // namespace corvane::SessionSearch

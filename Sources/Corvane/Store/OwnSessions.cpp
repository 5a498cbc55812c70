/*
 * Tells sessions the application started from the user's, by the folder they ran in or by how
 * their first prompt or title begins.
 */
#include "Corvane/Store/OwnSessions.h"

#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Index/FormerIdentity.h"

namespace corvane {

std::vector<std::string> CorvaneOwn::folders() {
    return {ludrel::AppIdentity::supportDirectory(), ludrel::FormerIdentity::supportDirectory()};
}

bool CorvaneOwn::isOwn(const ludrel::SessionSummary& session, const std::vector<std::string>& supportDirectories) {
    if (session.cwd) {
        for (const auto& folder : supportDirectories) {
            // An empty folder is a prefix of every path and would claim every session with an
            // absolute one.
            if (folder.empty()) continue;
            const std::string& cwd = *session.cwd;
            // The match must end at a path boundary: "/a/app" covers "/a/app" and "/a/app/x", not
            // "/a/app2".
            if (cwd.starts_with(folder) && (cwd.size() == folder.size() || cwd[folder.size()] == '/')) return true;
        }
    }
    auto begins = [](const std::string& text) {
        return text.starts_with(marker) || text.starts_with(formerMarker);
    };
    if (session.firstPrompt && begins(*session.firstPrompt)) return true;
    return begins(session.title);
}

}  // namespace corvane

/*
 * Answers the updater's questions by comparing version parts, paths and elapsed seconds. A failure
 * record carries the key() of its release and a count that backoff() turns into a wait;
 * mayDownload() and checkIsDue() measure that wait from the time of the failure.
 */
#include "Ludrel/Update/UpdatePolicy.h"

#include <algorithm>

#include "Ludrel/Update/Versions.h"

namespace ludrel::UpdatePolicy {

bool supports(const std::optional<std::string>& minimum, const SystemVersion& os) {
    if (!minimum || minimum->empty()) return true;
    const std::vector<int64_t> parts = Versions::parts(*minimum);
    const size_t n = std::max<size_t>(parts.size(), 3);
    for (size_t i = 0; i < n; ++i) {
        // Missing parts count as 0 on either side: a minimum with parts 2, 39, 0, 1 refuses system
        // 2.39.0, while 2, 39 accepts it.
        const int64_t mine = i < 3 ? os[i] : 0, needed = i < parts.size() ? parts[i] : 0;
        if (mine != needed) return mine > needed;
    }
    return true;
}

std::optional<InstallProblem> problem(const std::optional<InstallFacts>& facts) {
    if (!facts) return InstallProblem::missing;
    const std::string& p = facts->path;
    if (p.find("/AppTranslocation/") != std::string::npos) return InstallProblem::translocated;
    if (facts->readOnlyVolume) return InstallProblem::readOnly;
    if (p.find("/.Trash/") != std::string::npos || p.find("/.Trash-") != std::string::npos ||
        p.find("/.local/share/Trash/") != std::string::npos)
        return InstallProblem::inTrash;
    if (!facts->parentWritable || !facts->writable) return InstallProblem::notWritable;
    return std::nullopt;
}

std::string key(const UpdateRelease& r) {
    std::string k = r.version + "-" + std::to_string(r.build.value_or(0)) + "-";
    k += r.sha256 ? *r.sha256 : r.signature.substr(0, 16);
    return k;
}

int64_t backoff(int64_t failures) {
    if (failures <= 0) return 0;
    static constexpr int64_t table[] = {1800, 7200, 28800, 86400};
    // Counts above 4 stay at the last entry; the test above keeps the index from falling below 0.
    return table[std::min<int64_t>(failures, 4) - 1];
}

bool mayDownload(const UpdateRelease& release, const std::optional<FailedDownload>& failed, UpdateTime now) {
    // A failure holds back only the release it names; another key may be downloaded at once.
    if (!failed || failed->release != key(release)) return true;
    const int64_t elapsed = (now - failed->last).count();
    return elapsed < 0 || elapsed >= backoff(failed->failures);
}

bool checkIsDue(UpdateTime now, const std::optional<UpdateTime>& lastCheck, const std::optional<FailedDownload>& failed) {
    if (!lastCheck) return true;
    const int64_t since = (now - *lastCheck).count();
    if (since >= 21600 || since < 0) return true;
    if (!failed) return false;
    // After a failure a check may come before the six hours are over, but not within 15 minutes of
    // the last one. With one failure 2000 s ago and a check 1000 s ago, 2000 >= 1800 makes it due.
    if (since < 900) return false;
    return (now - failed->last).count() >= backoff(failed->failures);
}

}  // namespace ludrel::UpdatePolicy

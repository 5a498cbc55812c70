/*
 * Finds the newest quota record in the command line's logs and turns it into limit windows. For
 * latest, the logs are ordered by write time and scan is run on each until no older log can hold a
 * newer record. Results are remembered under the log's path and fingerprint, so an unchanged log
 * is not read again while its entry is kept. A reading then goes to windows, which only computes
 * and touches no file.
 */
#include "Ludrel/Providers/Copilot/CopilotQuota.h"

#include <algorithm>
#include <cmath>

#include "Ludrel/Providers/Copilot/CopilotCLI.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/MemoCache.h"
#include "Ludrel/Util/RecentWrites.h"

namespace ludrel::CopilotQuota {

namespace {

constexpr double kCutoff = 3456000;  // 40 days
constexpr size_t kMaxLogs = 200;

// One cache for the whole process, made at first use. The value is itself optional, so "this log
// has no quota" is remembered too.
MemoCache<std::optional<Reading>>& memo() {
    static MemoCache<std::optional<Reading>> m(2000);
    return m;
}

}  // namespace

std::optional<Reading> scan(const std::string& path) {
    std::optional<Reading> best;
    try {
        JSONL::forEachLine(path, 0, [&](std::string_view line) {
            // A plain text search spares parsing the lines that cannot matter. It may match inside
            // other text, so the parsed record is checked again below.
            if (line.find("\"quotaSnapshots\"") == std::string_view::npos) return true;
            const auto record = JSONL::object(line);
            if (!record) return true;
            const JSONObject* data = record->dict("data");
            const JSONObject* quotas = data ? data->dict("quotaSnapshots") : nullptr;
            const auto at = DateParse::iso(record->str("timestamp"));
            // A record without a readable time cannot be ranked against others, so it is passed
            // over.
            if (!quotas || !at) return true;
            Reading r{*at, {}};
            for (const auto& [name, value] : *quotas)
                if (const JSONObject* o = value.object()) r.snapshots.emplace(name, *o);
            // A record whose quotas hold no object is not a reading and does not replace an
            // earlier good one.
            if (!r.snapshots.empty() && (!best || r.at > best->at)) best = std::move(r);
            return true;
        });
    } catch (const std::exception&) {
        // What was read before the error stands.
    }
    return best;
}

std::optional<Reading> latest(const ProviderContext& ctx) {
    struct Candidate {
        std::string path;
        FileFingerprint fp;
    };
    std::vector<Candidate> candidates;
    const double cutoff = ctx.now - kCutoff;
    const RecentWrites recent = RecentWrites::now();  // before the stats it judges
    for (const std::string& root : CopilotCLI::roots(ctx))
        for (std::string& path : CopilotCLI::sessionFiles(root))
            if (auto fp = FileFingerprint::of(path); fp && double(fp->mtimeMs) / 1000 > cutoff) candidates.push_back({std::move(path), *fp});
    // Newest first, which both the cut to the newest logs and the early stop below rely on.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.fp.mtimeMs > b.fp.mtimeMs; });
    if (candidates.size() > kMaxLogs) candidates.resize(kMaxLogs);

    std::optional<Reading> found;
    for (const Candidate& c : candidates) {
        // A log's records are taken to be no later than its last write. With a reading at 1000.5,
        // a log written at 1000.4 cannot improve on it, nor can those after it; a log written at
        // exactly 1000.5 is still read.
        if (found && double(c.fp.mtimeMs) / 1000 < found->at) break;
        const MemoKey key = MemoKey::of(c.path).with(c.fp.shortText());
        std::optional<Reading> reading;
        if (recent.holdOf(c.fp)) {
            // Written so recently that a write to come may leave its stamp: read, not remembered.
            reading = scan(c.path);
        } else if (auto hit = memo().find(key)) {
            // A hit may hold an empty reading; the test below then skips it without reading the
            // log.
            reading = std::move(*hit);
        } else {
            reading = scan(c.path);
            memo().store(key, reading);
        }
        // On equal times the reading from the more recently written log stays.
        if (reading && (!found || reading->at > found->at)) found = std::move(reading);
    }
    return found;
}

std::vector<LimitWindow> windows(const Reading& reading) {
    static const struct {
        const char* key;
        const char* kind;
        const char* label;
    } quotas[] = {{"premium_interactions", "premium_monthly", "Premium requests"},
                  {"chat", "chat_monthly", "Chat"},
                  {"completions", "completions_monthly", "Completions"}};
    std::vector<LimitWindow> out;
    for (const auto& q : quotas) {
        auto it = reading.snapshots.find(q.key);
        if (it == reading.snapshots.end()) continue;
        const JSONObject& s = it->second;
        if (s.bool_("isUnlimitedEntitlement").value_or(false)) continue;
        const auto entitlement = s.double_("entitlementRequests");
        const auto used = s.double_("usedRequests");
        const auto remaining = s.double_("remainingPercentage");
        double usedPercent;
        // The share left is preferred: 75 left gives 25 used. Without it, 30 used of 120 granted
        // also gives 25. With neither, or with nothing granted, there is no window, which also
        // avoids dividing by zero. The result is not clamped.
        if (remaining) usedPercent = 100 - *remaining;
        else if (used && entitlement && *entitlement > 0) usedPercent = *used / *entitlement * 100;
        else continue;
        std::optional<double> resets;
        // A shorter text, such as "2025-07-01" with 10 characters, gives no reset time, but the
        // window is still made.
        if (auto reset = s.strView("resetDate"); reset && reset->size() >= 19) resets = DateParse::iso(*reset);
        std::optional<std::string> note;
        // The upper bound keeps the value within int64_t, where a larger one would make the cast
        // undefined. An overage of 3.7 is shown as 3.
        if (auto overage = s.double_("overage"); overage && *overage > 0 && std::trunc(*overage) < 9.2e18)
            note = "Overage: " + std::to_string(int64_t(std::trunc(*overage)));
        std::optional<double> limit;
        // A grant of zero is left out as a limit, though the share left can still have produced
        // the window.
        if (entitlement && *entitlement > 0) limit = entitlement;
        out.emplace_back(AgentID::copilot, q.kind, q.label, usedPercent, used, limit, std::string("requests"), resets, std::nullopt,
                         LimitWindow::Source::local, reading.at, std::nullopt, note);
    }
    return out;
}

}  // namespace ludrel::CopilotQuota

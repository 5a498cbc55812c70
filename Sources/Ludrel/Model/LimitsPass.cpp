/*
 * Merges one pass's local windows, the vendor's outcome and the previous snapshot into the next
 * snapshot, and turns a usage endpoint's HTTP answer into JSON or a thrown LimitsFailure. `merge`
 * first picks the earlier vendor windows worth carrying, then branches on the outcome, and finally
 * sorts and tags the result. A failure's `reason` links the two halves: it decides whether `merge`
 * shows the failure's own sentence or words a new one.
 */
#include "Ludrel/Model/LimitsPass.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/Numbers.h"

namespace ludrel {

namespace LimitsPass {

int order(std::string_view kind) {
    static constexpr std::string_view ranked[] = {"five_hour", "seven_day", "seven_day_opus", "seven_day_sonnet",
                                                  "premium_monthly"};
    for (int i = 0; i < 5; ++i)
        if (kind == ranked[i]) return i;
    // Unlisted kinds share one rank after the listed ones, so the stable sort in `merge` leaves
    // them in the order they came.
    return 10;
}

std::string vendor(AgentID agent) {
    const AgentDescriptor& d = defaultDescriptor(agent);
    return agentTraits(agent).remoteLimits() ? d.vendor : d.name;
}

Outcome merge(AgentID agent, const std::optional<std::string>& account, const std::vector<LimitWindow>& local,
              const RemoteReading& remote, bool remoteOn, const std::optional<LimitsSnapshot>& previous, double now) {
    const std::string word = vendor(agent);
    std::set<std::string> localKinds;
    for (const auto& w : local) localKinds.insert(w.kind);

    // Earlier vendor windows whose kind has no local reading now. The list stays empty when remote
    // reading is off, so old vendor windows then disappear. A non-empty list also proves that
    // `previous` exists, which the branches below rely on when they dereference it.
    std::vector<LimitWindow> carried;
    if (remoteOn && previous)
        for (const auto& w : previous->windows)
            if (w.source == LimitWindow::Source::remote && !localKinds.count(w.kind)) carried.push_back(w);

    std::vector<LimitWindow> windows = local;
    std::optional<std::string> plan = local.empty() ? std::nullopt : local.front().plan;
    std::optional<double> remoteAt;
    std::optional<std::string> error;
    bool stale = false;
    Outcome out;
    const std::string lastReading = "; showing the last reading.";
    auto append = [](std::vector<LimitWindow>& to, const std::vector<LimitWindow>& more) {
        to.insert(to.end(), more.begin(), more.end());
    };

    if (const auto* read = std::get_if<RemoteReading::Read>(&remote.value);
        read && !read->windows.empty()) {
        std::set<std::string> readKinds;
        for (const auto& w : read->windows) readKinds.insert(w.kind);
        // The vendor's figures win and local windows only fill the gaps: a read five_hour with
        // local five_hour and seven_day gives the vendor's five_hour and the local seven_day.
        // Nothing is carried over here.
        windows = read->windows;
        for (const auto& w : local)
            if (!readKinds.count(w.kind)) windows.push_back(w);
        if (read->plan) plan = read->plan;
        remoteAt = now;
        out.answered = true;
    } else if (read && carried.empty()) {
        // An answer without windows, and with none to carry, still counts as answered and sets no
        // error; the local windows stand alone.
        if (read->plan) plan = read->plan;
        out.answered = true;
    } else if (read) {
        append(windows, carried);
        if (!plan && previous) plan = previous->plan;
        // Keeps the time of the earlier answer, so asOf reports the age of the carried windows and
        // not the time of this pass.
        remoteAt = previous->remoteAt;
        error = word + "'s answer had no limits in it" + lastReading;
        stale = true;
        out.softFailure = true;
    } else {
        append(windows, carried);
        if (remoteOn && !plan && previous) plan = previous->plan;
        if (!carried.empty()) remoteAt = previous->remoteAt;
        const bool carrying = !carried.empty();
        if (const auto* failure = std::get_if<LimitsFailure>(&remote.value)) {
            switch (failure->reason) {
                case LimitsFailure::Reason::other:
                    // This sentence is shown as it came, without the note about the last reading,
                    // even when windows are carried.
                    error = failure->message;
                    stale = carrying;
                    break;
                case LimitsFailure::Reason::unreachable:
                    error = "Can't reach " + word + " right now" + (carrying ? lastReading : ".");
                    stale = carrying;
                    break;
                case LimitsFailure::Reason::unreadable:
                    error = word + "'s answer had no limits in it" + (carrying ? lastReading : ".");
                    stale = carrying;
                    break;
            }
        } else if (std::holds_alternative<RemoteReading::NotAsked>(remote.value)) {
            // Not asking says nothing new about the carried windows, so they keep the staleness
            // they had.
            stale = carrying && previous->stale;
        } else if (std::holds_alternative<RemoteReading::BackingOff>(remote.value)) {
            // No new attempt was made, so the earlier error still explains the state.
            if (previous) error = previous->error;
            stale = carrying && previous->stale;
        } else {
            stale = carrying;
        }
    }

    // With no window and no error the snapshot stays absent, but the flags set above still reach
    // the caller.
    if (windows.empty() && !error) return out;
    std::stable_sort(windows.begin(), windows.end(),
                     [](const LimitWindow& a, const LimitWindow& b) { return order(a.kind) < order(b.kind); });
    // The LimitWindow constructor leaves the tag absent, so it is set here on local, read and
    // carried windows alike; without it their ids would be those of the default login.
    for (auto& w : windows) w.account = account;
    out.snapshot = LimitsSnapshot(agent, account, std::move(windows), plan, now, error, remoteAt, stale);
    return out;
}

}  // namespace LimitsPass

namespace LimitsRequest {

std::optional<double> retryAfterSeconds(const std::optional<std::string>& header) {
    if (!header) return std::nullopt;
    auto seconds = ReadNumber::fromText(*header);
    // std::clamp would pass a NaN through, because its comparisons are false, so it is refused
    // first.
    if (!seconds || std::isnan(*seconds)) return std::nullopt;
    return std::clamp(*seconds, minRetryAfter, maxRetryAfter);
}

JSONObject object(int status, std::string_view body, const std::optional<std::string>& retryAfter) {
    if (status >= 200 && status <= 299) {
        if (auto parsed = JSONText::parseObject(body)) return std::move(*parsed);
        // Marked unreadable so that `merge` and LimitsFailure::from replace this sentence with one
        // that names the vendor.
        throw LimitsFailure{"The usage endpoint's answer had no limits in it.", 180.0, status, false,
                            LimitsFailure::Reason::unreadable};
    }
    // The members left out here and below take their defaults, so the reason is `other` and
    // `merge` shows these sentences unchanged.
    if (status == 401 || status == 403)
        throw LimitsFailure{"Signed out — open the agent once to refresh its login.", 600.0, status};
    // The server's delay is used within the clamped range; a missing or unusable header gives 300
    // s.
    if (status == 429)
        throw LimitsFailure{"Rate-limited by the usage endpoint; retrying later.",
                            retryAfterSeconds(retryAfter).value_or(300.0), status};
    throw LimitsFailure{"Usage endpoint returned HTTP " + std::to_string(status) + ".", 180.0, status};
}

}  // namespace LimitsRequest

}  // namespace ludrel

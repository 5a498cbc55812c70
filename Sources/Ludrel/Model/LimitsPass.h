#pragma once
// One refresh of a limit target's live limits, as pure rules: what the agent's own files say (local
// windows), what asking the vendor gave (the remote reading) and the previous snapshot become the new
// snapshot, with its error sentence and stale flag; and the judgement of a usage endpoint's answer
// (`LimitsRequest`). No state, no input or output; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Ludrel/Model/Limits.h"
#include "Ludrel/Model/LimitsFailure.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

// What the remote step of one refresh produced for one target.
struct RemoteReading {
    // The vendor answered and the answer was parsed (the list may be empty).
    struct Read {
        std::vector<LimitWindow> windows;
        std::optional<std::string> plan;
    };
    struct NotAsked {};
    // Not asked: the target is backing off after an earlier failure.
    struct BackingOff {};
    // Not asked: no stored login was found for the account.
    struct NoLogin {};

    std::variant<Read, LimitsFailure, NotAsked, BackingOff, NoLogin> value = NotAsked{};
};

namespace LimitsPass {

struct Outcome {
    // Absent when there is nothing to show (no window and no error).
    std::optional<LimitsSnapshot> snapshot;
    // The vendor answered in this refresh and the answer was taken.
    bool answered = false;
    // The vendor answered without any limit while earlier vendor windows are shown again.
    bool softFailure = false;
};

// The new snapshot of a target. The vendor's windows win over local ones of the same kind; earlier
// vendor windows of kinds the agent's files do not report are shown again (stale) when remote reads
// are on and the vendor was not asked or gave nothing usable. Windows sorted by `order` (stable) and
// labelled with `account` (the target's tag, absent for the primary account).
Outcome merge(AgentID agent, const std::optional<std::string>& account, const std::vector<LimitWindow>& local,
              const RemoteReading& remote, bool remoteOn, const std::optional<LimitsSnapshot>& previous, double now);

// five_hour 0, seven_day 1, seven_day_opus 2, seven_day_sonnet 3, premium_monthly 4, any other 10.
int order(std::string_view kind);

// The word limits sentences name the vendor with: the maker of an agent whose vendor reports limits
// ("Anthropic", "OpenAI", "Google", "GitHub"), else the agent's display name.
std::string vendor(AgentID agent);

}  // namespace LimitsPass

namespace LimitsRequest {

// Every usage, profile and token request: no data for this long fails it...
inline constexpr double idleTimeout = 20;
// ...and so does not being complete, answer included, after this long.
inline constexpr double totalTimeout = 30;

// A vendor's advice to wait is taken within these bounds: a failing vendor is not asked every minute,
// and an absurd figure does not silence a target for good.
inline constexpr double minRetryAfter = 30;
inline constexpr double maxRetryAfter = 24 * 3600;

// The "Retry-After" header read as seconds: the whole text a C-locale number without leading space,
// clamped to [minRetryAfter, maxRetryAfter]; absent otherwise (an HTTP date, "30s", " 30", empty).
std::optional<double> retryAfterSeconds(const std::optional<std::string>& header);

// The answer's JSON object, or throws the LimitsFailure the status calls for:
// 2xx but no JSON object: "The usage endpoint's answer had no limits in it." (unreadable, 180 s);
// 401/403: signed out (600 s); 429: rate-limited (Retry-After, else 300 s); any other: "Usage endpoint
// returned HTTP <status>." (180 s). The body is read only for 2xx.
JSONObject object(int status, std::string_view body, const std::optional<std::string>& retryAfter);

}  // namespace LimitsRequest

}  // namespace ludrel

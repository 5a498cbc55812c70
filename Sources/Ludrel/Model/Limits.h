#pragma once
// Usage-limit windows: how much of a vendor's allowance one login has used within a window of
// time (a five-hour session, a week, a month of premium requests), and the set of windows known
// for one login at one time.
//
// A reading grows old while it is shown; `effective(now)` gives the window as it reads at `now`,
// emptied and moved on when its reset time has passed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Util/Coding.h"

namespace ludrel {

namespace AccountTag {
// The identity of a login: the agent's text, or the agent's text, "~" and the tag. The tag is used
// as given (not trimmed or checked).
std::string id(AgentID agent, const std::optional<std::string>& tag);
}  // namespace AccountTag

struct LimitWindow {
    enum class Source { local, remote, estimate };

    // Whose login the window is of. None only in a window made for decoding and not yet read (a
    // reading always names its agent); a stored window always names one, and one without is written
    // without it.
    std::optional<AgentID> agent;
    // The account tag of the login when it is not the agent's default login.
    std::optional<std::string> account;
    // The window's key within the login, e.g. "five_hour", "seven_day", "premium_monthly".
    std::string kind;
    // The name shown, e.g. "Session", "Weekly".
    std::string label;
    // 100 = all of it; values outside 0...100 are kept.
    double usedPercent = 0;
    std::optional<double> used;
    std::optional<double> limit;
    // What `used` and `limit` count, e.g. "requests" or "USD".
    std::optional<std::string> unit;
    std::optional<double> resetsAt;  // seconds since 1970
    std::optional<int64_t> windowMinutes;
    Source source = Source::local;
    double observedAt = 0;  // when the figure was read
    std::optional<std::string> plan;
    std::optional<std::string> note;

    // For decoding only; a decoded window carries what its record held, unchecked.
    LimitWindow() = default;
    // Makes the numbers plausible: a `usedPercent` that is not finite or beyond 1e15 in magnitude
    // becomes 0; such a `used` or `limit` becomes absent. `account` is left absent.
    LimitWindow(AgentID agent, std::string kind, std::string label, double usedPercent, std::optional<double> used,
                std::optional<double> limit, std::optional<std::string> unit, std::optional<double> resetsAt,
                std::optional<int64_t> windowMinutes, Source source, double observedAt, std::optional<std::string> plan,
                std::optional<std::string> note);

    // The login's identity, AccountTag::id(agent, account); none in a window naming no agent.
    std::optional<std::string> accountID() const;
    // The window's identity in lists: accountID() + ":" + kind, the login's part empty without an agent.
    std::string id() const;
    // 100 - usedPercent, at least 0 (NaN gives 0); no upper clamp.
    double remainingPercent() const;
    // `resetsAt` is present and not later than `now`.
    bool isExpired(double now) const;
    // The window as it reads at `now`. Unchanged while the reset lies ahead; otherwise emptied, with
    // note "Reset since last reading" and `resetsAt` moved on by whole windows to the first one
    // strictly after `now` (absent without a positive `windowMinutes`).
    LimitWindow effective(double now) const;

    void fields(Archive& ar);
    bool operator==(const LimitWindow& other) const = default;
};

std::string_view toText(LimitWindow::Source source);
std::optional<LimitWindow::Source> limitSourceFromText(std::string_view text);

struct LimitsSnapshot {
    // Whose login the readings are of. None only in a snapshot not yet read or made (a reading always
    // names its agent); a stored snapshot always names one, and one without is written without it.
    std::optional<AgentID> agent;
    std::optional<std::string> account;
    std::vector<LimitWindow> windows;
    std::optional<std::string> plan;
    double fetchedAt = 0;
    // A sentence for the user when the vendor's answer was unusable or the vendor unreachable.
    std::optional<std::string> error;
    // When the vendor last answered with the windows carried; absent without a vendor reading.
    std::optional<double> remoteAt;
    // Vendor windows of an earlier reading carried over in place of fresh ones.
    bool stale = false;

    LimitsSnapshot() = default;
    LimitsSnapshot(AgentID agent, std::optional<std::string> account, std::vector<LimitWindow> windows,
                   std::optional<std::string> plan, double fetchedAt, std::optional<std::string> error,
                   std::optional<double> remoteAt, bool stale);

    // The time the readings stand for: `remoteAt`, else the latest `observedAt` of the windows.
    std::optional<double> asOf() const;
    // The window with the greatest `usedPercent`; the earliest on a tie.
    std::optional<LimitWindow> tightest() const;

    void fields(Archive& ar);
    bool operator==(const LimitsSnapshot& other) const = default;
};

}  // namespace ludrel

LUDREL_CODED_ENUM(ludrel::LimitWindow::Source, ::ludrel::toText, ::ludrel::limitSourceFromText)

template <>
struct std::hash<ludrel::LimitWindow> {
    std::size_t operator()(const ludrel::LimitWindow& w) const noexcept;
};

template <>
struct std::hash<ludrel::LimitsSnapshot> {
    std::size_t operator()(const ludrel::LimitsSnapshot& s) const noexcept;
};

#pragma once
// A failed attempt to read an account's limits from its vendor: the sentence the user reads, advice on
// when to try again, the HTTP status when an answer came, whether to try again once the screen is
// unlocked, and a coarse reason that lets the limits pass word its own sentence.
//
// Failures are thrown (`throw LimitsFailure{...}`) by the usage request, the Claude login and the
// vendor readers; whatever else a read throws becomes one through `from`, so everything downstream
// deals with this type only. Values; any thread.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace ludrel {

struct LimitsFailure {
    enum class Reason { other, unreachable, unreadable };

    // A whole sentence, final full stop included.
    std::string message;
    // Seconds to wait before the next attempt; absent: no advice.
    std::optional<double> retryAfter;
    std::optional<int> status;
    bool retryOnUnlock = false;
    Reason reason = Reason::other;

    // The failure that an error thrown by a read stands for, worded with the agent's vendor word:
    // a LimitsFailure as it is (an `unreadable` one with the sentence "<vendor>'s answer had no
    // limits in it."); a TransportError as "Can't reach <vendor> right now." (unreachable, 120 s);
    // anything else as "Couldn't read <vendor>'s limits right now." (other, 120 s).
    static LimitsFailure from(const std::exception_ptr& error, const std::string& vendor);
    static LimitsFailure from(const LimitsFailure& failure, const std::string& vendor);
};

// No answer came from the other end at all (no connection, a time-out, a refused or reset connection,
// a host not found). The message is for logs and never holds a token.
struct TransportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace ludrel

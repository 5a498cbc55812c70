/*
 * Builds, ages, codes and hashes usage windows and the snapshots that group them. The full
 * LimitWindow constructor filters implausible figures, while decoding goes through `fields` and
 * takes the record as it stands. `effective` returns an aged copy and leaves the stored reading
 * alone. The hashes cover the same members that the defaulted equality compares, so a new member
 * has to be considered both there and in `fields`.
 */
#include "Ludrel/Model/Limits.h"

#include <cmath>
#include <functional>

#include "Ludrel/Util/Numbers.h"

namespace ludrel {

namespace AccountTag {
// A tag that is present but empty still adds "~", so that identity differs from the one without a
// tag.
std::string id(AgentID agent, const std::optional<std::string>& tag) {
    std::string out(rawValue(agent));
    if (tag) {
        out += '~';
        out += *tag;
    }
    return out;
}
}  // namespace AccountTag

namespace {

// The bound is on the magnitude, so negative figures pass.
bool isPlausible(double v) { return std::isfinite(v) && std::fabs(v) <= ReadNumber::limit; }

std::optional<double> plausibleOrAbsent(std::optional<double> v) {
    if (v && isPlausible(*v)) return v;
    return std::nullopt;
}

// Hashing that agrees with equality by value: 0.0 and -0.0 are equal, so they hash alike.
void mix(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }
// Every double in the hashes below has to go through here, directly or by way of hashOpt, or equal
// values could hash differently.
std::size_t hashDouble(double d) { return d == 0 ? 0 : std::hash<double>{}(d); }
std::size_t hashAgent(const std::optional<AgentID>& agent) {
    return std::hash<int>{}(agent ? static_cast<int>(*agent) : -1);
}
template <class T>
std::size_t hashOpt(const std::optional<T>& v) {
    // An absent value gets a fixed number and a present one is shifted by 1, so an absent figure
    // and a present 0 hash differently.
    if (!v) return 0x51ed270b;
    if constexpr (std::is_same_v<T, double>) return hashDouble(*v) + 1;
    else return std::hash<T>{}(*v) + 1;
}

// "agent" stays a required key, as it always was: a record without it does not read.
void codeAgent(Archive& ar, std::optional<AgentID>& agent) {
    // Reads into a plain AgentID and sets the optional only after that call returns.
    if (ar.reading()) {
        AgentID read{};
        ar("agent", read);
        agent = read;
    } else if (agent) {
        ar("agent", *agent);
    }
}

}  // namespace

// LUDREL_CODED_ENUM codes the enum through this function and limitSourceFromText, so both must
// know the same texts. Renaming one would leave records that hold the old text unrecognised.
std::string_view toText(LimitWindow::Source source) {
    switch (source) {
        case LimitWindow::Source::local: return "local";
        case LimitWindow::Source::remote: return "remote";
        case LimitWindow::Source::estimate: return "estimate";
    }
    return "local";
}

std::optional<LimitWindow::Source> limitSourceFromText(std::string_view text) {
    if (text == "local") return LimitWindow::Source::local;
    if (text == "remote") return LimitWindow::Source::remote;
    if (text == "estimate") return LimitWindow::Source::estimate;
    return std::nullopt;
}

// In the initialisers the names mean the parameters, so the checks see the arguments before
// anything is stored. Only usedPercent, used and limit are checked; the times and the window
// length are taken as given.
LimitWindow::LimitWindow(AgentID agent, std::string kind, std::string label, double usedPercent,
                         std::optional<double> used, std::optional<double> limit, std::optional<std::string> unit,
                         std::optional<double> resetsAt, std::optional<int64_t> windowMinutes, Source source,
                         double observedAt, std::optional<std::string> plan, std::optional<std::string> note)
    : agent(agent),
      kind(std::move(kind)),
      label(std::move(label)),
      usedPercent(isPlausible(usedPercent) ? usedPercent : 0),
      used(plausibleOrAbsent(used)),
      limit(plausibleOrAbsent(limit)),
      unit(std::move(unit)),
      resetsAt(resetsAt),
      windowMinutes(windowMinutes),
      source(source),
      observedAt(observedAt),
      plan(std::move(plan)),
      note(std::move(note)) {}

std::optional<std::string> LimitWindow::accountID() const {
    if (!agent) return std::nullopt;
    return AccountTag::id(*agent, account);
}

// LimitHistory stores its points under this text, and its `forget` matches the part up to the
// colon, so a change of format would cut off the points already kept.
std::string LimitWindow::id() const { return accountID().value_or(std::string()) + ":" + kind; }

double LimitWindow::remainingPercent() const {
    double r = 100 - usedPercent;
    // The comparison is false for NaN, which therefore ends as 0. A use of 130 % gives -30 and is
    // also raised to 0.
    return r >= 0 ? r : 0;
}

bool LimitWindow::isExpired(double now) const { return resetsAt && *resetsAt <= now; }

LimitWindow LimitWindow::effective(double now) const {
    if (!isExpired(now)) return *this;
    LimitWindow out = *this;
    out.usedPercent = 0;
    // A count of 0 is given only where there is a limit to set it against; otherwise the old count
    // is dropped, not carried into the new window.
    out.used = limit ? std::optional<double>(0) : std::nullopt;
    out.note = "Reset since last reading";
    // Cleared first, so each path below that finds no next reset leaves it absent. The old reset
    // is still read from this object, not from the copy.
    out.resetsAt.reset();
    if (windowMinutes && *windowMinutes > 0) {
        // A decoded window may be decades old with a one-minute length: count the passed windows in
        // one step rather than walking them. In double, the length cannot overflow.
        const double start = *resetsAt;
        const double len = static_cast<double>(*windowMinutes) * 60.0;
        // The number of whole windows to add to the old reset. With a reset at 1000, a length of
        // 60 s and now = 1150, floor(2.5) + 1 = 3 gives 1180. At now = 1120 exactly it is also 3,
        // because the next reset must lie after now.
        double k = std::floor((now - start) / len) + 1;
        if (k < 1) k = 1;
        // Rounding may put the count one off either way; settle it in a few bounded steps.
        for (int i = 0; i < 4 && start + k * len <= now; ++i) k += 1;
        // Stops at 1, since an expired window has to move on by at least one length.
        for (int i = 0; i < 4 && k > 1 && start + (k - 1) * len > now; ++i) k -= 1;
        double next = start + k * len;
        // When the times are beyond what a double resolves, no next reset can be named.
        if (std::isfinite(next) && next > now) out.resetsAt = next;
    }
    return out;
}

// One list serves both reading and writing, so a member left out here is lost on a round trip.
// Values read this way bypass the constructor's plausibility checks.
void LimitWindow::fields(Archive& ar) {
    codeAgent(ar, agent);
    ar("account", account);
    ar("kind", kind);
    ar("label", label);
    ar("usedPercent", usedPercent);
    ar("used", used);
    ar("limit", limit);
    ar("unit", unit);
    ar.date("resetsAt", resetsAt);
    ar("windowMinutes", windowMinutes);
    ar("source", source);
    ar.date("observedAt", observedAt);
    ar("plan", plan);
    ar("note", note);
}

LimitsSnapshot::LimitsSnapshot(AgentID agent, std::optional<std::string> account, std::vector<LimitWindow> windows,
                               std::optional<std::string> plan, double fetchedAt, std::optional<std::string> error,
                               std::optional<double> remoteAt, bool stale)
    : agent(agent),
      account(std::move(account)),
      windows(std::move(windows)),
      plan(std::move(plan)),
      fetchedAt(fetchedAt),
      error(std::move(error)),
      remoteAt(remoteAt),
      stale(stale) {}

std::optional<double> LimitsSnapshot::asOf() const {
    if (remoteAt) return remoteAt;
    if (windows.empty()) return std::nullopt;
    // Starts from a real reading instead of 0, so the result is always the time of one of the
    // windows. Readings at 100 and 250 give 250.
    double latest = windows.front().observedAt;
    for (const auto& w : windows)
        if (w.observedAt > latest) latest = w.observedAt;
    return latest;
}

std::optional<LimitWindow> LimitsSnapshot::tightest() const {
    if (windows.empty()) return std::nullopt;
    // Compares the stored percentages without ageing them, unlike LimitFigures::tightest, so an
    // expired window still counts with its old figure. The pointer stays valid because the list is
    // not changed before the copy is returned.
    const LimitWindow* best = &windows.front();
    for (const auto& w : windows)
        if (w.usedPercent > best->usedPercent) best = &w;
    return *best;
}

void LimitsSnapshot::fields(Archive& ar) {
    codeAgent(ar, agent);
    ar("account", account);
    ar("windows", windows);
    ar("plan", plan);
    ar.date("fetchedAt", fetchedAt);
    ar("error", error);
    ar.date("remoteAt", remoteAt);
    ar("stale", stale);
}

}  // namespace ludrel

// mix depends on order, so swapping two of these steps changes the hash values, though equal
// windows still hash alike.
std::size_t std::hash<ludrel::LimitWindow>::operator()(const ludrel::LimitWindow& w) const noexcept {
    using namespace ludrel;
    std::size_t h = hashAgent(w.agent);
    mix(h, hashOpt(w.account));
    mix(h, std::hash<std::string>{}(w.kind));
    mix(h, std::hash<std::string>{}(w.label));
    mix(h, hashDouble(w.usedPercent));
    mix(h, hashOpt(w.used));
    mix(h, hashOpt(w.limit));
    mix(h, hashOpt(w.unit));
    mix(h, hashOpt(w.resetsAt));
    mix(h, hashOpt(w.windowMinutes));
    mix(h, std::hash<int>{}(static_cast<int>(w.source)));
    mix(h, hashDouble(w.observedAt));
    mix(h, hashOpt(w.plan));
    mix(h, hashOpt(w.note));
    return h;
}

std::size_t std::hash<ludrel::LimitsSnapshot>::operator()(const ludrel::LimitsSnapshot& s) const noexcept {
    using namespace ludrel;
    std::size_t h = hashAgent(s.agent);
    mix(h, hashOpt(s.account));
    // Windows are mixed in list order, which fits equality: the same windows in another order make
    // a different snapshot.
    for (const auto& w : s.windows) mix(h, std::hash<LimitWindow>{}(w));
    mix(h, s.windows.size());
    mix(h, hashOpt(s.plan));
    mix(h, hashDouble(s.fetchedAt));
    mix(h, hashOpt(s.error));
    mix(h, hashOpt(s.remoteAt));
    mix(h, s.stale ? 1 : 0);
    return h;
}

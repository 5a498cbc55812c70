/*
 * Follows a limits reading through three steps: an HTTP answer becomes an object or a thrown
 * LimitsFailure, any thrown error becomes a LimitsFailure worded for one vendor, and merge joins
 * local windows, the remote reading and the previous snapshot into a new snapshot. The steps are
 * tested apart, so a merge row states its remote reading directly instead of producing it from a
 * response. Time is passed in as a number, and no test needs a clock or a network. Most checks are
 * table rows whose name or status is printed on failure.
 */
#include "Ludrel/Model/LimitsPass.h"

#include <gtest/gtest.h>

using namespace ludrel;

namespace {

// The kind is also used as the label, and the amounts, reset time and window length stay empty. A
// window without a reset time is never expired, so the value of now can't change these windows by
// expiry.
LimitWindow win(std::string kind, double pct, LimitWindow::Source source, std::optional<std::string> plan = {}) {
    return LimitWindow(AgentID::claude, kind, kind, pct, {}, {}, {}, {}, {}, source, 100, std::move(plan), {});
}
LimitWindow local(std::string kind, double pct = 10, std::optional<std::string> plan = {}) {
    return win(std::move(kind), pct, LimitWindow::Source::local, std::move(plan));
}
LimitWindow remote(std::string kind, double pct = 20) { return win(std::move(kind), pct, LimitWindow::Source::remote); }

// Writes each window as kind plus source, such as "seven_day/r", so one vector comparison checks
// which windows survived, which source won a shared kind, and the order.
std::vector<std::string> kinds(const LimitsSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& w : s.windows) out.push_back(w.kind + (w.source == LimitWindow::Source::remote ? "/r" : "/l"));
    return out;
}

// The snapshot was fetched at 50 with its remote reading at 40. Neither equals the now of a test,
// so a carried remoteAt (40) can't be mistaken for a fresh one.
LimitsSnapshot previousWith(std::vector<LimitWindow> windows, bool stale = false,
                            std::optional<std::string> error = {}) {
    return LimitsSnapshot(AgentID::claude, {}, std::move(windows), std::string("Max"), 50, std::move(error), 40.0,
                          stale);
}

// The template parameter lets a table row pass any of the reading's alternatives, a LimitsFailure
// as well as a Read or NotAsked.
RemoteReading reading(auto value) { return RemoteReading{value}; }

}  // namespace

TEST(LimitsPass, MergeRows) {
    const double now = 1000;
    // The local seven_day_opus window is a probe: it is in no expected list below, because only
    // remote windows are carried over from a previous snapshot. Local ones must come from the
    // current pass.
    const auto prev = previousWith({remote("five_hour"), remote("seven_day"), local("seven_day_opus")}, true,
                                   std::string("Earlier error."));
    const LimitsFailure other{"Signed out — open the agent once to refresh its login.", 600.0, 401};
    // The message "x" must not reach a snapshot. For unreachable and unreadable failures merge
    // writes its own sentence with the vendor's name, while other failures keep theirs.
    const LimitsFailure unreachable{"x", 120.0, {}, false, LimitsFailure::Reason::unreachable};
    const LimitsFailure unreadable{"x", 180.0, 200, false, LimitsFailure::Reason::unreadable};
    struct Row {
        const char* name;
        std::vector<LimitWindow> local;
        RemoteReading remote;
        bool remoteOn;
        std::optional<LimitsSnapshot> previous;
        // Expected: no snapshot, or these windows, error, stale, remoteAt, answered, soft failure.
        bool snapshot;
        std::vector<std::string> windows;
        std::optional<std::string> error;
        bool stale;
        std::optional<double> remoteAt;
        // A good read counts as answered, and so does an empty one when nothing is carried. An
        // empty read that contradicts carried windows is a soft failure instead, and not an
        // answer.
        bool answered, soft;
    };
    // Precedence for a shared kind depends on the age of the remote window. In the first row a
    // fresh remote seven_day replaces the local seven_day. In the third row the remote seven_day
    // is only carried from the previous snapshot, so the fresh local one wins and just five_hour
    // is carried. An error alone is enough for a snapshot, as in "unreachable, nothing at all";
    // with no windows and no error there is none.
    const Row rows[] = {
        {"good read: vendor wins per kind", {local("seven_day"), local("window_90")},
         reading(RemoteReading::Read{{remote("seven_day"), remote("five_hour")}, "Pro"}), true, prev, true,
         {"five_hour/r", "seven_day/r", "window_90/l"}, {}, false, now, true, false},
        {"empty read, nothing carried", {}, reading(RemoteReading::Read{}), true, std::nullopt, false, {}, {}, false,
         {}, true, false},
        {"empty read with carried windows", {local("seven_day")}, reading(RemoteReading::Read{{}, "Ignored"}), true,
         prev, true, {"five_hour/r", "seven_day/l"}, "Anthropic's answer had no limits in it; showing the last reading.",
         true, 40.0, false, true},
        {"failed other keeps its sentence", {}, reading(other), true, prev, true, {"five_hour/r", "seven_day/r"},
         other.message, true, 40.0, false, false},
        {"failed other, nothing to carry", {local("five_hour")}, reading(other), true, std::nullopt, true,
         {"five_hour/l"}, other.message, false, {}, false, false},
        {"unreachable with carried", {}, reading(unreachable), true, prev, true, {"five_hour/r", "seven_day/r"},
         "Can't reach Anthropic right now; showing the last reading.", true, 40.0, false, false},
        {"unreachable, nothing at all", {}, reading(unreachable), true, std::nullopt, true, {},
         "Can't reach Anthropic right now.", false, {}, false, false},
        {"unreadable without carried", {}, reading(unreadable), false, prev, true, {},
         "Anthropic's answer had no limits in it.", false, {}, false, false},
        {"not asked keeps the previous stale flag", {}, reading(RemoteReading::NotAsked{}), true, prev, true,
         {"five_hour/r", "seven_day/r"}, {}, true, 40.0, false, false},
        {"not asked after a fresh snapshot", {}, reading(RemoteReading::NotAsked{}), true,
         previousWith({remote("five_hour")}), true, {"five_hour/r"}, {}, false, 40.0, false, false},
        {"backing off shows the previous error", {}, reading(RemoteReading::BackingOff{}), false, prev, true, {},
         "Earlier error.", false, {}, false, false},
        {"no login marks carried windows stale", {}, reading(RemoteReading::NoLogin{}), true,
         previousWith({remote("five_hour")}), true, {"five_hour/r"}, {}, true, 40.0, false, false},
        {"remote off drops vendor windows", {}, reading(RemoteReading::NoLogin{}), false, prev, false, {}, {}, false,
         {}, false, false},
    };
    // Where remote windows are carried, remoteAt stays 40; where none are, it is empty and stale
    // is false. NotAsked copies the previous stale flag, but NoLogin sets it even after a fresh
    // snapshot. With remoteOn false nothing is carried.
    for (const auto& r : rows) {
        auto out = LimitsPass::merge(AgentID::claude, std::nullopt, r.local, r.remote, r.remoteOn, r.previous, now);
        EXPECT_EQ(out.answered, r.answered) << r.name;
        EXPECT_EQ(out.softFailure, r.soft) << r.name;
        // An ASSERT, because the lines below dereference the snapshot; a mismatch ends the test,
        // and later rows don't run.
        ASSERT_EQ(out.snapshot.has_value(), r.snapshot) << r.name;
        if (!out.snapshot) continue;
        EXPECT_EQ(kinds(*out.snapshot), r.windows) << r.name;
        EXPECT_EQ(out.snapshot->error, r.error) << r.name;
        EXPECT_EQ(out.snapshot->stale, r.stale) << r.name;
        EXPECT_EQ(out.snapshot->remoteAt, r.remoteAt) << r.name;
        // fetchedAt moves to now even when the windows are old, so the age of vendor data has to
        // be read from remoteAt.
        EXPECT_EQ(out.snapshot->fetchedAt, now) << r.name;
    }
}

TEST(LimitsPass, PlansOrderAndAccount) {
    auto out = LimitsPass::merge(AgentID::codex, std::string("ab12cd34"),
                                 {local("window_361", 5, std::string("Plus")), local("extra_usage")},
                                 RemoteReading{RemoteReading::NotAsked{}}, true,
                                 previousWith({remote("premium_monthly"), remote("five_hour")}), 10);
    // The expected order is neither alphabetical, which would put extra_usage first, nor the order
    // of arrival, since premium_monthly was passed before five_hour.
    ASSERT_TRUE(out.snapshot);
    EXPECT_EQ(kinds(*out.snapshot), (std::vector<std::string>{"five_hour/r", "premium_monthly/r", "window_361/l",
                                                              "extra_usage/l"}));
    // The helpers build windows without an account, so merge itself must put it on local and
    // carried windows alike.
    for (const auto& w : out.snapshot->windows) EXPECT_EQ(w.account, std::optional<std::string>("ab12cd34"));
    EXPECT_EQ(out.snapshot->plan, std::optional<std::string>("Plus")) << "the first local window's plan";

    out = LimitsPass::merge(AgentID::claude, std::nullopt, {}, RemoteReading{RemoteReading::NotAsked{}}, true,
                            previousWith({remote("five_hour")}), 10);
    // With no local window to name a plan, the previous snapshot's plan stays.
    EXPECT_EQ(out.snapshot->plan, std::optional<std::string>("Max"));
    for (const auto& w : out.snapshot->windows) EXPECT_FALSE(w.account);

    EXPECT_EQ(LimitsPass::vendor(AgentID::claude), "Anthropic");
    EXPECT_EQ(LimitsPass::vendor(AgentID::codex), "OpenAI");
    EXPECT_EQ(LimitsPass::vendor(AgentID::gemini), "Google");
    EXPECT_EQ(LimitsPass::vendor(AgentID::copilot), "GitHub");
    // An agent without a vendor name of its own falls back to its descriptor's name.
    EXPECT_EQ(LimitsPass::vendor(AgentID::cursor), defaultDescriptor(AgentID::cursor).name);
}

TEST(LimitsRequest, StatusForms) {
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> retryAfter;
        std::optional<std::string> message;  // none: the object comes back
        double after;
        LimitsFailure::Reason reason;
    };
    const auto unreadable = LimitsFailure::Reason::unreadable, other = LimitsFailure::Reason::other;
    const std::string noLimits = "The usage endpoint's answer had no limits in it.";
    const std::string rate = "Rate-limited by the usage endpoint; retrying later.";
    // Only a Retry-After that is a number from start to end counts, and it is held between 30 and
    // 86400 seconds: "120" stays 120, "1.5" and "-5" become 30, "1e12" becomes 86400. A leading
    // space, a unit, a date, "nan" or no header gives 300. A success status whose body isn't a
    // JSON object is unreadable, with 180.
    const Case cases[] = {
        {200, R"({"a":1})", {}, {}, 0, other},
        {204, "", {}, noLimits, 180, unreadable},
        {200, "[1]", {}, noLimits, 180, unreadable},
        {200, "{\"a\":", {}, noLimits, 180, unreadable},
        {401, "{}", {}, "Signed out — open the agent once to refresh its login.", 600, other},
        {403, "", {}, "Signed out — open the agent once to refresh its login.", 600, other},
        {429, "", std::string("120"), rate, 120, other},
        {429, "", std::string("1.5"), rate, 30, other},
        {429, "", std::string(" 30"), rate, 300, other},
        {429, "", std::string("30s"), rate, 300, other},
        {429, "", std::string("Wed, 21 Oct 2015 07:28:00 GMT"), rate, 300, other},
        {429, "", std::string("1e12"), rate, 86400, other},
        {429, "", std::string("-5"), rate, 30, other},
        {429, "", std::string("nan"), rate, 300, other},
        {429, "", std::nullopt, rate, 300, other},
        {500, "", {}, "Usage endpoint returned HTTP 500.", 180, other},
        {0, "", {}, "Usage endpoint returned HTTP 0.", 180, other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.retryAfter.value_or("-"));
        if (!c.message) {
            EXPECT_EQ(LimitsRequest::object(c.status, c.body, c.retryAfter).int_("a"), 1);
            continue;
        }
        try {
            LimitsRequest::object(c.status, c.body, c.retryAfter);
            // Reached only if object returned. ADD_FAILURE records this without leaving the test,
            // so the remaining cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const LimitsFailure& f) {
            EXPECT_EQ(f.message, *c.message);
            EXPECT_EQ(f.retryAfter, c.after);
            EXPECT_EQ(f.status, c.status);
            EXPECT_EQ(f.reason, c.reason);
        }
    }
}

TEST(LimitsFailure, FromAnyError) {
    // An exception_ptr hides its type until it is rethrown, so from has to sort out these errors
    // by rethrowing and catching.
    auto thrown = [](auto e) { return std::make_exception_ptr(e); };
    // An unreadable failure gets a new sentence with the vendor's name, but its delay and status
    // are kept.
    auto f = LimitsFailure::from(thrown(LimitsFailure{"x", 180.0, 204, false, LimitsFailure::Reason::unreadable}),
                                 "OpenAI");
    EXPECT_EQ(f.message, "OpenAI's answer had no limits in it.");
    EXPECT_EQ(f.retryAfter, 180);
    EXPECT_EQ(f.status, 204);
    f = LimitsFailure::from(thrown(LimitsFailure{"Signed out.", 600.0, 401, true}), "OpenAI");
    EXPECT_EQ(f.message, "Signed out.");
    EXPECT_TRUE(f.retryOnUnlock);
    // A transport error has no HTTP answer behind it, so the status stays empty.
    f = LimitsFailure::from(thrown(TransportError("timed out")), "Google");
    EXPECT_EQ(f.message, "Can't reach Google right now.");
    EXPECT_EQ(f.reason, LimitsFailure::Reason::unreachable);
    EXPECT_EQ(f.retryAfter, 120);
    EXPECT_FALSE(f.status);
    // The text of an unknown error, here "json", doesn't reach the message.
    f = LimitsFailure::from(thrown(std::runtime_error("json")), "GitHub");
    EXPECT_EQ(f.message, "Couldn't read GitHub's limits right now.");
    EXPECT_EQ(f.reason, LimitsFailure::Reason::other);
}

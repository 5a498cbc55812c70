#pragma once
// Everything the desktop widgets know about the application: one value, built by the application's
// widget bridge, written as "snapshot.json" (WidgetStore) and read back by the widget host.
//
// The records are plain values; equality compares every field in declaration order. Dates are
// seconds since 1970 (fractions kept), money is US dollars, durations whole seconds. An optional field
// that is absent is left out of the file. A field added to a record after the file was first written
// must be optional, so that a host of an older build still reads a newer file (unknown keys are
// ignored, a missing required key fails the whole file).
//
// Everything here is pure and may be used from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ludrel {
struct Calendar;
}

namespace corvwidgets {

struct WidgetSnapshot {
    // The colours of an agent, or of the application itself; colours are "#RRGGBB" texts.
    struct Palette {
        std::vector<std::string> light;  // gradient stops for the light appearance
        std::vector<std::string> dark;   // gradient stops for the dark appearance
        std::string brand;
        // When present and of exactly two entries: the light appearance's accent, then the dark's.
        std::optional<std::vector<std::string>> accent;
        bool operator==(const Palette&) const = default;
    };

    struct Window {
        std::string id;     // the window's kind as reported, "five_hour"
        std::string label;  // "Session"
        double percent = 0;  // of the allowance used; 100 is used up
        std::optional<double> resetsAt;
        bool operator==(const Window&) const = default;
    };

    // One limit card: an agent, or one account of an agent that has several.
    struct Agent {
        std::string id;  // the agent's raw identifier, or the account's identifier on an account card
        std::string name;
        std::optional<std::string> agent;
        std::optional<std::string> account;  // the account's display name; marks an account card
        std::optional<std::string> accountColor;
        std::optional<std::string> plan;
        std::vector<Window> windows;  // at most four; none only with a note
        Palette palette;
        int64_t working = 0;
        std::optional<std::string> note;
        std::optional<double> asOf;  // only when the figures shown are stale
        bool operator==(const Agent&) const = default;

        // The agent whose glyph stands for the card: `agent` when present (even empty), else `id`.
        const std::string& glyph() const { return agent ? *agent : id; }
    };

    struct Session {
        enum class State { running, waiting, open };
        std::string id;
        std::string agent;
        std::optional<std::string> account;
        std::string title;    // one line, at most 80 characters and "…"
        std::string project;
        State state = State::open;
        std::optional<double> since;
        Palette palette;
        bool operator==(const Session&) const = default;
    };

    struct Totals {
        int64_t tokens = 0;
        std::optional<double> cost;
        int64_t prompts = 0;
        int64_t activeSeconds = 0;
        bool operator==(const Totals&) const = default;
    };

    // An entry a widget can be configured for: "agent:<raw>" or "account:<account id>".
    struct Choice {
        std::string id;
        std::string name;
        std::string agent;
        bool limits = false;  // the application reads this agent's usage limits
        Palette palette;
        bool operator==(const Choice&) const = default;
    };

    // What a narrowed copy is narrowed to; never written by the application.
    struct Focus {
        std::vector<std::string> names;
        std::optional<Palette> palette;
        std::optional<std::string> agent;
        bool operator==(const Focus&) const = default;
    };

    struct Tile {
        std::string id;  // the agent's raw identifier
        std::string name;
        Palette palette;
        int64_t sessions = 0;  // interactive sessions
        int64_t tokens7d = 0;
        std::optional<double> cost7d;
        std::optional<double> last;
        int64_t working = 0;
        bool operator==(const Tile&) const = default;
    };

    struct Project {
        std::string name;
        int64_t sessions = 0;
        int64_t tokens = 0;
        std::optional<double> cost;
        bool operator==(const Project&) const = default;
    };

    // The daily activity grid: values[i] is the active seconds of the day start + i days; today last.
    struct Year {
        static constexpr int weeks = 53;
        double start = 0;  // local midnight of a Sunday
        std::vector<int64_t> values;
        int64_t activeDays = 0;
        double hours = 0;
        bool operator==(const Year&) const = default;

        // ---- Derived figures (InsightWidgetModel.cpp) ----
        struct MonthTotal {
            double month = 0;  // first moment of the calendar month
            int64_t seconds = 0;
            bool operator==(const MonthTotal&) const = default;
        };
        int64_t todayIndex() const { return static_cast<int64_t>(values.size()) - 1; }
        int64_t value(int64_t index) const;
        int64_t maxValue() const;  // never below 1
        int64_t currentStreak() const;  // today not yet active does not break it
        int64_t longestStreak() const;
        std::optional<int> busiestWeekday() const;  // 0 = start's weekday; ties to the lower
        // The last `count` calendar months, oldest first, ending with the grid's last day's month.
        std::vector<MonthTotal> byMonth(int count, const ludrel::Calendar& calendar) const;
        // start + (week × 7 + weekday) days.
        std::optional<double> date(int week, int weekday, const ludrel::Calendar& calendar) const;
    };

    struct Card {
        std::string id;
        std::string agent;
        std::optional<std::string> account;
        std::optional<std::string> accountName;
        std::optional<std::string> accountColor;
        std::string title;
        std::string path;  // short working folder, else the project name
        std::optional<std::string> branch;
        std::optional<Session::State> state;
        std::optional<double> updated;
        std::optional<double> created;
        int64_t spanSeconds = 0;
        int64_t activeSeconds = 0;
        std::optional<std::string> model;
        int64_t tokens = 0;
        std::optional<double> cost;
        int64_t prompts = 0;
        int64_t artifacts = 0;
        bool favorite = false;
        bool named = false;  // the title is one the user gave
        Palette palette;
        bool operator==(const Card&) const = default;

        // The last non-empty piece of `path`, else `path` itself.
        std::string project() const;
    };

    struct Page {
        std::string url;
        std::string title;
        std::optional<std::string> account;
        std::optional<double> at;
        std::string symbol;
        bool operator==(const Page&) const = default;
    };

    enum class CardsShown { recent, favorites };
    static constexpr int newestPerAgent = 4;

    double generatedAt = 0;
    // "light" or "dark" when the app is set to one, so the widgets wear what its windows wear; absent
    // when it follows the desktop, as the widgets then do.
    std::optional<std::string> appearance;
    std::vector<Agent> agents;
    std::vector<Session> working;
    std::optional<Totals> today;
    std::optional<std::vector<Choice>> choices;
    std::optional<Focus> focus;
    std::optional<std::vector<Tile>> tiles;
    std::optional<std::vector<Project>> projects;
    std::optional<Year> year;
    // Row 0 Sunday … row 6 Saturday, 24 local hours each: prompts over the last 30 days.
    std::optional<std::vector<std::vector<int64_t>>> hours;
    std::optional<std::vector<Card>> recent;
    std::optional<std::vector<Page>> published;
    std::optional<Palette> corv;

    bool operator==(const WidgetSnapshot&) const = default;

    // ---- Selection (WidgetSelection.cpp) ----

    // A copy narrowed to a widget's ordered selection ids; an empty selection changes nothing.
    WidgetSnapshot showing(const std::vector<std::string>& ids) const;
    static bool matches(const std::string& id, const std::string& agent, const std::string& account);
    static std::optional<std::string> agentOf(const std::string& id);
    static std::string fallbackName(const std::string& id);
    // Sample data for previews: one Claude limit card with windows at 42 % and 67 % resetting
    // 2 h 15 min and 3 days after `now`, filled with the sample insight lists. Made per call, so a
    // host that lives for days still shows fresh reset times.
    static WidgetSnapshot placeholder(double now);
    static WidgetSnapshot limitsPlaceholder(double now);

    // ---- Derived figures (InsightWidgetModel.cpp) ----

    // The sessions widget's cards, newest first: every favourite, or the newest four of each agent.
    std::vector<Card> cards(CardsShown shown) const;
    struct Week {
        int64_t tokens = 0;
        std::optional<double> cost;
        bool operator==(const Week&) const = default;
    };
    std::optional<Week> week() const;
};

const char* stateText(WidgetSnapshot::Session::State state);
std::optional<WidgetSnapshot::Session::State> stateNamed(std::string_view text);
const char* cardsShownText(WidgetSnapshot::CardsShown shown);
std::optional<WidgetSnapshot::CardsShown> cardsShownNamed(std::string_view text);

}  // namespace corvwidgets

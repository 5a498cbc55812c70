/*
 * Builds a snapshot's insight lists from literal tables and small formulas; filled() puts them all
 * into a given snapshot. The palettes, projects and hour grid are function-local statics, built on
 * the first call and returned by reference. Tiles, cards and pages are made anew on each call,
 * subtracting each row's age in seconds from `now`. Tiles and cards take their colours from pal(),
 * so an agent looks the same in both. Only the year needs the calendar.
 */
#include "CorvWidgetsUI/WidgetSamples/WidgetSamples.h"

#include <cmath>

namespace corvwidgets::WidgetSamples {

namespace {

using WS = WidgetSnapshot;

// Moves its arguments into the record in the field order of Palette. The accent is thus always
// present, and each call here gives it the two entries its field needs to take effect.
WS::Palette palette(std::vector<std::string> light, std::vector<std::string> dark, std::string brand,
                    std::vector<std::string> accent) {
    return WS::Palette{std::move(light), std::move(dark), std::move(brand), std::move(accent)};
}

// Namespace-level strings are constructed at program start, so published() must not run from
// another file's static initialiser.
const std::string kFirstMail = "maya@acme.dev";
const std::string kSecondMail = "ops@acme.dev";

}  // namespace

const std::map<std::string, WS::Palette>& palettes() {
    static const std::map<std::string, WS::Palette> table = {
        {"claude", palette({"#D97757", "#C96442", "#B8863A"}, {"#E0885F", "#D97757", "#C9A66B"}, "#E0885F",
                           {"#C96442", "#E0885F"})},
        {"codex", palette({"#10A37F", "#0D8C6D", "#0D0D0D"}, {"#34D399", "#10A37F", "#A1A1AA"}, "#34D399",
                          {"#0D0D0D", "#ECECF1"})},
        {"gemini", palette({"#4285F4", "#9B72CB", "#D96570"}, {"#4285F4", "#9B72CB", "#D96570"}, "#4285F4",
                           {"#0B57D0", "#8AB4F8"})},
        {"copilot", palette({"#6E40C9", "#A371F7"}, {"#8957E5", "#B392F0"}, "#A371F7", {"#8250DF", "#A371F7"})},
        {"cursor", palette({"#333333", "#777777"}, {"#9A9A9A", "#D0D0D0"}, "#9A9A9A", {"#1A1A1A", "#EDEDED"})},
        {"opencode", palette({"#333333", "#777777"}, {"#999999", "#CCCCCC"}, "#888888", {"#333333", "#CCCCCC"})},
    };
    return table;
}

const WS::Palette& corv() {
    static const WS::Palette value = palette({"#6366F1", "#0EA5E9", "#10B981"}, {"#8B8CFF", "#38BDF8", "#34D399"},
                                             "#8B8CFF", {"#4F46E5", "#8B8CFF"});
    return value;
}

// The "opencode" entry must stay in the table: at() throws for a missing key, so without it an
// unknown agent would end in an exception. The reference points into the static table, not at a
// copy.
const WS::Palette& pal(const std::string& agent) {
    const auto& table = palettes();
    auto it = table.find(agent);
    return it != table.end() ? it->second : table.at("opencode");
}

const std::vector<WS::Project>& projects() {
    static const std::vector<WS::Project> rows = {
        {"acme-web", 31, 1180000000, 412.0},   {"payments-api", 22, 879000000, 268.0},
        {"mobile-app", 14, 352000000, 105.0},  {"design-system", 6, 48900000, 28.0},
        {"infra", 4, 22800000, 8.15},          {"docs-site", 2, 3290000, 7.4},
    };
    return rows;
}

const std::vector<std::vector<int64_t>>& hours() {
    static const std::vector<std::vector<int64_t>> grid = [] {
        std::vector<std::vector<int64_t>> rows(7, std::vector<int64_t>(24, 0));
        for (int d = 0; d < 7; ++d)
            for (int h = 0; h < 24; ++h) {
                // The remainder is taken in whole numbers, 0 to 10, then held as a double so that
                // a / 10 keeps its fraction. It varies base between 8 and 30 without a random
                // source.
                double a = (7 * d + 13 * h) % 11;
                double base = a / 10 * 22 + 8;
                double day = (d == 0 || d == 6) ? 0.22 : 1;
                // Hours 9 to 18 count in full, 19 to 23 at 0.45, and 0 and 1 at 0.25. The rest, 2
                // to 8, get 0.04, which rounds to 0 or 1.
                double hour = (h >= 9 && h <= 18) ? 1 : h >= 19 ? 0.45 : h <= 1 ? 0.25 : 0.04;
                double lunch = h == 13 ? 0.6 : 1;
                // Monday at 9 gives (7 + 117) % 11 = 3, base 14.6 and factors of 1, stored as 15.
                // Sunday at 9 gives 117 % 11 = 7, base 23.4, times 0.22 = 5.148, stored as 5.
                rows[d][h] = static_cast<int64_t>(std::round(base * day * hour * lunch));
            }
        return rows;
    }();
    return grid;
}

std::vector<WS::Tile> tiles(double now) {
    // The id doubles as the palette key, so a tile with an id missing from palettes() would wear
    // OpenCode's colours.
    auto tile = [&](const char* id, const char* name, int64_t sessions, int64_t tokens, double cost, double ago,
                    int64_t working) {
        return WS::Tile{id, name, pal(id), sessions, tokens, cost, now - ago, working};
    };
    return {tile("claude", "Claude Code", 24, 1620000000, 460.0, 120, 2),
            tile("codex", "Codex", 18, 486000000, 68.0, 720, 0),
            tile("gemini", "Gemini CLI", 11, 161000000, 41.0, 2400, 0),
            tile("copilot", "GitHub Copilot", 37, 96200000, 23.0, 1500, 0),
            tile("cursor", "Cursor", 26, 212000000, 52.0, 480, 1),
            tile("opencode", "OpenCode", 9, 233000000, 61.0, 1200, 0)};
}

WS::Year year(double now, const ludrel::Calendar& calendar) {
    double today = calendar.startOfDay(now);
    int w = calendar.civil(today).weekday;
    // The grid must begin on a Sunday. With weekdays counted from 1 for Sunday, a Sunday gives n =
    // 364 and 365 values, a Saturday n = 370 and 371 values.
    int n = w + 363;
    WS::Year y;
    y.start = calendar.startOfDay(today, -n);
    // The seed is local, so each call replays the same sequence.
    uint64_t s = 20261031;
    auto draw = [&s] {
        // Unsigned arithmetic wraps modulo 2^64, which the generator relies on; a signed type
        // would overflow with undefined behaviour.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the upper 31 bits and scales them by 2^-31, giving a number from 0 up to but not
        // including 1.
        return static_cast<double>(s >> 33) * std::ldexp(1.0, -31);
    };
    int64_t sum = 0;
    y.values.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        // Index 0 is a Sunday, so remainders 0 and 6 are Sunday and Saturday.
        bool weekend = i % 7 == 0 || i % 7 == 6;
        // Rises from 0.3 on the first day to 1 on the last, so recent months look busier.
        double trend = std::pow(static_cast<double>(i) / n, 0.8) * 0.7 + 0.3;
        double u1 = draw();
        // Both numbers are drawn for each day, idle or not, and in separate statements so their
        // order is fixed. Skipping a draw would shift the values of the days after it.
        double u2 = draw();
        double hoursOfDay = (u1 * 0.95 + 0.5) * (weekend ? 0.25 : 1) * trend * 6;
        // About 70 % of weekend days and 8 % of weekdays are idle, plus a ten-day gap at 140 to
        // 149. Any other day gets at least 0.5 × 0.25 × 0.3 × 6 hours, or 810 seconds, so it
        // counts as active.
        bool idle = u2 < (weekend ? 0.7 : 0.08) || (i >= 140 && i <= 149);
        int64_t value = idle ? 0 : static_cast<int64_t>(hoursOfDay * 3600);
        y.values.push_back(value);
        if (value > 0) ++y.activeDays;
        sum += value;
    }
    y.hours = static_cast<double>(sum) / 3600;
    return y;
}

std::vector<WS::Card> recent(double now) {
    struct Row {
        const char* agent;
        const char* title;
        const char* path;
        const char* branch;
        std::optional<WS::Session::State> state;
        double updatedAgo, createdAgo;
        int64_t span, active;
        const char* model;
        int64_t tokens;
        double cost;
        int64_t prompts, artifacts;
        bool favorite;
    };
    using St = WS::Session::State;
    // Rows run newest first by updatedAgo. In each, span equals createdAgo minus updatedAgo (first
    // row: 5700 - 180 = 5520) and active stays below span; keep both true when editing.
    const Row rows[] = {
        {"claude", "passkey-login-rollout", "~/code/acme-web", "feat/passkeys", St::running, 180, 5700, 5520, 1800,
         "Opus 5.5", 26750000, 9.65, 12, 5, true},
        {"cursor", "onboarding-checklist-ui", "~/code/acme-web", "feat/onboarding", St::waiting, 480, 13680, 13200,
         3900, "Composer 1", 36500000, 9.8, 10, 13, false},
        {"codex", "api-rate-limiter", "~/code/payments-api", "feat/rate-limit", St::open, 720, 21600, 20880, 9060,
         "GPT-5.5 Codex", 96200000, 14.0, 12, 9, false},
        {"gemini", "Summarise last night\u2019s auth service logs", "~/code/acme-web", "main", std::nullopt, 2400, 6720,
         4320, 1320, "Gemini 3 Pro", 8940000, 6.2, 4, 1, false},
        {"claude", "checkout-flow-refactor", "~/code/acme-web", "refactor/checkout", std::nullopt, 10800, 363600,
         352800, 35280, "Opus 5.5 +1", 684000000, 219.0, 41, 23, true},
        {"claude", "migrate-billing-to-stripe-v3", "~/code/payments-api", "main", std::nullopt, 435600, 1054800,
         619200, 50760, "Opus 5.5", 1210000000, 402.0, 63, 38, true},
    };
    std::vector<WS::Card> cards;
    int number = 0;
    for (const Row& r : rows) {
        WS::Card c;
        // The number runs on across agents, giving "claude:s1", "cursor:s2" and so on, so ids stay
        // unique even where an agent has several rows.
        c.id = std::string(r.agent) + ":s" + std::to_string(++number);
        c.agent = r.agent;
        c.account = r.agent;
        c.title = r.title;
        c.path = r.path;
        c.branch = r.branch;
        c.state = r.state;
        c.updated = now - r.updatedAgo;
        c.created = now - r.createdAgo;
        c.spanSeconds = r.span;
        c.activeSeconds = r.active;
        c.model = r.model;
        c.tokens = r.tokens;
        c.cost = r.cost;
        c.prompts = r.prompts;
        c.artifacts = r.artifacts;
        c.favorite = r.favorite;
        // A title without a space, such as "api-rate-limiter", counts as one the user gave; the
        // sentence-like Gemini title does not.
        c.named = c.title.find(' ') == std::string::npos;
        c.palette = pal(r.agent);
        cards.push_back(std::move(c));
    }
    return cards;
}

std::vector<WS::Page> published(double now) {
    struct Row {
        const char* title;
        double ago;
        const char* symbol;
    };
    const Row rows[] = {{"Q4 usage dashboard", 7200, "chart.bar.xaxis"},
                        {"Passkey rollout plan", 93600, "flag"},
                        {"Checkout flow, before and after", 259200, "square.split.2x1"},
                        {"Billing migration runbook", 518400, "book"},
                        {"Design tokens explorer", 777600, "paintpalette"},
                        {"Team retro notes", 1296000, "note.text"}};
    std::vector<WS::Page> pages;
    int number = 0;
    for (const Row& r : rows) {
        ++number;
        // Pages 3 and 5 go to the second account so that the samples cover more than one.
        bool second = number == 3 || number == 5;
        pages.push_back(WS::Page{"https://claude.ai/artifact/sample-" + std::to_string(number), r.title,
                                 second ? kSecondMail : kFirstMail, now - r.ago, r.symbol});
    }
    return pages;
}

// Works on its own copy of the snapshot, so the caller's is untouched. Assigning the lists also
// makes present any optional that was absent.
WS filled(WS snapshot, double now, const ludrel::Calendar& calendar) {
    snapshot.tiles = tiles(now);
    snapshot.projects = projects();
    snapshot.year = year(now, calendar);
    snapshot.hours = hours();
    snapshot.recent = recent(now);
    snapshot.published = published(now);
    snapshot.corv = corv();
    return snapshot;
}

}  // namespace corvwidgets::WidgetSamples

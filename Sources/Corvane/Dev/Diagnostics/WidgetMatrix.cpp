/*
 * Paints the widgets in a range of data states and saves the results as PNG pages, light or dark,
 * at standard or tight sizes. `run` builds the states, then asks matrixPage and kindPage for
 * images; both arrange cells in rows and leave the measuring and painting to `page`, which calls
 * the widget host. The sample snapshots are put together from small helpers, and their times are
 * offsets from one `now` passed down through the calls, so the pages of a run agree with each
 * other. The tables of sizes, kinds, palettes and choices are built on first use and handed out by
 * reference.
 */
#include "Corvane/Dev/Diagnostics/WidgetMatrix.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <ctime>
#include <map>

#include "CorvWidgetsUI/Kit/WidgetLink.h"
#include "CorvWidgetsUI/WidgetSamples/WidgetSamples.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"
#include "CorvaneWidgets/WidgetViews.h"
#include "Ludrel/Util/Dates.h"

namespace corvane::WidgetMatrix {

using corvwidgets::WidgetFamily;
using WS = WidgetSnapshot;

namespace {

// Spacing and padding are in points; `scale` is the number of image pixels to a point.
constexpr double spacing = 18, pagePadding = 20, scale = 2;

WS::Palette palette(std::vector<std::string> light, std::vector<std::string> dark, std::string brand) {
    WS::Palette p;
    p.light = std::move(light);
    p.dark = std::move(dark);
    p.brand = std::move(brand);
    return p;
}

// The agent a card's id names: its first non-empty piece before "~".
std::string agentPart(const std::string& id) {
    // Empty pieces are stepped over: "claude~ab12cd34" gives "claude" and "~x" gives "x". An id
    // with no non-empty piece, such as "~", comes back whole. Clamping a failed find to the length
    // makes the last piece end at the end of the id.
    size_t start = 0;
    while (start < id.size()) {
        const size_t end = std::min(id.find('~', start), id.size());
        if (end > start) return id.substr(start, end - start);
        start = end + 1;
    }
    return id;
}

// The agent is derived from the id, so a second account such as "claude~ab12cd34" shares the first
// one's palette. It has to be set before the palette line, which dereferences it. Account and note
// stay unset for the caller to fill in.
WS::Agent card(const std::string& id, const std::string& name, std::vector<WS::Window> windows, int64_t working = 0) {
    WS::Agent a;
    a.id = id;
    a.name = name;
    a.agent = agentPart(id);
    a.palette = pal(*a.agent);
    a.windows = std::move(windows);
    a.working = working;
    return a;
}

// `percent` is on a scale of 100, and `resetsAt` is an absolute time in seconds like `now`;
// without one the window has no reset to show.
WS::Window window(const std::string& id, const std::string& label, double percent, std::optional<double> resetsAt) {
    return WS::Window{id, label, percent, resetsAt};
}

// `n` makes the id unique within an agent and sets the age, four minutes for each step: n = 3
// gives "claude:s3", in its state for 720 seconds. The account is the plain agent name, which is
// also the id of that agent's main card where a snapshot has one.
WS::Session session(const std::string& agent, int n, WS::Session::State state, const std::string& title,
                    const std::string& project, double now) {
    WS::Session s;
    s.id = agent + ":s" + std::to_string(n);
    s.agent = agent;
    s.account = agent;
    s.title = title;
    s.project = project;
    s.state = state;
    s.since = now - 240.0 * n;
    s.palette = pal(agent);
    return s;
}

// Fills only these parts and leaves the optional ones, such as tiles and projects, unset. An
// absent `today` is not the same as totals of zero; the "empty" and "notes" states use one each.
WS snapshot(double now, std::vector<WS::Agent> agents, std::vector<WS::Session> working, std::optional<WS::Totals> today) {
    WS s;
    s.generatedAt = now;
    s.agents = std::move(agents);
    s.working = std::move(working);
    s.today = today;
    s.choices = choices();
    return s;
}

const char* longTitle = "An extremely long session title that keeps going well past any widget's width";
const char* longProject = "a-very-long-project-folder-name-indeed";
const char* longAccount = "first.middle.last.work.example.c";  // 32 characters
const char* shortAccount = "ops.team.example";                  // 16 characters

// Caption, then rows of cells, each row top-aligned, 18 points apart, padded 20 on every side.
struct Cell {
    std::string kind;  // the host's view
    Size size;
    WS::CardsShown shown = WS::CardsShown::recent;
};

// Sized in pixels rather than points, so the caption does not grow with the screen's resolution
// setting.
QFont captionFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(14);
    f.setBold(true);
    return f;
}

// Goes over the rows twice, first to size the image and then to paint. The two passes must add
// spacing and skip empty rows in the same way, or cells would land outside the image.
QImage page(const QString& caption, const std::vector<std::vector<Cell>>& rows, const State& state, bool dark, double now) {
    const QFont font = captionFont();
    const double captionHeight = QFontMetricsF(font).height();
    // The width starts at the caption's, so a caption longer than the widest row is not cut off.
    double width = QFontMetricsF(font).horizontalAdvance(caption), height = captionHeight;
    for (const auto& row : rows) {
        if (row.empty()) continue;
        // Starting one gap below zero cancels the gap added with the first cell: widths 170 and
        // 364 give -18 + 188 + 382 = 552, which is both cells and one gap.
        double w = -spacing, h = 0;
        for (const Cell& c : row) {
            w += c.size.width + spacing;
            h = std::max(h, c.size.height);
        }
        width = std::max(width, w);
        height += spacing + h;
    }
    const QSizeF points(width + 2 * pagePadding, height + 2 * pagePadding);
    QImage image((points * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // The image is allocated in pixels but painted in points. A page 1568 points wide has 3136
    // pixels, and with the ratio set before the painter opens, the code below needs no scaling of
    // its own.
    image.setDevicePixelRatio(scale);
    // Works out to grey level 15 for dark pages and 209 for light ones.
    const int level = int(std::lround((dark ? 0.06 : 0.82) * 255));
    image.fill(QColor(level, level, level));

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    p.setPen(dark ? Qt::white : Qt::black);
    p.drawText(QRectF(pagePadding, pagePadding, width, captionHeight), Qt::AlignLeft | Qt::AlignVCenter, caption);

    // Null for the state without a snapshot. The widgets are painted all the same, so that page
    // shows what they draw with no data.
    const WS* data = state.snapshot ? &*state.snapshot : nullptr;
    // The widgets' clock is the moment the snapshot was made, so a stored snapshot an hour old is
    // drawn as it looked then, not with an hour taken off its countdowns.
    const double at = data ? data->generatedAt : now;
    double y = pagePadding + captionHeight;
    for (const auto& row : rows) {
        if (row.empty()) continue;
        y += spacing;
        double x = pagePadding, h = 0;
        for (const Cell& c : row) {
            const QRectF rect(x, y, c.size.width, c.size.height);
            QPainterPath shape;
            shape.addRoundedRect(rect, 22, 22);
            // The save and restore keep the clip, and any painter settings the widget changes,
            // from reaching the edge and the next cell.
            p.save();
            p.setClipPath(shape);
            corvwidgets::WidgetLink links(false);
            corvwidgets::host::paintWidget(p, rect, c.kind, data, c.size.family, corvwidgets::WidgetContext{dark, at}, links,
                                           c.shown);
            p.restore();
            // A pen half a point wide straddles its path, so the path is moved in by a quarter
            // point and the radius cut from 22 to 21.75. The line then lies wholly inside the
            // clipped shape.
            QPainterPath edge;
            edge.addRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 21.75, 21.75);
            p.setPen(QPen(QColor(128, 128, 128, 102), 0.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(edge);
            x += c.size.width + spacing;
            h = std::max(h, c.size.height);
        }
        y += h;
    }
    // The painter has to let go of the image before it is handed to the caller.
    p.end();
    return image;
}

QString tightCaption(bool tight) { return tight ? QStringLiteral(" · tight") : QString(); }

}  // namespace

// The order small, medium, large, extra large is part of the contract: matrixPage picks sizes by
// position.
const std::vector<Size>& standardSizes() {
    static const std::vector<Size> sizes{{"small", WidgetFamily::small, 170, 170},
                                         {"medium", WidgetFamily::medium, 364, 170},
                                         {"large", WidgetFamily::large, 364, 382},
                                         {"xl", WidgetFamily::extraLarge, 764, 382}};
    return sizes;
}

// The same families in the same order as the standard list, so either can be passed wherever sizes
// are expected.
const std::vector<Size>& tightSizes() {
    static const std::vector<Size> sizes{{"small", WidgetFamily::small, 156, 156},
                                         {"medium", WidgetFamily::medium, 336, 156},
                                         {"large", WidgetFamily::large, 336, 336},
                                         {"xl", WidgetFamily::extraLarge, 708, 336}};
    return sizes;
}

const std::vector<Kind>& kinds() {
    using F = WidgetFamily;
    // Used only on the first call, when the static table is built. The families listed decide
    // which cells kindPage makes: "today" has no large ones, so its page has a single row.
    const std::vector<F> all{F::small, F::medium, F::large, F::extraLarge};
    static const std::vector<Kind> table{{"agents", all},
                                         {"sessions", all},
                                         {"favorites", all, "sessions", WS::CardsShown::favorites},
                                         {"today", {F::small, F::medium}},
                                         {"projects", {F::small, F::medium, F::large}},
                                         {"year", all},
                                         {"hours", all},
                                         {"published", {F::small, F::medium, F::large}}};
    return table;
}

// The reference points into a static table and stays valid until the program ends.
const WS::Palette& pal(const std::string& agent) {
    static const std::map<std::string, WS::Palette> table{
        {"claude", palette({"#C96442", "#D97757"}, {"#D97757", "#E8956F"}, "#D97757")},
        {"codex", palette({"#4A5BD8", "#7C8CF5"}, {"#6B7CF0", "#9AA6F7"}, "#7C8CF5")},
        {"copilot", palette({"#6E40C9", "#A371F7"}, {"#8957E5", "#B392F0"}, "#A371F7")},
        {"gemini", palette({"#1A73E8", "#8AB4F8"}, {"#4285F4", "#8AB4F8"}, "#4285F4")},
        {"opencode", palette({"#333333", "#777777"}, {"#999999", "#CCCCCC"}, "#888888")},
    };
    // An unknown agent gets the grey palette of "opencode", so that entry must stay in the table:
    // without it, `at` would throw.
    const auto it = table.find(agent);
    return it != table.end() ? it->second : table.at("opencode");
}

const std::vector<WS::Choice>& choices() {
    static const std::vector<WS::Choice> list = [] {
        const std::map<std::string, std::string> names{{"claude", "Claude Code"},
                                                       {"codex", "Codex"},
                                                       {"copilot", "GitHub Copilot"},
                                                       {"gemini", "Gemini CLI"},
                                                       {"opencode", "OpenCode"}};
        std::vector<WS::Choice> out;
        // The map iterates in key order, so the choices come out sorted by agent key. The id, such
        // as "agent:codex", is the form `states` passes to `showing`.
        for (const auto& [key, name] : names) out.push_back({"agent:" + key, name, key, key != "opencode", pal(key)});
        return out;
    }();
    return list;
}

// The crowded state, also the base of the stale and focus ones. Its limits run from 0 to 96
// percent, one window has no reset time, and two cards have a note in place of limits. Resets are
// seconds ahead: 13680 is 3 hours 48 minutes, 342000 is 3 days 23 hours.
WS busy(double now) {
    std::vector<WS::Agent> agents{
        card("claude", "Claude Code",
             {window("five_hour", "Session", 61, now + 13680), window("seven_day", "Weekly", 47, now + 342000),
              window("seven_day_opus", "Weekly · Opus", 12, now + 342000),
              window("seven_day_fable", "Weekly · Fable", 3, now + 342000)},
             3),
        card("copilot", "GitHub Copilot",
             {window("premium", "Premium requests", 88, now + 1908000), window("chat", "Chat", 0, std::nullopt)}),
        card("codex", "Codex", {window("primary", "5-hour", 23, now + 7560), window("secondary", "Weekly", 96, now + 144000)},
             1),
        card("gemini", "Gemini CLI",
             {window("pro", "Pro · daily", 10, now + 32400), window("flash", "Flash · daily", 5, now + 32400)}),
        card("claude~ab12cd34", "Claude Code", {}),
        card("copilot~x", "GitHub Copilot", {}),
    };
    // Positions 4 and 5 are the two cards without windows at the end of the list. A card inserted
    // before them would shift these notes onto the wrong cards.
    agents[4].account = "work";
    agents[4].accountColor = "#34C759";
    agents[4].note = "No login in ~/.claude-work yet — run `CLAUDE_CONFIG_DIR=~/.claude-work claude` and log in.";
    agents[5].note = "GitHub Copilot's login has expired — run `gh auth login` once to refresh it.";

    using St = WS::Session::State;
    // The numbers run across agents, so the entries age from 4 minutes to 36. The opencode session
    // has no card among the agents above.
    std::vector<WS::Session> working{
        session("claude", 1, St::running, "corvane-DEV", "ledger-widgets", now),
        session("codex", 2, St::waiting, "Refactor the CLI auth module", "ledger-sync-api", now),
        session("claude", 3, St::open, "fix-login-redirect-loop", "web-frontend", now),
        session("claude", 4, St::running, "Move the nightly export job onto the new queue worker", "billing-worker", now),
        session("opencode", 5, St::open, "Fix flaky test", "notes", now),
        session("gemini", 6, St::open, "Summarise the design review notes", "designdocs", now),
        session("codex", 7, St::running, "Port the parser", "tree-sitter-grammars", now),
        session("claude", 8, St::open, "Investigate the hang on force restart", "ledger-widgets", now),
        session("claude", 9, St::open, "Ninth session", "p", now),
    };
    return corvwidgets::WidgetSamples::filled(
        snapshot(now, std::move(agents), std::move(working), WS::Totals{1'240'000'000, 412.5, 88, 21'600}), now);
}

// Cards that have only a note, with totals present but zero. The snapshot does not go through
// `filled`, so the parts that snapshot() leaves unset stay that way.
WS notesOnly(double now) {
    std::vector<WS::Agent> agents{card("claude", "Claude Code", {}), card("codex", "Codex", {}),
                                  card("gemini", "Gemini CLI", {})};
    agents[0].note = "Allow Keychain access in Settings ▸ Usage & Limits to show Claude's live limits.";
    agents[1].note = "Codex's login is stale — run `codex` once to refresh it.";
    agents[2].note = "Gemini CLI's login has expired — run `gemini` once to refresh it.";
    return snapshot(now, std::move(agents), {}, WS::Totals{0, 0.0, 0, 0});
}

// Pushes text and numbers to their extremes: a window at 100 percent whose reset passed six
// minutes ago, one at 99.6 that tests rounding, and one with 72 seconds left.
WS longTexts(double now) {
    std::vector<WS::Agent> agents{
        card("claude", "Claude Code",
             {window("five_hour", "Session", 100, now - 360), window("seven_day", "Weekly", 99.6, now + 576000)}, 12),
        card("claude~ab12cd34", "Claude Code",
             {window("five_hour", "Session", 76, now + 72),
              window("seven_day", "Weekly · Sonnet and Opus combined", 5, now + 3600)}),
    };
    agents[0].account = longAccount;
    agents[0].accountColor = "#34C759";
    agents[1].account = shortAccount;
    agents[1].accountColor = "#34C759";
    std::vector<WS::Session> working;
    for (int i = 1; i <= 4; ++i)
        working.push_back(session("claude", i, WS::Session::State::running, longTitle, longProject, now));
    // Filling has to come before the loops below, which overwrite the parts it adds. Each part is
    // optional and is tested before its loop.
    WS s = corvwidgets::WidgetSamples::filled(
        snapshot(now, std::move(agents), std::move(working), WS::Totals{98'765'432'100, 12'345.67, 999, 82'800}), now);
    if (s.tiles)
        for (auto& t : *s.tiles) {
            t.name += " Enterprise Edition";
            t.sessions = 12'345;
            t.tokens7d = 98'765'432'100;
            t.cost7d = 12'345.67;
            t.working = 12;
        }
    if (s.projects)
        for (auto& p : *s.projects) {
            // The original name is kept at the end, so entries stay distinct although they share a
            // long beginning.
            p.name = std::string(longProject) + "-" + p.name;
            p.sessions = 1'234;
            p.cost = 12'345.67;
        }
    if (s.recent)
        for (auto& c : *s.recent) {
            c.title = longTitle;
            c.path = "~/code/a-very-long-project-folder-name-indeed/packages/server";
            c.branch = "feature/an-even-longer-branch-name";
            c.accountName = shortAccount;
            c.tokens = 98'765'432'100;
            c.cost = 12'345.67;
            c.prompts = 999;
            c.artifacts = 1'234;
        }
    if (s.published)
        for (auto& page : *s.published) {
            page.title = "A page title so long it could never fit on one line of a widget";
            page.account = "some.one.with.a.long.name@example-company.com";
        }
    return s;
}

// Imitates a first day of use: takes the full sample data and cuts it down to one tile, two
// projects, one recent session and two active days.
WS fresh(double now) {
    WS s = corvwidgets::WidgetSamples::filled(snapshot(now, {}, {}, std::nullopt), now);
    std::vector<WS::Tile> tiles = s.tiles.value_or(std::vector<WS::Tile>{});
    // The minimum lets the resize only shrink. A bare resize to 1 would add a blank tile to an
    // empty list.
    tiles.resize(std::min<size_t>(tiles.size(), 1));
    s.tiles = tiles;
    std::vector<WS::Project> projects = s.projects.value_or(std::vector<WS::Project>{});
    projects.resize(std::min<size_t>(projects.size(), 2));
    s.projects = projects;
    if (s.year) {
        auto& values = s.year->values;
        const size_t n = values.size();
        int64_t sum = 0;
        for (size_t i = 0; i < n; ++i) {
            // All days but the last two become zero. The test adds to `i` rather than subtracting
            // from `n`, so a list shorter than two cannot wrap round. With 371 values the last two
            // are 21000 and 9000 seconds.
            values[i] = i + 2 < n ? 0 : 9'000 + 3'000 * int64_t(i % 5);
            sum += values[i];
        }
        // The year's totals are restated to match the new values; the 30000 seconds of the
        // 371-value case come to about 8.3 hours.
        s.year->activeDays = 2;
        s.year->hours = double(sum) / 3600.0;
    }
    // A full grid of 7 rows by 24 columns, so each index is valid even where there is nothing to
    // show. Four cells out of 168 are set.
    std::vector<std::vector<int64_t>> hours(7, std::vector<int64_t>(24, 0));
    hours[5][14] = 10;
    hours[5][20] = 9;
    hours[6][13] = 6;
    hours[5][1] = 4;
    s.hours = hours;
    if (s.recent) {
        s.recent->resize(std::min<size_t>(s.recent->size(), 1));
        for (auto& c : *s.recent) c.favorite = false;
    }
    // Set but empty, which is different from leaving the part unset.
    s.published = std::vector<WS::Page>{};
    return s;
}

// The busy state with limits last read at 09:14 that day, since 33240 seconds is 9 hours 14
// minutes after midnight. Cards without windows have no reading to date, so they get no time.
WS stale(double now, const ludrel::Calendar& calendar) {
    WS s = busy(now);
    const double at = calendar.startOfDay(now) + 33'240;
    for (auto& a : s.agents)
        if (!a.windows.empty()) a.asOf = at;
    return s;
}

// The names end up in file names, so each must be unique or one state's pages would overwrite
// another's. "real" comes first and is left out when there is no stored snapshot.
std::vector<State> states(double now, const std::optional<WS>& real, const ludrel::Calendar& calendar) {
    std::vector<State> out;
    if (real) out.push_back({"real", real});
    out.push_back({"busy", busy(now)});
    out.push_back({"notes", notesOnly(now)});
    out.push_back({"empty", snapshot(now, {}, {}, std::nullopt)});
    out.push_back({"none", std::nullopt});
    out.push_back({"focus-codex", busy(now).showing({"agent:codex"})});
    // In the busy state opencode has a session but no card, so this focus leaves no limits to
    // show.
    out.push_back({"focus-none", busy(now).showing({"agent:opencode"})});
    out.push_back({"long", longTexts(now)});
    out.push_back({"fresh", fresh(now)});
    out.push_back({"stale", stale(now, calendar)});
    return out;
}

QString matrixFileName(const QString& state, bool tight, bool dark) {
    return "matrix-" + state + (tight ? "-tight" : "") + "-" + (dark ? "dark" : "light") + ".png";
}

// Uses the kind's id rather than its view, so kinds that share a view get separate files, as in
// "w-favorites-busy-tight-dark.png".
QString kindFileName(const std::string& kind, const QString& state, bool tight, bool dark) {
    return "w-" + QString::fromStdString(kind) + "-" + state + (tight ? "-tight" : "") + "-" + (dark ? "dark" : "light") + ".png";
}

// Needs at least four sizes in the standard order. The first row holds the small and medium cells,
// the second the large and extra large.
QImage matrixPage(const State& state, const std::vector<Size>& sizes, bool dark, bool tight, double now) {
    return page(state.name + tightCaption(tight),
                {{{"limits", sizes[0]}, {"limits", sizes[1]}, {"working", sizes[1]}},
                 {{"limits", sizes[2]}, {"limits", sizes[3]}, {"working", sizes[2]}}},
                state, dark, now);
}

std::optional<QImage> kindPage(const State& state, const Kind& kind, const std::vector<Size>& sizes, bool dark, bool tight,
                               double now) {
    // Without a view in the host there is nothing to paint, and `run` then writes no file for that
    // kind.
    if (!corvwidgets::host::hasView(kind.viewName())) return std::nullopt;
    std::vector<Cell> first, second;
    for (const Size& size : sizes) {
        // Sizes outside the kind's families are skipped. A row left empty by this costs no height,
        // because `page` passes over it.
        if (std::find(kind.families.begin(), kind.families.end(), size.family) == kind.families.end()) continue;
        const bool small = size.family == WidgetFamily::small || size.family == WidgetFamily::medium;
        (small ? first : second).push_back({kind.viewName(), size, kind.shown});
    }
    return page(state.name + " · " + QString::fromStdString(kind.id) + tightCaption(tight), {first, second}, state, dark, now);
}

void run(const QString& dir, bool dark, bool tight) {
    const auto& sizes = tight ? tightSizes() : standardSizes();
    // Read once, so every state and page of the run shares the same moment.
    const double now = double(std::time(nullptr));
    for (const State& state : states(now, corvwidgets::WidgetStore::read(), ludrel::Calendar::current())) {
        // `dir` must already exist, as QImage::save creates no folders. Files of the same name
        // from an earlier run are replaced.
        matrixPage(state, sizes, dark, tight, now).save(dir + "/" + matrixFileName(state.name, tight, dark), "PNG");
        for (const Kind& kind : kinds())
            if (const auto image = kindPage(state, kind, sizes, dark, tight, now))
                image->save(dir + "/" + kindFileName(kind.id, state.name, tight, dark), "PNG");
    }
}

}  // namespace corvane::WidgetMatrix

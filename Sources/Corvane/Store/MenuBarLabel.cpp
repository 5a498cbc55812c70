/*
 * Turns the state read through `Source` into the tray item's gauge, text, figures and tooltip, and
 * works out where the panel opens. `content` gathers `label`, `figures` and `staleTip` into one
 * value, and `tooltip` and `shortFigure` then work from that value and the metric alone. A limit
 * shown for one target, one agent or the pair is chosen by `tightestOf`, so the gauge and its
 * detail line name the same window. The panel's rules at the end stand apart and depend only on
 * their arguments.
 */
#include "Corvane/Store/MenuBarLabel.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "Corvane/Store/MenuBarPair.h"
#include "CorvaneTheme/Fmt.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane::MenuBarLabel {

using ludrel::LimitWindow;

namespace {

// `iconOnly` is left out although its gauge follows a limit: it gets no stale tip, and `content`
// adds it by hand for the detail line.
bool showsLimit(MenuBarMetric metric) {
    return metric == MenuBarMetric::tightestLimit || metric == MenuBarMetric::everyAccount ||
           metric == MenuBarMetric::twoLimits;
}

// A reading that is not a number shows as no reading rather than as a full or empty ring.
std::optional<double> percentOf(const std::optional<LimitWindow>& w) {
    if (!w || !std::isfinite(w->usedPercent)) return std::nullopt;
    return w->usedPercent;
}

// Zero gives an empty text, so an idle item shows no "0".
QString countText(size_t n) { return n > 0 ? QString::number(qulonglong(n)) : QString(); }

// The login a window is of; a window naming no agent is of none, which has no name or snapshot.
std::string idOf(const LimitWindow& w) { return w.accountID().value_or(std::string()); }

QString windowLine(const Source& source, const std::string& id, const LimitWindow& w) {
    return QString::fromStdString(source.limitName(id)) + ": " + QString::fromStdString(w.label) + " " +
           Fmt::percent(w.usedPercent) + staleNote(source, id);
}

// A target without windows still gets an entry, with a dash for its figure, so the other figures
// keep their places.
FigureEntry entry(const Source& source, const std::string& id) {
    FigureEntry e;
    e.id = id;
    e.figure.color = source.limitColor(id);
    if (auto w = tightest(source, id)) {
        e.figure.text = Fmt::percent(w->usedPercent);
        e.detail = windowLine(source, id, *w);
    } else {
        e.figure.text = QStringLiteral("\u2013");
        e.detail = QString::fromStdString(source.limitName(id)) + ": no reading right now";
    }
    return e;
}

}  // namespace

// The strict comparison keeps the earlier window on a tie: of 40, 70 and 70 the second is
// returned.
std::optional<LimitWindow> tightestOf(const std::vector<LimitWindow>& windows) {
    std::optional<LimitWindow> best;
    for (const auto& w : windows)
        if (!best || w.usedPercent > best->usedPercent) best = w;
    return best;
}

std::optional<LimitWindow> tightest(const Source& source, const std::string& id) {
    return tightestOf(source.windows(id));
}

// Once an agent is followed, its lack of windows gives no result rather than another agent's
// reading; the tightest of all is used only when there is no agent. An agent without an account is
// looked up under its raw name.
std::optional<LimitWindow> focused(const Source& source) {
    auto agent = source.agent();
    if (!agent) return source.tightest();
    auto account = source.account(*agent);
    return tightest(source, account ? account->id() : std::string(ludrel::rawValue(*agent)));
}

std::optional<LimitWindow> pairWindow(const Source& source) {
    std::vector<LimitWindow> each;
    for (const auto& id : source.pairIDs())
        if (auto w = tightest(source, id)) each.push_back(*w);
    return tightestOf(each);
}

std::pair<Gauge, QString> label(const Source& source) {
    const size_t working = source.workingCount();
    Gauge gauge{std::nullopt, working > 0};
    QString text;
    switch (source.metric()) {
        case MenuBarMetric::tightestLimit:
        case MenuBarMetric::everyAccount:
            // The working count stands in only when no agent is followed. A followed agent without
            // a reading leaves the text empty, so a count is not mistaken for its percent.
            if (auto w = focused(source)) {
                gauge.percent = percentOf(w);
                text = Fmt::percent(w->usedPercent);
            } else if (!source.agent()) {
                text = countText(working);
            }
            break;
        case MenuBarMetric::twoLimits:
            if (auto w = pairWindow(source)) {
                gauge.percent = percentOf(w);
                text = Fmt::percent(w->usedPercent);
            }
            break;
        case MenuBarMetric::working:
            text = countText(working);
            break;
        case MenuBarMetric::todayCost:
            // Before the first computation there is no cost, and the text reads as zero.
            text = Fmt::money(source.todayCost().value_or(0));
            break;
        case MenuBarMetric::iconOnly:
            // The gauge gets its reading but the text stays empty.
            gauge.percent = percentOf(focused(source));
            break;
    }
    return {gauge, text};
}

std::vector<FigureEntry> figures(const Source& source) {
    std::vector<std::string> ids;
    switch (source.metric()) {
        case MenuBarMetric::twoLimits: {
            ids = source.pairIDs();
            // One target with windows is enough to show the whole pair, the other then with a
            // dash. With none, the list is emptied and the tooltip falls back to its single limit
            // line.
            const bool any = std::any_of(ids.begin(), ids.end(),
                                         [&](const std::string& id) { return !source.windows(id).empty(); });
            if (!any) ids.clear();
            break;
        }
        case MenuBarMetric::everyAccount: {
            auto agent = source.agent();
            // With fewer than two tracked accounts the gauge already tells everything, so there
            // are no figures.
            if (!agent || source.trackedCount(*agent) < 2) break;
            std::vector<MenuBarPair::AccountState> states;
            for (const auto& account : source.accounts(*agent)) {
                const std::string id = account.id();
                // Each state carries whether the account has windows now and whether it could get
                // them: it is signed in and remote reads are enabled for it.
                states.push_back({id, !source.windows(id).empty(),
                                  account.signedIn && source.remoteEnabled(LimitTarget{*agent, account})});
            }
            ids = MenuBarPair::everyAccount(states);
            break;
        }
        default:
            break;
    }
    std::vector<FigureEntry> out;
    out.reserve(ids.size());
    for (const auto& id : ids) out.push_back(entry(source, id));
    return out;
}

// All three are needed: a snapshot, its stale mark and the time of its last remote reading, from
// which the age is computed.
QString staleNote(const Source& source, const std::string& id) {
    const ludrel::LimitsSnapshot* snap = source.snapshot(id);
    if (!snap || !snap->stale || !snap->remoteAt) return {};
    return " · updated " + Fmt::relative(snap->remoteAt, source.now());
}

std::optional<QString> staleTip(const Source& source) {
    const MenuBarMetric metric = source.metric();
    if (!showsLimit(metric)) return std::nullopt;
    // Must pick the window the same way as `label` and `content`, or the tip would describe
    // another limit than the gauge.
    auto w = metric == MenuBarMetric::twoLimits ? pairWindow(source) : focused(source);
    if (!w) return std::nullopt;
    const std::string id = idOf(*w);
    if (staleNote(source, id).isEmpty()) return std::nullopt;
    return windowLine(source, id, *w);
}

Content content(const Source& source) {
    Content c;
    std::tie(c.gauge, c.text) = label(source);
    c.figures = figures(source);
    c.tip = staleTip(source);
    const MenuBarMetric metric = source.metric();
    // The detail is filled whether or not the reading is stale; `tip` is set only for a stale one.
    if (showsLimit(metric) || metric == MenuBarMetric::iconOnly) {
        auto w = metric == MenuBarMetric::twoLimits ? pairWindow(source) : focused(source);
        if (w) c.detail = windowLine(source, idOf(*w), *w);
    }
    c.working = source.workingCount();
    return c;
}

QString tooltip(const Content& content, MenuBarMetric metric) {
    QStringList lines{QStringLiteral("Tovarin")};
    // Figures take precedence over the single detail line, since each brings its own.
    if (!content.figures.empty()) {
        for (const auto& e : content.figures) lines << e.detail;
    } else if (metric == MenuBarMetric::todayCost) {
        lines << "Today: " + content.text;
    } else if (metric != MenuBarMetric::working) {
        lines << (content.detail.isEmpty() ? QStringLiteral("No limit reading right now") : content.detail);
    }
    // A bare number in the ring reads as nothing in particular until it is named.
    if (metric != MenuBarMetric::working && !shortFigure(content, metric).isEmpty())
        lines << QStringLiteral("In the icon: percent used of the tightest limit");
    // The icon shows at most a dot for what is working: the count is said here in every mode.
    if (content.working > 0) lines << QString::number(qulonglong(content.working)) + " working";
    else if (metric == MenuBarMetric::working) lines << QStringLiteral("Nothing working right now");
    return lines.join('\n');
}

// The percent sign is dropped to save room: "42%" gives "42" and "100%" gives "100", which just
// fits. A working count of 1000 has four characters and gives nothing. The cost mode sets no
// percent, so its text is not drawn either.
QString shortFigure(const Content& content, MenuBarMetric metric) {
    QString figure;
    if (metric == MenuBarMetric::working) figure = content.text;
    else if (metric != MenuBarMetric::iconOnly && content.gauge.percent) figure = content.text.chopped(content.text.endsWith('%') ? 1 : 0);
    return figure.size() <= 3 ? figure : QString();
}

// The consent rule holds even for an empty target list, so the card can appear before anything was
// read. A read under way counts only when neither windows nor errors have settled the matter.
bool showsLimitsCard(ludrel::AgentID agent, const std::vector<TargetReading>& targets, bool consentGiven) {
    for (const auto& t : targets)
        if (t.windows || t.error) return true;
    const ludrel::AgentTraits& traits = ludrel::agentTraits(agent);
    if (traits.limitsNeedConsent() && !consentGiven) return true;
    return traits.remoteLimits() && std::any_of(targets.begin(), targets.end(), [](const TargetReading& t) { return t.fetching; });
}

QColor chipColor(const QColor& brand, const QColor& accent, bool dark) {
    QColor base = brand;
    if (!dark) {
        // The luminance check applies to the light appearance only. Pure yellow has 0.2126 +
        // 0.7152 = 0.93, above 0.75, so the accent replaces it.
        const QColor b = brand.toRgb();
        const double luminance = 0.2126 * b.redF() + 0.7152 * b.greenF() + 0.0722 * b.blueF();
        if (luminance > 0.75) base = accent;
    }
    const QColor hsv = base.toHsv();
    // Saturation is raised by 8 % to offset the darkening and capped at 1; a brightness of 0.9
    // comes down to 0.45, while a darker colour keeps its own.
    const double saturation = std::min(1.0, double(hsv.hsvSaturationF()) * 1.08);
    const double value = std::min(0.45, double(hsv.valueF()));
    // Qt reports a hue of -1 for greys. Zero stands in for it, which changes nothing visible
    // because a grey has no saturation.
    return QColor::fromHsvF(hsv.hsvHueF() < 0 ? 0 : hsv.hsvHueF(), saturation, value, 1.0);
}

Placement place(std::optional<QPoint> pointer, const std::vector<ScreenArea>& screens) {
    std::vector<ScreenArea> usable;
    for (const auto& s : screens)
        if (!s.frame.isEmpty()) usable.push_back(s);
    // With no usable screen an area of 432 by 200 at the origin is assumed, so the code below has
    // a screen to work with.
    if (usable.empty()) usable.push_back({QRect(0, 0, panelWindowWidth, panelMinHeight), QRect()});

    const ScreenArea* screen = &usable.front();
    if (pointer) {
        for (const auto& s : usable)
            if (s.frame.contains(*pointer)) {
                screen = &s;
                break;
            }
    }
    const QRect f = screen->frame;
    // The visible area is cut to the frame; if it is empty or lies wholly outside, the full frame
    // is used.
    const QRect v = screen->visible.isEmpty() ? f : screen->visible.intersected(f).isEmpty() ? f : screen->visible.intersected(f);
    // Without a position, the top right, where most desktops keep their tray.
    QPoint p = pointer && f.contains(*pointer) ? *pointer : QPoint(f.x() + f.width() - 240, f.y() + 4);

    // The right and bottom edges are computed as one past the last pixel, because QRect's own
    // `right()` and `bottom()` are one less.
    const int vLeft = v.x(), vRight = v.x() + v.width(), vTop = v.y(), vBottom = v.y() + v.height();
    // The left limit is applied first and the right one last, which is why the right edge wins. On
    // a screen 1920 wide, a pointer at 1900 gives 1710, which the right limit brings to 1920 - 380
    // - 6 = 1534.
    int cardX = p.x() - panelCardWidth / 2;
    if (cardX <= vLeft + 6) cardX = vLeft + 6;
    cardX = std::min(vRight - panelCardWidth - 6, cardX);

    Placement out;
    out.upward = p.y() > f.y() + f.height() / 2;
    // The window carries the card's shadow in a clear margin; near an edge that margin shrinks on the
    // edge's side, so the window never reaches past the visible area (where no compositor blends it,
    // or the desktop pushes it back, a cut-off margin cost the card its border and "Quit").
    const int width = std::min(panelWindowWidth, v.width());
    // In that example the margin would put the window at 1508, but 432 px must fit, so it moves to
    // 1488. The card then sits at 46 inside the window instead of 26, still 6 px from the screen's
    // edge.
    const int windowX = std::clamp(cardX - panelMargin, vLeft, std::max(vLeft, vRight - width));
    int top = 0, h = 0;
    if (!out.upward) {
        // Opens below the pointer or the desktop's panel, whichever is lower. With the pointer at
        // 10 and a visible area from 30 to 1080, top is 35 and the height 1041. The outer `min`
        // lets the visible edge win over the 200 px minimum.
        top = std::max(p.y(), vTop) + 5;
        h = std::min(std::max(vBottom - 4 - top, panelMinHeight), vBottom - top);
    } else {
        // The mirror case, measured from the bottom: a pointer at 1070 over a visible area from 0
        // to 1040 gives bottom 1035, height 1031 and top 4.
        const int bottom = std::min(p.y(), vBottom) - 5;
        h = std::min(std::max(bottom - (vTop + 4), panelMinHeight), bottom - vTop);
        top = bottom - h;
    }
    // Leaves the card at least 1 px high once the margin is taken off below.
    h = std::max(h, panelMargin + 1);
    out.window = QRect(windowX, top, width, h);
    // The card's x is relative to the window, so moving the window does not shift the card on
    // screen. The vertical margin lies on the side away from the pointer: above the card when
    // opening upward, below it otherwise.
    out.card = QRect(cardX - windowX, out.upward ? panelMargin : 0, panelCardWidth, h - panelMargin);
    out.maxHeight = out.card.height();
    return out;
}

}  // namespace corvane::MenuBarLabel

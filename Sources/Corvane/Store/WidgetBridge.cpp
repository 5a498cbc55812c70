/*
 * Gathers limits, live sessions, totals, usage lists and published pages into one snapshot for the
 * desktop widgets, writes it as JSON beside the agents' glyph images, and asks the widget host
 * over D-Bus to reload. start() keeps the sources and begins a chain of timed passes; each
 * update() builds a snapshot, compares it coarsely with the last one written, and writes when they
 * differ. Writing and reloading are separate steps: a reload stays pending until its interval has
 * passed, and the interval is a different one when something needs the user. The builder methods
 * read the services and leave absent whatever has no data yet.
 */
#include "Corvane/Store/WidgetBridge.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <cmath>
#include <limits>
#include <map>
#include <sys/stat.h>

#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"
#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/Analytics.h"
#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/LiveTracker.h"
#include "Corvane/Store/MenuBarChoices.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/SessionOperations.h"
#include "Corvane/Store/StaleWidgetHosts.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/PublishedPageIcon.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/ChildProcess.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace corvane {

namespace {

using WS = corvwidgets::WidgetSnapshot;
using ludrel::AgentID;

// Caps on what one snapshot carries. With 8 live sessions for each agent, the total of 48 cuts
// anything off only when more than six agents have live sessions.
constexpr int kTitleLimit = 80;
constexpr int kWorkingPerAgent = 8;
constexpr int kWorkingAll = 48;
constexpr int kWindowsShown = 4;
constexpr int kCardsPerAgent = 4;
constexpr int kFavouritesConsidered = 24;
constexpr int kPagesKept = 12;
constexpr int kUsageDays = 30;
// Sorts entries without a date last, and as the starting value of lastReload_ and lastInsightsAsk_
// makes the first interval test succeed at once.
constexpr double kDistantPast = -std::numeric_limits<double>::infinity();

// Cache reads and writes count in full. Today's total, the tiles and the cards all go through
// here, so their figures can be compared.
int64_t counted(const ludrel::TokenUsage& t) { return t.input + t.output + t.cacheRead + t.cacheWrite; }

std::string raw(AgentID agent) { return std::string(ludrel::rawValue(agent)); }

// Null when the feed has no provider for the agent; the two name helpers then fall back to the raw
// identifier.
const ludrel::AgentDescriptor* descriptorOf(const WidgetBridge::Parts& parts, AgentID agent) {
    const ludrel::AgentProvider* provider = parts.feed.provider(agent);
    return provider ? &provider->descriptor() : nullptr;
}

std::string nameOf(const WidgetBridge::Parts& parts, AgentID agent) {
    const auto* d = descriptorOf(parts, agent);
    return d ? d->name : raw(agent);
}

std::string shortNameOf(const WidgetBridge::Parts& parts, AgentID agent) {
    const auto* d = descriptorOf(parts, agent);
    return d ? d->shortName : raw(agent);
}

WS::Palette paletteOf(AgentID agent) { return WidgetBridge::palette(Themes::of(agent)); }

std::string accountColor(const AccountsService& accounts, const ludrel::AgentAccount& account) {
    // The one colour table's entry, as "#RRGGBB".
    return AccountColors::qcolor(accounts.colorChoice(account)).name(QColor::HexRgb).toUpper().toStdString();
}

// An idle session gives the same answer as an unknown one: no state. A card then shows none, while
// liveSessions() puts `open` in its place.
std::optional<WS::Session::State> stateOf(const AgentStore* store, const std::string& id) {
    if (!store) return std::nullopt;
    auto it = store->live().find(id);
    if (it == store->live().end()) return std::nullopt;
    switch (it->second) {
        case ludrel::LiveState::running: return WS::Session::State::running;
        case ludrel::LiveState::waiting: return WS::Session::State::waiting;
        case ludrel::LiveState::open: return WS::Session::State::open;
        case ludrel::LiveState::idle: return std::nullopt;
    }
    return std::nullopt;
}

// The strict comparison leaves equal dates in their incoming order under a stable sort; a missing
// date counts as the oldest.
bool stableNewestFirst(const ludrel::SessionSummary* a, const ludrel::SessionSummary* b) {
    return a->updatedAt.value_or(kDistantPast) > b->updatedAt.value_or(kDistantPast);
}

// Rounds down to the start of the minute: 125 becomes 120.
double minuteOf(double t) { return std::floor(t / 60) * 60; }

}  // namespace

// ---- Loop ----

WidgetBridge::WidgetBridge() : lastReload_(kDistantPast), lastInsightsAsk_(kDistantPast) {
    // A replaceable hook; update() skips the reload when it is empty.
    reloadAllTimelines = [] {
        auto message = QDBusMessage::createMethodCall(
            QString::fromLatin1(corvwidgets::WidgetStore::reloadService.data(),
                                qsizetype(corvwidgets::WidgetStore::reloadService.size())),
            QString::fromLatin1(corvwidgets::WidgetStore::reloadPath.data(),
                                qsizetype(corvwidgets::WidgetStore::reloadPath.size())),
            QString::fromLatin1(corvwidgets::WidgetStore::reloadInterface.data(),
                                qsizetype(corvwidgets::WidgetStore::reloadInterface.size())),
            QString::fromLatin1(corvwidgets::WidgetStore::reloadMethod.data(),
                                qsizetype(corvwidgets::WidgetStore::reloadMethod.size())));
        // Keeps the bus from launching a host just to deliver a reload.
        message.setAutoStartService(false);
        message.setDelayedReply(false);
        // Fire and forget: without a host on the bus the error reply is simply dropped.
        QDBusConnection::sessionBus().send(message);
    };
    retireStaleHosts = [] {
        auto host = StaleWidgetHosts::installedHost();
        // With no installed host to take over, former ones are left as they are.
        if (!host) return;
        // A host that ran the former program means widgets are placed: the installed one takes over.
        if (!StaleWidgetHosts::retire(*host, StaleWidgetHosts::formerPlaces(*host)).empty())
            ludrel::ChildProcess::spawnDetached(*host, {}, std::nullopt, {});
    };
}

// Callbacks hold only a weak reference to alive_ and test it before they touch a member. The
// appearance connection is not cut here, so it depends on that test.
WidgetBridge::~WidgetBridge() {
    *alive_ = false;
    if (timer_) timer_->cancel();
}

void WidgetBridge::start(Parts parts) {
    // A scripted run leaves parts_ empty, so there is no timer and a direct call of update()
    // returns at once.
    if (parts.context.prefs && parts.context.prefs->scripted()) return;
    parts_.emplace(parts);
    feed_ = &parts.feed;
    if (retireStaleHosts) retireStaleHosts();
    // A second start() replaces the first: the old timer goes here and the old appearance
    // connection below, or two chains of passes would run.
    if (timer_) timer_->cancel();
    schedule(firstDelay);
    // The widgets wear the app's appearance: a change of it is written at once, not at the next pass.
    QObject::disconnect(appearanceWatch_);
    // The feed is the connection's context object, so Qt drops the connection when the feed is
    // destroyed.
    if (parts.context.prefs)
        appearanceWatch_ = QObject::connect(parts.context.prefs, &Preferences::changed, &parts.feed,
                                            [this, alive = std::weak_ptr<bool>(alive_)](const QString& key) {
                                                if (alive.expired() || key != QLatin1String("appearance") || !parts_ || !feed_) return;
                                                // The waiting pass is replaced and not joined by
                                                // another, since each pass arranges its own
                                                // successor and a second one would double the chain.
                                                if (timer_) timer_->cancel();
                                                schedule(0);
                                            });
}

void WidgetBridge::schedule(double delay) {
    std::weak_ptr<bool> alive = alive_;
    // The timer fires once. The next pass is arranged after update() returns, so the interval
    // counts from the end of a pass, and the chain stops when the parts or the feed are gone.
    timer_ = parts_->context.scheduler->after(delay, [this, alive] {
        if (alive.expired() || !*alive.lock()) return;
        update();
        if (parts_ && feed_) schedule(passInterval);
    });
}

std::string WidgetBridge::directory() const { return folder.empty() ? corvwidgets::WidgetStore::directory() : folder; }

void WidgetBridge::update() {
    if (!parts_ || !feed_) return;
    ++passes_;
    const double now = parts_->context.scheduler->now();
    const bool refresh = now - lastInsightsAsk_ >= insightsInterval;
    auto built = snapshot(*parts_, refresh);
    if (!built) return;
    // Only a pass that built asked the caches: a pass before detection must not spend the ask.
    if (refresh) lastInsightsAsk_ = now;

    // The comparison is with the last snapshot written, not the last one built, so slow changes
    // add up until they cross a step. What gets written is the exact snapshot, not the coarse one.
    if (!lastWritten_ || coarse(*lastWritten_) != coarse(*built)) {
        const std::string dir = directory();
        std::error_code ignored;
        // An error here may be ignored because the write of the snapshot below reports it. The
        // folder is narrowed to its owner at each write, also when it existed before, as the
        // snapshot holds session titles and paths.
        std::filesystem::create_directories(dir, ignored);
        ::chmod(dir.c_str(), 0700);

        std::set<AgentID> agents;
        // Collects each agent the snapshot mentions, once; an identifier that maps to no known
        // agent gets no image.
        auto note = [&](const std::string& id) {
            if (auto a = ludrel::agentIDFromRaw(id)) agents.insert(*a);
        };
        for (const auto& a : built->agents) note(a.glyph());
        for (const auto& s : built->working) note(s.agent);
        if (built->tiles)
            for (const auto& t : *built->tiles) note(t.id);
        if (built->recent)
            for (const auto& c : *built->recent) note(c.agent);
        // The images go first, so a widget that reads the new snapshot finds the glyphs it names.
        // A failed image does not hold the snapshot back.
        writeGlyphs(agents, dir);

        auto bytes = corvwidgets::WidgetStore::encode(*built);
        if (!bytes) return;
        // A set error code means the write failed. Leaving before lastWritten_ changes makes the
        // next pass see the same difference and try again.
        if (writeFile(dir + "/snapshot.json", *bytes)) return;
        const double warn = parts_->context.prefs ? parts_->context.prefs->limitWarn() : 80;
        // Has to run before the move below empties `built`. The flag is only ever raised here, so
        // a later harmless write does not lower it before the reload goes out.
        if (!lastWritten_ || needsYou(*lastWritten_, *built, warn)) urgentPending_ = true;
        lastWritten_ = std::move(built);
        reloadPending_ = true;
    }

    // Stands outside the write block so that a reload held back by the interval is sent by a later
    // pass, even one that wrote nothing.
    const double interval = urgentPending_ ? urgentReloadInterval : reloadInterval;
    if (reloadPending_ && now - lastReload_ >= interval) {
        reloadPending_ = false;
        urgentPending_ = false;
        lastReload_ = now;
        if (reloadAllTimelines) reloadAllTimelines();
    }
}

void WidgetBridge::writeGlyphs(const std::set<AgentID>& agents, const std::string& dir) {
    for (AgentID agent : agents) {
        // An agent is drawn once per run; both its images must have been written before it counts
        // as done.
        if (glyphsWritten_.count(agent)) continue;
        bool both = true;
        for (bool dark : {false, true}) {
            QImage image(glyphPixels, glyphPixels, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, so without this the glyph's background would be
            // noise.
            image.fill(Qt::transparent);
            {
                // The inner block ends the painter before the image is encoded; an image should
                // not be saved while a painter is still active on it.
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                AgentGlyph::paint(p, QRectF(0, 0, glyphPixels, glyphPixels), agent,
                                  dark ? Appearance::dark : Appearance::light);
            }
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG")) {
                both = false;
                continue;
            }
            const std::string path = dir + "/" + corvwidgets::WidgetStore::glyphFileName(ludrel::rawValue(agent), dark);
            if (writeFile(path, std::string_view(png.constData(), size_t(png.size())))) both = false;
        }
        // An image that failed is tried again with the next written snapshot.
        if (both) glyphsWritten_.insert(agent);
    }
}

std::error_code WidgetBridge::writeFile(const std::string& path, std::string_view bytes) {
    // Mode 0600 keeps the file readable by its owner alone. The result converts to true on
    // failure, which both callers rely on.
    return ludrel::FS::writeAtomically(path, bytes, 0600u, ludrel::FS::Sync::content);
}

// ---- Change test ----

WS WidgetBridge::coarse(const WS& s) {
    // Reduces a snapshot to steps large enough to be worth a write. Today's 12,400,000 and
    // 14,900,000 tokens both become 2 while 15,000,000 becomes 3; costs of 7.00 and 8.90 both
    // become 4. The result serves comparison only, as its figures no longer have their units.
    WS c = s;
    // The build time differs from pass to pass, so it gets one fixed value; otherwise every pass
    // would write.
    c.generatedAt = kDistantPast;
    for (auto& a : c.agents)
        for (auto& w : a.windows) w.percent = std::round(w.percent);
    if (c.today) {
        c.today->tokens /= 5'000'000;
        if (c.today->cost) c.today->cost = std::round(*c.today->cost / 2);
        c.today->activeSeconds /= 600;
    }
    if (c.tiles)
        for (auto& t : *c.tiles) {
            t.tokens7d /= 5'000'000;
            if (t.cost7d) t.cost7d = std::round(*t.cost7d / 2);
            if (t.last) t.last = minuteOf(*t.last);
        }
    if (c.recent)
        for (auto& card : *c.recent) {
            card.tokens /= 1'000'000;
            if (card.cost) card.cost = std::round(*card.cost);
            if (card.updated) card.updated = minuteOf(*card.updated);
            card.spanSeconds /= 60;
            card.activeSeconds /= 60;
        }
    if (c.year) {
        // Whole-number division: 1,250 becomes 2, so a day's value counts as changed at each
        // multiple of 600.
        for (auto& v : c.year->values) v /= 600;
        c.year->hours = std::round(c.year->hours);
    }
    return c;
}

bool WidgetBridge::needsYou(const WS& from, const WS& to, double warn) {
    // A session that turns from running or waiting to open counts as newly open, just like one
    // that was not listed before.
    std::set<std::string> wasOpen;
    for (const auto& s : from.working)
        if (s.state == WS::Session::State::open) wasOpen.insert(s.id);
    for (const auto& s : to.working)
        if (s.state == WS::Session::State::open && !wasOpen.count(s.id)) return true;

    // Rows added, removed or reordered count as urgent. The size test has to come first, because
    // the loop indexes both lists with the same number.
    if (from.agents.size() != to.agents.size()) return true;
    for (size_t i = 0; i < to.agents.size(); ++i)
        if (from.agents[i].id != to.agents[i].id) return true;

    // The key joins row and window, since two rows may have windows of the same identifier.
    std::map<std::string, double> before;
    for (const auto& a : from.agents)
        for (const auto& w : a.windows) before.emplace(a.id + "/" + w.id, w.percent);
    for (const auto& a : to.agents)
        for (const auto& w : a.windows) {
            const double now = w.percent;
            auto it = before.find(a.id + "/" + w.id);
            if (it != before.end()) {
                const double p = it->second;
                // Three crossings count: up to the warning level, up to 100, and back below 100.
                // With a level of 80, 78 to 81 and 100 to 4 are urgent, while 81 to 85 and 81 to
                // 79 are not.
                if ((p < warn && warn <= now) || (p < 100 && 100 <= now) || (p >= 100 && 100 > now)) return true;
            } else if ((warn > 0 && now >= warn) || now >= 100) {
                return true;
            }
        }
    return false;
}

// ---- Palettes ----

WS::Palette WidgetBridge::palette(const AgentTheme& theme) {
    WS::Palette p;
    p.light = theme.lightSpec.gradient;
    p.dark = theme.darkSpec.gradient;
    const std::string& accent = theme.darkSpec.accent;
    // White and near-white accents are swapped for the first colour of the dark gradient; with an
    // empty gradient the accent stays.
    if (accent == "#FFFFFF" || accent == "#ECECF1")
        p.brand = theme.darkSpec.gradient.empty() ? accent : theme.darkSpec.gradient.front();
    else
        p.brand = accent;
    // The order matters to readers of the pair: light first, then dark.
    p.accent = std::vector<std::string>{theme.lightSpec.accent, theme.darkSpec.accent};
    return p;
}

// ---- Builder ----

std::optional<WidgetBridge::Shown> WidgetBridge::limitsShown(const std::vector<ludrel::LimitWindow>& windows,
                                                             const std::optional<ludrel::LimitsSnapshot>& snapshot) {
    // Without windows, an error still makes a row that carries it as a note; with neither there is
    // nothing to show, and limitRows() leaves the target out.
    if (windows.empty()) {
        if (snapshot && snapshot->error) return Shown{{}, snapshot->error, std::nullopt};
        return std::nullopt;
    }
    Shown shown;
    for (size_t i = 0; i < windows.size() && i < size_t(kWindowsShown); ++i)
        shown.windows.push_back(WS::Window{windows[i].kind, windows[i].label, windows[i].usedPercent, windows[i].resetsAt});
    // The reading's time is given only for a stale one, so its presence tells that the figures are
    // old.
    if (snapshot && snapshot->stale) shown.asOf = snapshot->remoteAt;
    return shown;
}

std::vector<WS::Choice> WidgetBridge::choices(const Parts& parts) {
    std::vector<WS::Choice> out;
    const auto& supported = LimitsService::supported();
    for (AgentID agent : parts.feed.installedAgents()) {
        const bool limits = std::find(supported.begin(), supported.end(), agent) != supported.end();
        const WS::Palette palette = paletteOf(agent);
        // The prefix keeps agent and account choices apart. An agent with several accounts keeps
        // its own entry and gets one more for each account, all with the agent's palette.
        out.push_back(WS::Choice{"agent:" + raw(agent), nameOf(parts, agent), raw(agent), limits, palette});
        const AccountsService* accounts = parts.context.accounts;
        if (accounts && accounts->isMulti(agent))
            for (const auto& account : accounts->accounts(agent))
                out.push_back(WS::Choice{"account:" + account.id(),
                                         shortNameOf(parts, agent) + " · " + accounts->visibleName(account),
                                         raw(agent), limits, palette});
    }
    return out;
}

std::optional<WS> WidgetBridge::snapshot(const Parts& parts, bool refreshInsights) {
    // Before detection the list of agents is not settled. An empty result makes update() leave
    // both the written file and the insights ask untouched.
    if (!parts.feed.detected()) return std::nullopt;
    const AppContext& context = parts.context;
    WS s;

    s.agents = limitRows(parts);
    s.working = liveSessions(parts);

    if (auto today = parts.analytics.todayTotals()) {
        // Without preferences costs are shown. A hidden cost is absent, not zero, so it cannot be
        // taken for a free day.
        const bool showCost = !context.prefs || context.prefs->showCost();
        s.today = WS::Totals{counted(today->tokens), showCost ? std::optional<double>(today->cost) : std::nullopt,
                             today->prompts, today->activeSeconds};
    }
    s.generatedAt = context.scheduler ? context.scheduler->now() : 0;
    // Left unset when the app follows the system.
    if (context.prefs && context.prefs->appearance() != AppearanceMode::system)
        s.appearance = context.prefs->appearance() == AppearanceMode::dark ? "dark" : "light";
    s.choices = choices(parts);
    insights(parts, refreshInsights, s);
    return s;
}

std::vector<WS::Agent> WidgetBridge::limitRows(const Parts& parts) {
    const LimitsService* limits = parts.context.limits;
    const AccountsService* accounts = parts.context.accounts;
    if (!limits) return {};
    std::vector<AgentID> order;
    const auto menuAgent = parts.menuBar.agent();
    // The menu bar's agent leads and needs no reading to be listed; other installed agents join
    // when at least one of their targets has a snapshot.
    if (menuAgent) order.push_back(*menuAgent);
    for (AgentID agent : parts.feed.installedAgents()) {
        if (std::find(order.begin(), order.end(), agent) != order.end()) continue;
        for (const auto& target : limits->targets(agent))
            if (limits->snapshots.count(target.id())) {
                order.push_back(agent);
                break;
            }
    }
    std::optional<std::string> pinned;
    if (menuAgent) {
        auto account = parts.menuBar.account(*menuAgent);
        pinned = account ? account->id() : raw(*menuAgent);
    }
    std::vector<WS::Agent> withWindows, notesOnly;
    for (AgentID agent : order) {
        auto targets = limits->targets(agent);
        // Brings the pinned target to the front and leaves the others in order: a, b, c with b
        // pinned becomes b, a, c.
        std::stable_sort(targets.begin(), targets.end(), [&](const LimitTarget& a, const LimitTarget& b) {
            return (pinned && a.id() == *pinned) > (pinned && b.id() == *pinned);
        });
        const bool multi = accounts && accounts->isMulti(agent);
        for (const auto& target : targets) {
            const std::string id = target.id();
            std::optional<ludrel::LimitsSnapshot> reading;
            if (auto it = limits->snapshots.find(id); it != limits->snapshots.end()) reading = it->second;
            auto shown = limitsShown(limits->windows(id), reading);
            if (!shown) continue;
            // Account name and colour appear only when the agent has several accounts; otherwise
            // the row carries the agent's full name.
            const bool accountShown = target.account && multi;
            WS::Agent row;
            row.id = id;
            row.name = accountShown ? shortNameOf(parts, agent) : nameOf(parts, agent);
            row.agent = raw(agent);
            if (accountShown) {
                row.account = accounts->visibleName(*target.account);
                row.accountColor = accountColor(*accounts, *target.account);
            }
            if (reading) row.plan = reading->plan;
            row.windows = std::move(shown->windows);
            row.palette = paletteOf(agent);
            const AgentStore* store = parts.feed.existingStore(agent);
            // The store counts for the whole agent, so a row for one of several accounts says 0
            // and does not repeat the agent's total.
            row.working = accountShown || !store ? 0 : store->workingCount();
            row.note = shown->note;
            row.asOf = shown->asOf;
            (row.windows.empty() ? notesOnly : withWindows).push_back(std::move(row));
        }
    }
    // Rows with no windows follow all rows that have some, even when they belong to the menu bar's
    // agent.
    for (auto& row : notesOnly) withWindows.push_back(std::move(row));
    return withWindows;
}

std::vector<WS::Session> WidgetBridge::liveSessions(const Parts& parts) {
    std::vector<WS::Session> out;
    std::vector<const ludrel::SessionSummary*> live;
    for (const auto& session : parts.live.workingSessions()) live.push_back(&session);
    for (const auto& session : parts.live.openSessions()) live.push_back(&session);
    // Working and open sessions are merged before the caps apply, so the caps keep the newest of
    // both kinds together.
    std::stable_sort(live.begin(), live.end(), stableNewestFirst);
    std::map<AgentID, int> perAgent;
    for (const ludrel::SessionSummary* session : live) {
        // An agent's ninth session is passed over and the loop goes on, leaving room for other
        // agents; the total cap below ends it.
        if (++perAgent[session->agent()] > kWorkingPerAgent) continue;
        if (out.size() >= size_t(kWorkingAll)) break;
        WS::Session w;
        w.id = session->id();
        w.agent = raw(session->agent());
        w.account = ludrel::AccountTag::id(session->agent(), session->account());
        w.title = ludrel::TextClean::oneLine(session->title, kTitleLimit);
        w.project = session->projectName();
        // The tracker listed the session as live, so `open` stands in when the store is absent or
        // has no live state for it.
        w.state = stateOf(parts.feed.existingStore(session->agent()), session->id()).value_or(WS::Session::State::open);
        if (auto it = parts.live.liveSince().find(session->id()); it != parts.live.liveSince().end()) w.since = it->second;
        w.palette = paletteOf(session->agent());
        out.push_back(std::move(w));
    }
    return out;
}

// ---- Insight lists ----

void WidgetBridge::insights(const Parts& parts, bool refresh, WS& into) {
    const AppContext& context = parts.context;
    const bool showCost = !context.prefs || context.prefs->showCost();
    // Either result may be null while nothing is computed; the matching parts of the snapshot then
    // stay unset, which differs from an empty list.
    const auto* overview = parts.analytics.overviewData(refresh);
    const auto* usage = parts.analytics.usageData(Analytics::UsageRange::days(kUsageDays), refresh);
    into.corv = palette(Themes::corv());

    if (overview) {
        std::vector<WS::Tile> tiles;
        for (AgentID agent : parts.feed.installedAgents()) {
            WS::Tile t;
            t.id = raw(agent);
            t.name = nameOf(parts, agent);
            t.palette = paletteOf(agent);
            auto totals = overview->byAgent7.find(agent);
            const bool has = totals != overview->byAgent7.end();
            t.tokens7d = has ? counted(totals->second.tokens) : 0;
            // An agent without totals costs 0; with costs hidden the field stays absent.
            if (showCost) t.cost7d = has ? totals->second.cost : 0.0;
            if (const AgentStore* store = parts.feed.existingStore(agent)) {
                t.sessions = store->stats().interactive;
                // Takes the first session in the store's order that no program started, and stops
                // there even if it has no date.
                for (const auto& session : store->sessions())
                    if (!session.isProgrammatic) {
                        t.last = session.updatedAt;
                        break;
                    }
                t.working = store->workingCount();
            }
            tiles.push_back(std::move(t));
        }
        into.tiles = std::move(tiles);
    }

    if (usage) {
        std::vector<WS::Project> projects;
        for (const auto& p : usage->projects)
            projects.push_back(WS::Project{p.name, p.count, p.tokens, showCost ? std::optional<double>(p.cost) : std::nullopt});
        into.projects = std::move(projects);
        const auto& heat = usage->heat;
        // The bounds test protects the iterator arithmetic below. Today's value is included and
        // later days are cut: an index of 2 gives three values.
        if (!heat.values.empty() && heat.todayIndex >= 0 && heat.todayIndex < int64_t(heat.values.size()))
            into.year = WS::Year{heat.start,
                                 std::vector<int64_t>(heat.values.begin(), heat.values.begin() + heat.todayIndex + 1),
                                 heat.activeDays, heat.hours};
        std::vector<std::vector<int64_t>> grid;
        for (const auto& row : usage->punch) grid.emplace_back(row.begin(), row.end());
        into.hours = std::move(grid);
    }

    into.recent = cards(parts, showCost);

    const auto& installed = parts.feed.installedAgents();
    std::vector<WS::Page> pages;
    // When no installed agent can publish pages, the list is still assigned, but empty.
    if (context.pages && std::any_of(installed.begin(), installed.end(),
                                     [](AgentID a) { return ludrel::agentTraits(a).publishedPages; })) {
        const auto& store = context.pages->store();
        std::vector<const PublishedPages::Entry*> entries;
        for (const auto& [url, entry] : store.pages) entries.push_back(&entry);
        // Used for both the order and the time shown, so the list reads in the order of its own
        // dates.
        auto when = [](const PublishedPages::Entry* e) { return e->lastAt ? e->lastAt : e->firstAt; };
        std::stable_sort(entries.begin(), entries.end(), [&](const auto* a, const auto* b) {
            return when(a).value_or(kDistantPast) > when(b).value_or(kDistantPast);
        });
        for (size_t i = 0; i < entries.size() && i < size_t(kPagesKept); ++i) {
            const auto& e = *entries[i];
            WS::Page page;
            page.url = e.url;
            std::string title = ludrel::TextClean::oneLine(e.title.value_or(""), kTitleLimit);
            // The test follows the cleaning, so a title that cleans to nothing also gives way to
            // the session's title, then to the fixed text.
            if (title.empty()) title = ludrel::TextClean::oneLine(e.sessionTitle.value_or(""), kTitleLimit);
            page.title = title.empty() ? "Untitled page" : title;
            if (e.accountEmail) {
                page.account = e.accountEmail;
            } else if (e.accountUUID) {
                // An account known by identifier alone gets its address from the stored table, or
                // stays unnamed.
                if (auto it = store.emails.find(*e.accountUUID); it != store.emails.end()) page.account = it->second;
            }
            page.at = when(&e);
            page.symbol = std::string(PublishedPageIcon::symbol(e.icon, e.kind));
            pages.push_back(std::move(page));
        }
    }
    into.published = std::move(pages);
}

std::vector<WS::Card> WidgetBridge::cards(const Parts& parts, bool showCost) {
    std::vector<const ludrel::SessionSummary*> gathered;
    // Session identifiers already gathered, so a favourite that is also among an agent's first
    // sessions makes one card.
    std::set<std::string> taken;
    for (AgentID agent : parts.feed.installedAgents()) {
        const AgentStore* store = parts.feed.existingStore(agent);
        if (!store) continue;
        int count = 0;
        for (const auto& session : store->sessions()) {
            if (count >= kCardsPerAgent) break;
            // Skipped sessions do not use up the agent's four places.
            if (session.isProgrammatic || session.isEmpty()) continue;
            if (taken.insert(session.id()).second) gathered.push_back(&session);
            ++count;
        }
    }
    // `gathered` keeps pointers to this list's entries, so it must stay a local that lives until
    // the cards are built.
    const ludrel::SessionList favourites = parts.operations.favoriteSessions();
    int considered = 0;
    for (const auto& session : favourites) {
        // Counts favourites looked at, not added: if 5 of the first 24 already have a card, 19
        // more follow.
        if (considered++ >= kFavouritesConsidered) break;
        if (taken.insert(session.id()).second) gathered.push_back(&session);
    }

    const AccountsService* accounts = parts.context.accounts;
    const auto* favorites = parts.context.prefs ? &parts.context.prefs->favorites() : nullptr;
    std::vector<WS::Card> out;
    out.reserve(gathered.size());
    for (const ludrel::SessionSummary* s : gathered) {
        const AgentStore* store = parts.feed.existingStore(s->agent());
        WS::Card c;
        c.id = s->id();
        c.agent = raw(s->agent());
        c.title = ludrel::TextClean::oneLine(s->title, kTitleLimit);
        const std::string cwd = s->cwdShort();
        c.path = cwd.empty() ? s->projectName() : cwd;
        if (s->gitBranch) c.branch = std::string(*s->gitBranch);
        c.state = stateOf(store, s->id());
        c.updated = s->updatedAt;
        c.created = s->createdAt;
        c.spanSeconds = s->spanMs() / 1000;
        c.activeSeconds = s->activeMs / 1000;
        if (auto primary = s->primaryModel()) {
            std::string model = Fmt::model(QString::fromStdString(*primary)).toStdString();
            // The primary model is named and the others are counted: three models give the name
            // followed by " +2".
            if (s->models.size() >= 2) model += " +" + std::to_string(s->models.size() - 1);
            c.model = std::move(model);
        }
        c.tokens = counted(s->tokens);
        // Absent when costs are hidden, when the agent has no store, or when the store has no
        // entry for the session.
        if (showCost && store)
            if (auto it = store->meta().find(s->id()); it != store->meta().end()) c.cost = it->second.cost;
        c.prompts = s->promptCount;
        c.artifacts = s->artifactCount;
        c.favorite = favorites && favorites->count(s->id());
        c.palette = paletteOf(s->agent());
        c.named = s->hasCustomTitle();
        c.account = ludrel::AccountTag::id(s->agent(), s->account());
        // Reads c.account, which the line above has just set; name and colour follow only when the
        // agent has several accounts and this one is found.
        if (accounts && accounts->isMulti(s->agent()))
            if (auto account = accounts->account(*c.account)) {
                c.accountName = accounts->visibleName(*account);
                c.accountColor = accountColor(*accounts, *account);
            }
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace corvane

/*
 * Ties the application's state objects together: it wires the feed's signals to live status,
 * renames, navigation and toasts, runs the start-up sequence and turns incoming links into
 * navigation. start() sets the feed going, and the feed's firstScansFinished then leads to
 * bootstrapFinish(), which starts what depends on complete session lists. Links enter through
 * open(), which picks a sidebar selection and a dashboard path and then raises the window. The
 * parts share services_ and feed_, so these must exist before the others.
 */
#include "Corvane/Store/AppModel.h"

#include <QPointer>
#include <QUrlQuery>
#include <algorithm>
#include <chrono>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/AppIdentity.h"
#include "Corvane/Store/AISummaries.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/PublishedPages.h"
#include "CorvaneTheme/QtString.h"

namespace corvane {

using ludrel::AgentID;
using ludrel::SessionSummary;

namespace {

// Once every installed agent was scanned, the index holds all of its sessions: summaries of the
// others are dropped. Read from the index rather than the stores, which may still wait for the
// user to stop scrolling.
void pruneSummaries(const AppContext& services, const SessionFeed& feed) {
    if (!services.summaries || !services.index) return;
    const std::set<AgentID> agents(feed.installedAgents().begin(), feed.installedAgents().end());
    // Becomes null if the summaries object is deleted while the worker reads the index; it is
    // tested only in the posted step, where prune() is called.
    QPointer<AISummaries> summaries(services.summaries);
    std::shared_ptr<ludrel::SessionIndex> index = services.index;
    Scheduler* scheduler = services.scheduler;
    scheduler->backgroundLow([summaries, index, agents, scheduler] {
        // Collected across all the agents before anything is pruned, so prune() gets one complete
        // set of ids to keep, together with the agents that set speaks for.
        auto ids = std::make_shared<std::set<std::string>>();
        for (AgentID agent : agents) {
            const ludrel::SessionList list = index->cachedSummaries(agent);
            for (size_t i = 0; i < list.size(); ++i) ids->insert(list[i].id());
        }
        scheduler->post([summaries, ids, agents] {
            if (summaries) summaries->prune(*ids, agents);
        });
    });
}
}  // namespace

// The members are built from services_, not from the parameter, which has been moved from by then.
// `prefs` must be set, as it is dereferenced here.
AppModel::AppModel(AppContext services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      feed_(services_),
      live_(services_, feed_),
      navigation_(services_),
      operations_(services_, feed_, live_),
      menuBar_(services_, feed_),
      dashboards_(*services_.prefs) {
    connect(&feed_, &SessionFeed::firstScansFinished, this, &AppModel::bootstrapFinish);
    // A group of rescans brings new sessions: their live status follows at once.
    connect(&feed_, &SessionFeed::rescansFinished, this, [this] { live_.refresh(); });
    // Renames held back because of a session's live state get another try each time a fresh live
    // status has been applied.
    connect(&live_, &LiveTracker::liveApplied, &operations_, &SessionOperations::applyPendingRenames);
    // A new detection can drop the agent whose dashboard is on view; the selection then falls back
    // to the overview instead of naming an agent that is not installed.
    connect(&feed_, &SessionFeed::detectionReloaded, this, [this] {
        if (auto agent = navigation_.selection().agentValue())
            if (!feed_.isInstalled(*agent)) navigation_.setSelection(SidebarItem::overview());
    });
    // What the index says about its own files happens once (a file moved aside, a save that failed):
    // the user is told as it happens; the feed keeps the list.
    connect(&feed_, &SessionFeed::indexReported, this, [this](const QStringList& sentences) {
        for (const QString& s : sentences) services_.showToast(s, ToastKind::warning);
    });
    connect(&navigation_, &NavigationState::bringForwardRequested, this, [this] {
        if (services_.showMainWindow) services_.showMainWindow();
    });
}

AppModel::~AppModel() = default;

// Made on first use. Analytics keeps its own copy of the context, so a service pointer changed in
// services_ after that does not reach it.
Analytics& AppModel::analytics() {
    if (!analytics_) analytics_ = std::make_unique<Analytics>(feed_, services_);
    return *analytics_;
}

// ---- start-up and quit ----

void AppModel::start() {
    // A second call does nothing, which keeps the feed from being started twice.
    if (feed_.started()) return;
    feed_.start();
    for (AgentID agent : feed_.installedAgents()) dashboards_.of(agent);
}

void AppModel::bootstrapFinish() {
    feed_.startWatchers();
    startTickers();
    services_.limits->start(&feed_);
    // Placed after the first scans because Analytics turns down a first computation while they are
    // awaited; an earlier call would only be remembered for a retry.
    analytics().prewarm();
    pruneSummaries(services_, feed_);
    Q_EMIT bootstrapFinished();
}

void AppModel::startTickers() {
    live_.start();
    feed_.startClock();
}

bool AppModel::flushBeforeQuit(double timeout) {
    // Seconds to whole milliseconds, cut off rather than rounded: 1.5 gives 1500 and 0.0004 gives
    // 0. A negative timeout counts as 0.
    const auto bound = std::chrono::milliseconds(static_cast<int64_t>(std::max(0.0, timeout) * 1000));
    return services_.index->flushAtQuit(bound);
}

// ---- links ----

std::optional<QUrl> AppModel::publishedPage(const QUrl& url) {
    if (url.scheme() != q(ludrel::AppIdentity::urlScheme) || url.host() != "published") return std::nullopt;
    const QUrlQuery query(url);
    if (!query.hasQueryItem("url")) return std::nullopt;
    // The link travels percent-encoded inside the query, so %3A and %2F must become ':' and '/'
    // again before it is normalized.
    const QString value = query.queryItemValue("url", QUrl::FullyDecoded);
    auto link = PublishedPages::normalizedLink(value.toStdString());
    if (!link) return std::nullopt;
    // Strict parsing refuses a malformed address instead of repairing it, so what gets opened is
    // the normalized link or nothing.
    QUrl page(QString::fromStdString(*link), QUrl::StrictMode);
    if (!page.isValid()) return std::nullopt;
    return page;
}

void AppModel::open(const QUrl& url) {
    if (url.scheme().isEmpty() || url.scheme() != q(ludrel::AppIdentity::urlScheme)) return;
    // Slashes are stripped while the path is still encoded, so only real separators go: "/a%2F/"
    // becomes "a%2F" and then "a/". Decoding first would lose the slash that belongs to the
    // argument.
    QString path = url.path(QUrl::FullyEncoded);
    while (path.startsWith('/')) path.remove(0, 1);
    while (path.endsWith('/')) path.chop(1);
    const QString argument = QUrl::fromPercentEncoding(path.toUtf8());
    const QString host = url.host();
    auto isInstalled = [this](AgentID a) { return feed_.isInstalled(a); };

    if (host == "session") {
        // openSession() raises the window itself, and only for a session the feed knows; an
        // unknown id leaves selection and window as they were.
        openSession(argument.toStdString());
        return;
    }
    if (host == "usage") {
        navigation_.setSelection(SidebarItem::usage());
    } else if (host == "published") {
        if (auto page = publishedPage(url)) {
            // The page opens in the desktop's handler, so the main window is not brought forward.
            // A link that publishedPage() refuses goes on to the list of published pages below.
            if (services_.openExternal) services_.openExternal(*page);
            return;
        }
        // The first match in allAgentIDs() order wins when several installed agents publish pages;
        // with none, the overview is shown.
        auto publisher = std::find_if(ludrel::allAgentIDs().begin(), ludrel::allAgentIDs().end(), [&](AgentID a) {
            return ludrel::agentTraits(a).publishedPages && isInstalled(a);
        });
        if (publisher != ludrel::allAgentIDs().end()) {
            navigation_.setSelection(SidebarItem::agent(*publisher));
            dashboards_.of(*publisher).setPath({"published-pages"});
        } else {
            navigation_.setSelection(SidebarItem::overview());
        }
    } else if (host == "agent") {
        auto agent = ludrel::agentIDFromRaw(argument.toStdString());
        if (agent && isInstalled(*agent)) {
            navigation_.setSelection(SidebarItem::agent(*agent));
            DashboardState& dash = dashboards_.of(*agent);
            // Clears whatever subpage was open before, so the link lands on the dashboard's top
            // level.
            dash.setPath({});
            const QUrlQuery query(url);
            if (query.hasQueryItem("account")) {
                const std::string account = query.queryItemValue("account", QUrl::FullyDecoded).toStdString();
                // An account the service does not know is ignored, and the dashboard keeps the
                // account it had.
                if (services_.accounts->account(account)) dash.setAccount(account);
            }
        } else {
            navigation_.setSelection(SidebarItem::overview());
        }
    } else {
        // An unknown host still gets a visible answer: the overview, with the window brought
        // forward.
        navigation_.setSelection(SidebarItem::overview());
    }
    navigation_.bringForward();
}

void AppModel::openSession(const std::string& id) {
    const SessionSummary* s = feed_.session(id);
    if (!s) return;
    const AgentID agent = s->agent();
    navigation_.setSelection(SidebarItem::agent(agent));
    dashboards_.of(agent).setPath({id});
    navigation_.bringForward();
}

}  // namespace corvane

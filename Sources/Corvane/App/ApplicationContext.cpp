/*
 * Creates the application's services, wires them to each other and hands them out as an
 * AppContext. Services that need only earlier members are made in the initializer list; the
 * network client, the remote limits, the unlock watcher and the summaries follow in the
 * constructor body. The wiring relies on raw pointers and references between members, so their
 * order of declaration in the class decides what may use what, both at start and at destruction.
 */
#include "Corvane/App/ApplicationContext.h"

#include <QDateTime>

#include "Corvane/Store/DBusNotificationSink.h"
#include "Corvane/Store/Notifier.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/PriceRefresh.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/ScrollDeferral.h"
#include "Ludrel/Usage/Pricing.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/QtHttpClient.h"
#include "Corvane/Store/RemoteLimits.h"
#include "Corvane/Store/SecretStore.h"
#include "Corvane/Store/UnlockWatcher.h"
#include "Ludrel/Model/LimitsPass.h"
#include "Ludrel/Util/AppIdentity.h"
#include "Corvane/Store/AISummaries.h"
#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Store/LiveUpdateEnvironment.h"
#include "Corvane/Store/Updater.h"
#include "Corvane/Store/WidgetBridge.h"
#include "Corvane/Views/Components/OpenExternal.h"
#include "Corvane/Views/Overlay/Toaster.h"

namespace corvane {

namespace {

// The one updater, over the live environment; its folder is the support folder's "Updates.noindex".
std::unique_ptr<Updater> makeUpdater(Preferences& prefs) {
    Updater::Options options;
    options.scripted = scriptedRun();
    // Asked when the updater calls it, not now. It holds a reference to the preferences, which are
    // declared before the updater and so outlive it.
    options.priorInstall = [&prefs] { return prefs.onboarded(); };
    return std::make_unique<Updater>(std::make_shared<LiveUpdateEnvironment>(&prefs, LiveUpdateEnvironment::Options{}),
                                     std::move(options));
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here. prefs_
// has to precede accounts_, notifier_ and updater_, and accounts_ has to precede limits_, because
// their initializers use those objects. Moving a declaration can therefore break this list.
ApplicationContext::ApplicationContext(Scheduler& scheduler, ScrollDeferral& scroll, std::shared_ptr<ludrel::SessionIndex> index)
    : scheduler_(scheduler),
      scroll_(scroll),
      prefs_(std::make_unique<Preferences>(Preferences::userFilePath(), scriptedRun())),
      sink_(std::make_unique<DBusNotificationSink>()),
      accounts_(std::make_unique<AccountsService>(prefs_.get(), &scheduler)),
      notifier_(std::make_unique<Notifier>(*prefs_, *accounts_, *sink_,
                                           [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })),
      toaster_(std::make_unique<Toaster>()),
      limits_(std::make_unique<LimitsService>(*accounts_)),
      // A scripted run (a headless check) leaves the user's record alone.
      pages_(std::make_unique<PublishedPages>(scriptedRun() ? std::nullopt
                                                            : std::optional<std::string>(ludrel::AppIdentity::supportDirectory() +
                                                                                         "/published-pages.json"),
                                              &scheduler)),
      updater_(makeUpdater(*prefs_)),
      bridge_(std::make_unique<WidgetBridge>()),
      index_(index ? std::move(index) : std::make_shared<ludrel::SessionIndex>()) {
    // Must exist before remote_, which is given a reference to it.
    http_ = std::make_unique<QtHttpClient>(ludrel::LimitsRequest::idleTimeout, ludrel::LimitsRequest::totalTimeout);
    VendorHosts hosts;
    const auto& saved = prefs_->vendorHosts();
    // Each saved key is paired with the address of the field it overrides. A missing or empty
    // entry leaves the field at its VendorHosts default: with only "openai" saved, hosts.openai
    // changes and the other three stay.
    for (auto [key, field] : {std::pair{"anthropic", &hosts.anthropic}, std::pair{"openai", &hosts.openai},
                              std::pair{"github", &hosts.github}, std::pair{"codeAssist", &hosts.codeAssist}})
        if (auto it = saved.find(key); it != saved.end() && !it->second.empty()) *field = it->second;
    // Secrets are read through the callback when RemoteLimits asks for one, not here. The hosts
    // must be filled in by now, as they are handed over in this call.
    remote_ = std::make_unique<RemoteLimits>(*http_, [](const std::string& service) { return SecretStore::read(service); },
                                             ludrel::AppIdentity::homeDirectory(), hosts);
    LimitsService::Services s;
    s.scheduler = &scheduler_;
    s.prefs = prefs_.get();
    s.notifier = notifier_.get();
    const bool scripted = scriptedRun();
    // Captures the bare RemoteLimits pointer. That holds because remote_ is declared before
    // limits_ and is destroyed after it. The scripted flag is fixed here and goes along with each
    // fetch.
    s.fetch = [remote = remote_.get(), scripted](ludrel::AgentID agent, const std::optional<ludrel::AgentAccount>& account,
                                                 bool consent, double now) {
        return remote->fetch(agent, account, consent, scripted, now);
    };
    s.historyFile = ludrel::AppIdentity::supportDirectory() + "/limits-history.json";
    s.scripted = scripted;
    // limits_ was made with the accounts alone; the rest can only arrive now, since the fetch
    // needs remote_. s is moved from and must not be used afterwards.
    limits_->attach(std::move(s));
    unlock_ = std::make_unique<UnlockWatcher>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    // Connected after attach(), so a retry finds the services already set. Qt drops the connection
    // when either object is destroyed.
    QObject::connect(unlock_.get(), &UnlockWatcher::unlocked, limits_.get(), &LimitsService::retryAfterUnlock);
    // The summaries also get borrowed pointers; prefs_ is declared earlier and outlives them.
    AISummaries::Services ai;
    ai.scheduler = &scheduler_;
    ai.prefs = prefs_.get();
    ai.supportDirectory = ludrel::AppIdentity::supportDirectory();
    ai.scripted = scripted;
    summaries_ = std::make_unique<AISummaries>(std::move(ai));
}

// Defaulted here and not in the header, where several services are only forward-declared:
// unique_ptr needs the complete type to delete it. Members go in reverse order of declaration, so
// limits_ ends before remote_, and remote_ before http_.
ApplicationContext::~ApplicationContext() = default;

void showToastOn(Toaster& toaster, const QString& message, ToastKind kind, const QString& actionTitle,
                 std::function<void()> action) {
    // Translates between two separate enums. A value outside the three cases would show as
    // success.
    Toaster::Kind shown = Toaster::Kind::success;
    switch (kind) {
    case ToastKind::success: shown = Toaster::Kind::success; break;
    case ToastKind::warning: shown = Toaster::Kind::warning; break;
    case ToastKind::error: shown = Toaster::Kind::error; break;
    }
    std::optional<Toaster::Action> act;
    // The run decides whether there is an action: a title without one gives a plain toast.
    if (action) act = Toaster::Action{actionTitle, std::move(action)};
    toaster.show(message, shown, std::move(act));
}

// Builds a new context on each call. Its service pointers and the callbacks that capture them are
// borrowed, so they must not be used once this object is gone.
AppContext ApplicationContext::context() const {
    AppContext c;
    c.scheduler = &scheduler_;
    c.prefs = prefs_.get();
    c.scroll = &scroll_;
    c.notifier = notifier_.get();
    c.toaster = toaster_.get();
    c.accounts = accounts_.get();
    c.limits = limits_.get();
    c.pricing = &ludrel::PricingTable::shared();
    // Read from the preferences at this moment; a context made earlier keeps its old address.
    // Without a saved one the default applies.
    c.priceSource = prefs_->priceTableAddress().value_or(PriceRefresh::defaultAddress);
    // Holds its own copy of the address, so later changes to priceSource in a context do not reach
    // this callback.
    c.refreshPrices = [http = http_.get(), address = c.priceSource] {
        return PriceRefresh::run(*http, address, ludrel::PricingTable::shared(), ludrel::PricingTable::refreshedFilePath());
    };
    c.useBuiltInPrices = [] {
        // Gets the same file path as the refresh above, so both work on one record of refreshed
        // prices.
        ludrel::PricingTable::shared().useBuiltIn(ludrel::PricingTable::bundledRows(),
                                                  ludrel::PricingTable::refreshedFilePath());
    };
    c.pages = pages_.get();
    c.summaries = summaries_.get();
    c.updater = updater_.get();
    c.bridge = bridge_.get();
    // The registry keeps ownership; the context lists bare pointers in the registry's order.
    for (const auto& reader : ludrel::ProviderRegistry::all()) c.readers.push_back(reader.get());
    c.processes = [] { return ludrel::ProcessProbe::snapshot(); };
    // The one shared service: a context that is still held keeps the index alive.
    c.index = index_;
    c.switches = Switches::current();
    // The callbacks capture the toaster itself, not this object, and context() stays const.
    Toaster* toaster = toaster_.get();
    c.toast = [toaster](const QString& message, ToastKind kind) { showToastOn(*toaster, message, kind); };
    c.toastWithAction = [toaster](const QString& message, ToastKind kind, const QString& title, std::function<void()> run) {
        showToastOn(*toaster, message, kind, title, std::move(run));
    };
    // Through the application's one opener, which says so in a toast when nothing opens the link.
    c.openExternal = [](const QUrl& url) { corvane::openExternal(url); };
    return c;
}

}  // namespace corvane

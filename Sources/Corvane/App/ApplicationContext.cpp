#include "Corvane/App/ApplicationContext.h"

#include <QDateTime>
#include <QDesktopServices>

#include "Corvane/Store/Notifier.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/ScrollDeferral.h"
#include "Ludrel/Usage/Pricing.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Store/Updater.h"
#include "Corvane/Store/WidgetBridge.h"
#include "Corvane/Views/Components/Toaster.h"

namespace corvane {

ApplicationContext::ApplicationContext(Scheduler& scheduler, ScrollDeferral& scroll)
    : scheduler_(scheduler),
      scroll_(scroll),
      prefs_(std::make_unique<Preferences>(Preferences::userFilePath(), scriptedRun())),
      sink_(std::make_unique<DBusNotificationSink>()),
      accounts_(std::make_unique<AccountsService>()),
      notifier_(std::make_unique<Notifier>(*prefs_, *accounts_, *sink_,
                                           [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })),
      toaster_(std::make_unique<Toaster>()),
      limits_(std::make_unique<LimitsService>(*accounts_)),
      pages_(std::make_unique<PublishedPages>()),
      updater_(std::make_unique<Updater>()),
      bridge_(std::make_unique<WidgetBridge>()),
      index_(std::make_shared<ludrel::SessionIndex>()) {}

ApplicationContext::~ApplicationContext() = default;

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
    c.pages = pages_.get();
    c.updater = updater_.get();
    c.bridge = bridge_.get();
    for (const auto& reader : ludrel::ProviderRegistry::all()) c.readers.push_back(reader.get());
    c.processes = [] { return ludrel::ProcessProbe::snapshot(); };
    c.index = index_;
    Toaster* toaster = toaster_.get();
    c.toast = [toaster](const QString& message, ToastKind kind) { toaster->show(message, kind); };
    c.openExternal = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return c;
}

}  // namespace corvane

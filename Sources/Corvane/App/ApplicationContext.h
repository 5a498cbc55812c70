#pragma once
// The running application's own services, made once at start-up and kept for the life of the
// process: the user's settings, the desktop notifier, the toasts, the accounts, limits and prices,
// the published-pages record, the updater and the widget bridge, the registered readers and the
// session index in the user's support folder. `context` hands them to the root state.

#include <memory>

#include "Corvane/Store/AppContext.h"

namespace corvane {

class AISummaries;
class DBusNotificationSink;
class QtHttpClient;
class RemoteLimits;
class UnlockWatcher;

// Shows a toast of the state's kind on a toast model, with its action when it has a title and a run.
void showToastOn(Toaster& toaster, const QString& message, ToastKind kind, const QString& actionTitle = {},
                 std::function<void()> action = {});

class ApplicationContext final {
public:
    // `index`: the session index to use (one whose reading began earlier); none: one of its own.
    ApplicationContext(Scheduler& scheduler, ScrollDeferral& scroll, std::shared_ptr<ludrel::SessionIndex> index = {});
    ~ApplicationContext();
    ApplicationContext(const ApplicationContext&) = delete;
    ApplicationContext& operator=(const ApplicationContext&) = delete;

    // Every service set, toasts shown on `toaster`; the window's hooks (`isModal`) are the caller's.
    AppContext context() const;

    Preferences& prefs() const { return *prefs_; }
    Notifier& notifier() const { return *notifier_; }
    Toaster& toaster() const { return *toaster_; }
    Updater& updater() const { return *updater_; }
    WidgetBridge& bridge() const { return *bridge_; }

private:
    Scheduler& scheduler_;
    ScrollDeferral& scroll_;
    std::unique_ptr<Preferences> prefs_;
    std::unique_ptr<DBusNotificationSink> sink_;
    std::unique_ptr<AccountsService> accounts_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<Toaster> toaster_;
    std::unique_ptr<QtHttpClient> http_;
    std::unique_ptr<RemoteLimits> remote_;
    std::unique_ptr<LimitsService> limits_;
    std::unique_ptr<UnlockWatcher> unlock_;
    std::unique_ptr<PublishedPages> pages_;
    std::unique_ptr<AISummaries> summaries_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<WidgetBridge> bridge_;
    std::shared_ptr<ludrel::SessionIndex> index_;
};

}  // namespace corvane

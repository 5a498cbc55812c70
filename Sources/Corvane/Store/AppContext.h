#pragma once
// Everything the application's state reaches outside itself: the clock and threads, the user's
// settings, the notifier, the toasts, the services (accounts, limits, prices, published pages, the
// updater and the widget bridge), the agents' readers, the process probe, the session index and the
// environment's switches.
//
// The application makes one at start-up (`ApplicationContext`) and hands it to the root state; a test
// fills one with its own doubles. Nothing here is owned: whoever made the context keeps every object
// alive for as long as a state built on it. A null service is a service this run goes without.

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Corvane/Store/CoreModel.h"
#include "CorvaneTheme/Switches.h"

namespace ludrel {
class PricingTable;
}

namespace corvane {

class AISummaries;
class AccountsService;
class LimitsService;
class Notifier;
class Preferences;
class PublishedPages;
class Scheduler;
class ScrollDeferral;
class Toaster;
class Updater;
class WidgetBridge;

enum class ToastKind { success, warning, error };

struct AppContext {
    Scheduler* scheduler = nullptr;
    Preferences* prefs = nullptr;
    ScrollDeferral* scroll = nullptr;
    Notifier* notifier = nullptr;  // none: nothing is announced
    // The toast model every window of this state shows; none: toasts go only to `toast`.
    Toaster* toaster = nullptr;
    AccountsService* accounts = nullptr;
    LimitsService* limits = nullptr;
    const ludrel::PricingTable* pricing = nullptr;  // none: no session is priced
    // Brings `pricing` up to date from the public price table at `priceSource` (on a worker thread):
    // the number of models priced, or a thrown sentence. None: prices are not refreshed in this run.
    std::function<int()> refreshPrices;
    std::string priceSource;
    // Drops the refreshed prices and makes the built-in table the one in use again, or throws a
    // sentence. None: not offered in this run.
    std::function<void()> useBuiltInPrices;
    PublishedPages* pages = nullptr;
    AISummaries* summaries = nullptr;  // none: no AI summaries in this run
    Updater* updater = nullptr;
    WidgetBridge* bridge = nullptr;
    // The readers, in registry order.
    std::vector<const ludrel::AgentProvider*> readers;
    std::function<ludrel::ProcessSnapshot()> processes;
    std::shared_ptr<ludrel::SessionIndex> index;
    // Shows a toast in the main window (the application's shows it on `toaster`).
    std::function<void(const QString& message, ToastKind kind)> toast;
    // The same with one action button ("Undo", "Show in Files"); none: such toasts go to `toast`
    // without their action.
    std::function<void(const QString& message, ToastKind kind, const QString& actionTitle, std::function<void()> action)>
        toastWithAction;
    // Whether a dialog or sheet is shown in the main window (then Find and the palette wait).
    std::function<bool()> isModal;
    // Opens a web link with the desktop's default handler.
    std::function<void(const QUrl&)> openExternal;
    // Brings the main window forward, made anew when there is none (a start without a window); none:
    // the windows stay as they are.
    std::function<void()> showMainWindow;
    // The home folder handed to the readers; PathDisplay's when empty.
    std::string home;
    // The switches the process was started with (the application's `Switches::current()`); a test's
    // context has every switch off unless it sets one.
    Switches switches;

    void showToast(const QString& message, ToastKind kind) const {
        if (toast) toast(message, kind);
    }
    // With its action when the context can show one, else as a plain toast.
    void showToast(const QString& message, ToastKind kind, const QString& actionTitle,
                   std::function<void()> action) const {
        if (action && toastWithAction) toastWithAction(message, kind, actionTitle, std::move(action));
        else showToast(message, kind);
    }
};

}  // namespace corvane

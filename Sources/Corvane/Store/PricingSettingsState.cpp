/*
 * Turns the shared price table, the typed name and the outcome of a fetch into one snapshot for
 * the settings to paint. Each action copies the current snapshot, changes its own part and hands
 * the copy to `show`, which replaces the table-derived fields with fresh ones and signals if
 * something differs. A fetch runs on a worker and posts its outcome back to the main thread.
 */
#include "Corvane/Store/PricingSettingsState.h"

#include <exception>

#include "Corvane/Store/Scheduler.h"
#include "Ludrel/Usage/Pricing.h"

namespace corvane {

PricingSettingsState::PricingSettingsState(const ludrel::PricingTable& table, Scheduler& scheduler, std::string source,
                                           std::function<int()> refresh, std::function<void()> builtIn, QObject* parent)
    : QObject(parent), table_(table), scheduler_(scheduler), refresh_(std::move(refresh)), builtIn_(std::move(builtIn)) {
    snapshot_.source = std::move(source);
    show(snapshot_);
}

PricingSettingsState::~PricingSettingsState() = default;

void PricingSettingsState::show(Snapshot next) {
    next.modelCount = table_.modelCount();
    const std::optional<std::string> fetched = table_.refreshedDate();
    next.refreshed = fetched.has_value();
    next.tableDate = fetched.value_or(std::string(ludrel::PricingTable::snapshotDate()));
    next.canUseBuiltIn = next.refreshed && builtIn_ && !next.updating;
    next.price = next.query.isEmpty() ? std::nullopt : table_.price(next.query.toStdString());
    if (next == snapshot_) return;
    snapshot_ = std::move(next);
    Q_EMIT changed();
}

void PricingSettingsState::setQuery(const QString& query) {
    Snapshot next = snapshot_;
    next.query = query;
    show(std::move(next));
}

void PricingSettingsState::updatePrices() {
    if (snapshot_.updating) return;
    Snapshot next = snapshot_;
    if (!refresh_) {
        next.message = QStringLiteral("Update failed: prices cannot be refreshed in this window.");
        show(std::move(next));
        return;
    }
    // Raised before the worker starts, so a second call returns at the top and the return to
    // built-in prices is withdrawn meanwhile.
    next.updating = true;
    show(std::move(next));
    std::weak_ptr<bool> alive = alive_;
    Scheduler* scheduler = &scheduler_;
    // `refresh_` is copied because this object may be gone while the worker runs; `this` is used
    // after the `alive` check on the main thread.
    scheduler->background([this, alive, scheduler, refresh = refresh_] {
        QString message;
        try {
            const auto loaded = refresh();
            message = (loaded == 1 ? QStringLiteral("Loaded %1 model.") : QStringLiteral("Loaded %1 models.")).arg(loaded);
        } catch (const std::exception& e) {
            message = QStringLiteral("Update failed: ") + QString::fromStdString(e.what());
        }
        scheduler->post([this, alive, message] {
            if (alive.expired()) return;
            // Starts from the present snapshot, not the one the fetch began with, so a name typed
            // meanwhile is kept.
            Snapshot done = snapshot_;
            done.updating = false;
            done.message = message;
            show(std::move(done));
        });
    });
}

void PricingSettingsState::useBuiltInPrices() {
    if (!snapshot_.canUseBuiltIn) return;
    Snapshot next = snapshot_;
    try {
        builtIn_();
        next.message = QStringLiteral("Using the built-in prices again.");
    } catch (const std::exception& e) {
        next.message = QString::fromStdString(e.what());
    }
    // Reached after a failure too, so the message appears beside whatever rows the table then
    // holds.
    show(std::move(next));
}

}  // namespace corvane

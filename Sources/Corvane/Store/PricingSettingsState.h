#pragma once
// The Pricing section's state over the shared price table: the look-up of the typed name, answered
// from the table at once, and the fetch of the public table, which runs on a worker of the scheduler
// and reports on the main thread. A fetch left running when the section closes finishes; its outcome
// then goes nowhere.

#include <QObject>
#include <functional>
#include <memory>

#include "Corvane/Store/PricingSettingsModel.h"

namespace ludrel {
class PricingTable;
}

namespace corvane {

class Scheduler;

class PricingSettingsState final : public QObject, public PricingSettingsModel {
    Q_OBJECT
public:
    // `refresh` downloads the public table into `table` on a worker and returns how many models it
    // priced, or throws a sentence; none: the button reports that prices cannot be refreshed here.
    // `builtIn` makes the built-in rows `table`'s again (on the main thread: no file but one removal)
    // or throws a sentence; none: the return is not offered.
    PricingSettingsState(const ludrel::PricingTable& table, Scheduler& scheduler, std::string source,
                         std::function<int()> refresh, std::function<void()> builtIn = {}, QObject* parent = nullptr);
    ~PricingSettingsState() override;

    const Snapshot& snapshot() const override { return snapshot_; }
    void setQuery(const QString& query) override;
    void updatePrices() override;
    void useBuiltInPrices() override;

Q_SIGNALS:
    void changed();

private:
    // Takes `next` with the table's count and the query's prices; says `changed` when it differs.
    void show(Snapshot next);

    const ludrel::PricingTable& table_;
    Scheduler& scheduler_;
    std::function<int()> refresh_;
    std::function<void()> builtIn_;
    Snapshot snapshot_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane

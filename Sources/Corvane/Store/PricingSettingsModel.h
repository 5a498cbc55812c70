#pragma once
// What the Pricing section of the settings reads and may do: the price table in use (how many models,
// the built-in table's date, where refreshed prices come from), a fetch of the public table started
// here with its outcome, and the look-up of one model name. The view paints from this and calls it,
// so a test builds it over a stand-in.

#include <QString>
#include <optional>
#include <string>

#include "Ludrel/Usage/ModelPrice.h"

namespace corvane {

class PricingSettingsModel {
public:
    struct Snapshot {
        size_t modelCount = 0;
        std::string snapshotDate;  // the built-in table's, also after a refresh
        std::string source;        // the address a refresh downloads from
        bool updating = false;     // a fetch started here runs
        std::optional<QString> message;  // the outcome of the last fetch started here
        QString query;
        std::optional<ludrel::ModelPrice> price;  // the query's prices; none for an empty query
        bool operator==(const Snapshot&) const = default;
    };

    virtual ~PricingSettingsModel() = default;
    virtual const Snapshot& snapshot() const = 0;
    // The name as typed, untrimmed.
    virtual void setQuery(const QString& query) = 0;
    // Starts a fetch unless one started here still runs.
    virtual void updatePrices() = 0;
};

}  // namespace corvane

#pragma once
// What the Pricing section of the settings reads and may do: the price table in use (how many models,
// its date, where refreshed prices come from), a fetch of the public table started here and the
// return to the built-in table, each with its outcome, and the look-up of one model name. The view paints from this and calls it,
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
        // The date of the table in use: a fetched table's own, else the built-in table's.
        std::string tableDate;
        bool refreshed = false;    // a fetched table is in use
        bool canUseBuiltIn = false;  // offered while a fetched table is in use and nothing runs
        std::string source;        // the address a refresh downloads from
        bool updating = false;     // a fetch started here runs
        std::optional<QString> message;  // the outcome of the last fetch or return started here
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
    // Removes the fetched prices and goes back to the built-in table.
    virtual void useBuiltInPrices() = 0;
};

}  // namespace corvane

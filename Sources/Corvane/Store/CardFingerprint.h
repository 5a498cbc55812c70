#pragma once
// What decides whether a session's card or row must be drawn again: a hash of every session field
// the card, the row or the session screen's header shows, and the card's clock (its relative time
// text and the local day), so that a clock tick repaints only the cards whose text changed.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "Corvane/Store/CoreModel.h"

namespace corvane {

// Hash of the shown fields: id, dates, counts, title and its source, the five token counts, the whole
// model map, folder, branch, source and removal date. Compared within one run only.
uint64_t cardFingerprint(const ludrel::SessionSummary& session);

struct CardClock {
    QString relative;  // Fmt::relative of the last activity against the clock
    int64_t day = 0;   // local day number of the clock: changes at local midnight
    bool operator==(const CardClock&) const = default;
};

CardClock cardClock(const ludrel::SessionSummary& session, double now);
// Whole days since 2001-01-01 UTC of `now` shifted by the local time zone's offset at `now`.
int64_t localDayNumber(double now);

// The tip of a session whose transcript its agent removed: who removed it, around when, and what the
// application kept. `agentName` none: "The agent".
QString removedHelp(const ludrel::SessionSummary& session, const std::optional<std::string>& agentName);

}  // namespace corvane

#pragma once
// A log builder's call ledger, stored once. The session a read gives holds the builder's very
// ledger (the two share its calls until either changes), and the index stores that session with
// it; a builder's stored form (its log's resume record) that held the ledger as well kept a second
// copy of every call, in memory for the whole scan and in the index, and a dense log's calls are
// most of its record. So where the session holds the very same calls, the stored form keeps only
// their number, and a builder read back from it takes the calls from the session of the log's
// cached source before it reads on.
//
// Stored form, beside the builder's own keys: "calls" (the ledger) or "callsInSession" (its number
// of calls). A form with neither (an older one) takes no ledger, so the log is read from its start.

#include <cstdint>
#include <optional>

#include "Ludrel/Model/CallLedger.h"
#include "Ludrel/Util/Coding.h"

namespace ludrel {

struct CachedSource;
struct SessionSummary;

class StoredLedger {
public:
    // Told the session a read gave from the builder holding `calls`, before the builder is stored:
    // only where the session holds the very same calls (the read's last line was complete, so no
    // copy of the builder went on reading) does the stored form leave them out. The calls the
    // session keeps are trimmed to their size.
    void storeWith(CallLedger& calls, const SessionSummary& session);
    // For a builder read back from its stored form: puts into `calls` the calls of the session of
    // `previous`, every one counted, as the builder counted them before the scan's settling took
    // copies out. False when the source holds no such session (a reader gave it up) or one with
    // another number of calls: the log is then read from its start. True at once for a builder that
    // kept its ledger.
    bool takeFrom(CallLedger& calls, const CachedSource* previous);
    // Whether the stored form left the calls to the session, and takeFrom has not put them back.
    bool leftToSession() const { return inSession_.has_value(); }
    // Puts back into `calls` the calls of `session` (the one it was stored with), so the stored form
    // holds them again: for a reader that gives the session up after the read. False when the
    // session holds another number of calls.
    bool keepFrom(CallLedger& calls, const SessionSummary& session);

    // `writesEmpty` false: an empty ledger the session does not hold is left out of the stored form,
    // and a form with neither key holds no calls (a reader whose older forms wrote no empty ledger).
    void fields(Archive& ar, CallLedger& calls, bool writesEmpty = true);

private:
    // While the calls are left to the session: their number.
    std::optional<int64_t> inSession_;
};

}  // namespace ludrel

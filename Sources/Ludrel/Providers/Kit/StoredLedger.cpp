#include "Ludrel/Providers/Kit/StoredLedger.h"

#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Model/SessionSummary.h"

namespace ludrel {

void StoredLedger::storeWith(CallLedger& calls, const SessionSummary& session) {
    if (!session.calls || !session.calls->sharesCallsWith(calls)) {
        inSession_.reset();
        return;
    }
    // The session is the read's own, and the builder the one that gave it: no other thread reads them.
    calls.trim();
    inSession_ = static_cast<int64_t>(calls.size());
}

bool StoredLedger::takeFrom(CallLedger& calls, const CachedSource* previous) {
    if (!inSession_) return true;
    if (!previous || previous->summaries.size() != 1) return false;
    return keepFrom(calls, previous->summaries.get().front());
}

bool StoredLedger::keepFrom(CallLedger& calls, const SessionSummary& session) {
    if (!inSession_) return true;
    if (!session.calls || static_cast<int64_t>(session.calls->size()) != *inSession_) return false;
    calls = session.calls->allCounted();
    inSession_.reset();
    return true;
}

void StoredLedger::fields(Archive& ar, CallLedger& calls, bool writesEmpty) {
    if (ar.reading()) {
        std::optional<CallLedger> stored;
        ar("calls", stored);
        std::optional<int64_t> inSession;
        ar("callsInSession", inSession);
        if (stored) calls = std::move(*stored);
        // A form with neither takes no ledger: no session holds -1 calls.
        if (stored) inSession_.reset();
        else if (inSession || writesEmpty) inSession_ = inSession.value_or(-1);
        else inSession_.reset();
    } else if (inSession_) {
        ar("callsInSession", *inSession_);
    } else if (writesEmpty || !calls.empty()) {
        ar("calls", calls);
    }
}

}  // namespace ludrel

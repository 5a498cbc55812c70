/*
 * Turns whatever a read threw into a LimitsFailure by rethrowing it and sorting it by type.
 */
#include "Ludrel/Model/LimitsFailure.h"

namespace ludrel {

LimitsFailure LimitsFailure::from(const LimitsFailure& failure, const std::string& vendor) {
    if (failure.reason != Reason::unreadable) return failure;
    // Only the sentence is replaced; the retry advice, status and reason stay.
    LimitsFailure out = failure;
    out.message = vendor + "'s answer had no limits in it.";
    return out;
}

LimitsFailure LimitsFailure::from(const std::exception_ptr& error, const std::string& vendor) {
    try {
        // Rethrowing a null pointer is undefined, so a null error skips this and gets the general
        // failure below.
        if (error) std::rethrow_exception(error);
    } catch (const LimitsFailure& failure) {
        return from(failure, vendor);
    } catch (const TransportError&) {
        return LimitsFailure{"Can't reach " + vendor + " right now.", 120.0, std::nullopt, false, Reason::unreachable};
    } catch (...) {
    }
    return LimitsFailure{"Couldn't read " + vendor + "'s limits right now.", 120.0, std::nullopt, false, Reason::other};
}

}  // namespace ludrel

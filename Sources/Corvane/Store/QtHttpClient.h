#pragma once
// The HTTP client of the vendor reads and the price refresh: QNetworkAccessManager made for one
// request on the calling (worker) thread, waited on with a local event loop. Nothing of a session is
// kept: no cookie jar, no cache, no credentials store. A request fails when no data arrives for the
// idle time-out or it is not complete within the total time-out; redirects are never followed (a
// request may carry a login); an answer larger than the cap is cut off and fails as unreadable.

#include "Corvane/Store/RemoteLimits.h"

namespace corvane {

class QtHttpClient final : public HttpClient {
public:
    QtHttpClient(double idleSeconds, double totalSeconds, int64_t maxBodyBytes = int64_t{8} << 20)
        : idle_(idleSeconds), total_(totalSeconds), maxBody_(maxBodyBytes) {}
    // Throws ludrel::TransportError (its message names the address's host only, never a header).
    HttpResponse send(const HttpRequest& request) override;

    // The application quits: every request under way ends within a few tens of milliseconds and
    // every later one fails at once, as a TransportError. The quit waits for the worker threads
    // such requests hold, which their time-outs would keep for up to half a minute. Any thread.
    static void stopAll();
    // Requests are sent again (a test, or an application made anew in the same process).
    static void allowAgain();

private:
    double idle_, total_;
    int64_t maxBody_;
};

}  // namespace corvane

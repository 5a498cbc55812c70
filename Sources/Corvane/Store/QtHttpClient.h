#pragma once
// The HTTP client of the vendor reads and the price refresh. The requests go through Qt's network
// library, which lives in the network module (HttpModule.h): the module is opened at the first
// request, by any thread, and stays open; the application's start never loads it. Each request is
// sent on the calling (worker) thread and waited for there. Nothing of a session is kept: no cookie
// jar, no cache, no credentials store. A request fails when no data arrives for the idle time-out or
// it is not complete within the total time-out; redirects are never followed (a request may carry a
// login); an answer larger than the cap is cut off and fails as unreadable. Without the module every
// request fails as unreachable, with a sentence that names the module.

#include <string>

#include "Corvane/Store/RemoteLimits.h"

namespace corvane {

class QtHttpClient final : public HttpClient {
public:
    QtHttpClient(double idleSeconds, double totalSeconds, int64_t maxBodyBytes = int64_t{8} << 20)
        : idle_(idleSeconds), total_(totalSeconds), maxBody_(maxBodyBytes) {}
    // Throws ludrel::TransportError (its message names the address's host only, never a header).
    HttpResponse send(const HttpRequest& request) override;

    // The module's file where it was found, or the sentence saying why it could not be opened.
    struct Module {
        std::string path;
        std::string problem;
    };
    static const Module& module();

private:
    double idle_, total_;
    int64_t maxBody_;
};

}  // namespace corvane

/*
 * Downloads the price table with one request and leaves judging the answer's status and body to
 * the table itself.
 */
#include "Corvane/Store/PriceRefresh.h"

namespace corvane::PriceRefresh {

int run(HttpClient& http, const std::string& address, ludrel::PricingTable& table, const std::string& file) {
    HttpRequest request;
    request.url = address;
    const HttpResponse answer = http.send(request);
    return table.applyDownload(answer.status, answer.body, file);
}

}  // namespace corvane::PriceRefresh

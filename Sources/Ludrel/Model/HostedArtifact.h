#pragma once
// Pairs the calls of an agent's page-publishing tool with their results and turns them into the
// session's published pages (HostedArtifact, in Model/Artifact.h).
//
// A reader walks a session in order: every publishing call goes to `call`, and its tool result, when
// it comes, to `result`. A call alone shows nothing; a successful publication creates or updates a
// page and adds a version, a successful deletion flags the page. Nothing here fails: inputs that
// cannot be used are ignored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class HostedArtifactCollector {
public:
    // Calls waiting for their result at once; beyond it the oldest waiting call is forgotten.
    static constexpr std::size_t maxWaitingCalls = 64;

    HostedArtifactCollector() = default;

    // Keeps the call's input under its identifier when it publishes or deletes (a missing or
    // non-string "action" counts as "publish") and is not for an asset.
    void call(std::string_view id, const JSONObject& input);
    // Applies a tool result to the waiting call of that identifier; `result` is the result object,
    // nullptr when the tool gave none.
    void result(std::string_view id, bool isError, const JSONObject* result, std::optional<double> at);

    // Pages held, deleted ones included.
    int64_t count() const { return static_cast<int64_t>(pages_.size()); }
    std::size_t waitingCount() const { return calls_.size(); }
    // The page under a key, or nullptr.
    const HostedArtifact* page(std::string_view key) const;

    // The pages, most recently published first (pages never published with a time last, in the
    // order they were first made). With `checkDisk`, a page whose source path is given but names
    // nothing on disk is marked `sourceMissing`. The collector is not changed.
    std::vector<HostedArtifact> build(bool checkDisk) const;

private:
    std::optional<std::string> pageFor(const std::string& url) const;

    std::vector<std::pair<std::string, JSONObject>> calls_;  // oldest first
    std::vector<HostedArtifact> pages_;                      // in the order first made
    std::unordered_map<std::string, std::size_t> byID_;      // page key -> index in pages_
    std::unordered_map<std::string, std::string> idsByURL_;  // address -> page key
};

}  // namespace ludrel

#pragma once
// The one seam through which the updater touches the world outside its own folder: the facts of
// the running copy, where its install folder lies and whether it can be replaced, network reads and
// the archive download, free space, unpacking, the folder's signed manifest, relaunch and quit, the
// automatic-check setting and the login item. The engine and the controller call nothing else, so
// tests replace it whole.
//
// The engine calls it from worker threads; an implementation must be safe to call from any thread
// except `quit`, which only asks the application's main loop to end.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Ludrel/Update/UpdatePolicy.h"
#include "Ludrel/Update/UpdateRecords.h"
#include "Ludrel/Update/Unpack.h"

namespace ludrel {

// The running copy, read once per process.
struct RunningApp {
    std::string version = "0";
    int64_t build = 0;
    std::optional<std::string> teamID;  // the id of the key its own manifest is signed with
    bool operator==(const RunningApp&) const = default;
};

enum class GatekeeperVerdict { accepted, rejected, inconclusive };

enum class DownloadResult {
    ok,
    cancelled,
    tooLarge,  // the announced or written size passed the cap; the transfer stopped there
    diskFull,
    failed,    // network, status other than 200, time-out, a redirect to anything but https
};

class UpdateEnvironment {
public:
    // Written bytes and the announced total, when the server gave one.
    using Progress = std::function<void(int64_t written, std::optional<int64_t> total)>;

    virtual ~UpdateEnvironment() = default;

    virtual RunningApp runningApp() = 0;
    // The install folder the running copy came from; nothing outside an install or when it was
    // deleted.
    virtual std::optional<std::string> bundleLocation() = 0;
    virtual std::optional<InstallFacts> installFacts(const std::string& path) = 0;
    // One GET (20 s, fresh, status 200 only); nothing on any failure.
    virtual std::optional<std::string> data(const std::string& url) = 0;
    // Streams `url` to a temporary file beside `destination` and renames it there on success.
    virtual DownloadResult download(const std::string& url, const std::string& destination, int64_t maxBytes,
                                    const Progress& progress, const std::atomic<bool>& cancel) = 0;
    virtual std::optional<int64_t> freeSpace(const std::string& path) = 0;
    virtual Unpack::Result unzip(const std::string& archive, const std::string& folder, int64_t maxBytes) = 0;
    virtual std::optional<CodeSignature> codeSignature(const std::string& folder) = 0;
    virtual GatekeeperVerdict gatekeeper(const std::string& folder) = 0;
    virtual SystemVersion systemVersion() = 0;
    // Starts the new copy once this process has ended; never waits.
    virtual void relaunch(const std::string& folder) = 0;
    virtual void quit() = 0;
    virtual bool autoCheck() = 0;
    virtual bool loginItemEnabled() = 0;
    virtual void enableLoginItem() = 0;
};

}  // namespace ludrel

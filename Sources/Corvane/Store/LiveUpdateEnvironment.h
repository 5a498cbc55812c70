#pragma once
// The update environment of the running application: the system parts of the core's environment,
// plus the network (QNetworkAccessManager made on the calling worker thread), the relaunch through
// /bin/sh, the quit request, the "autoCheckUpdates" setting and the XDG autostart entry.
//
// `data` and `download` block their (worker) thread; everything else is quick. Plain http is used
// only for a loopback host (tests); redirects are followed to https only.

#include <functional>
#include <optional>
#include <string>

#include "Ludrel/Update/SystemUpdateEnvironment.h"
#include "Ludrel/Update/UpdateEngine.h"

namespace corvane {

class Preferences;

class LiveUpdateEnvironment final : public ludrel::SystemUpdateEnvironment {
public:
    struct Options {
        std::string publicKey = ludrel::builtInUpdateKey();
        // The running executable; empty: /proc/self/exe.
        std::string executable;
        // Replaces the detached relaunch (tests record the new executable instead).
        std::function<void(const std::string& executable)> relaunchSeam;
        // Replaces the queued quit request.
        std::function<void()> quitSeam;
        // Time-outs of a download: no data for `idleSeconds`, or longer than `totalSeconds` in all.
        int idleSeconds = 60;
        int totalSeconds = 7200;
    };

    // `prefs` (may be null: automatic checks on, no login item) must outlive the environment.
    LiveUpdateEnvironment(const Preferences* prefs, Options options);

    std::optional<std::string> data(const std::string& url) override;
    ludrel::DownloadResult download(const std::string& url, const std::string& destination, int64_t maxBytes,
                                    const Progress& progress, const std::atomic<bool>& cancel) override;
    void relaunch(const std::string& folder) override;
    void quit() override;
    bool autoCheck() override;
    bool loginItemEnabled() override;
    void enableLoginItem() override;

    // The shell script that waits for process $1 to end (at most about 30 s) and then runs $2.
    static const char* relaunchScript();

protected:
    std::string selfExecutable() override;

private:
    const Preferences* prefs_;
    Options options_;
};

}  // namespace corvane

#pragma once
// The updater's mechanics: the feed fetch, staging a downloaded release (download, size, Ed25519
// signature, SHA-256, secure unpacking, the folder's facts and signed manifest, promotion into
// "Ready" under the swap lock), installing a staged release by exchanging folders, the launch
// clean-up and confirmation, and the release notes of a staged release.
//
// Layout of `folder` ("Updates.noindex" in the support folder): "state.json", "applied.json" and
// "swap.lock". The staging folder (`stagingFolder()`: the install's hidden ".updates" sibling, or
// `folder` for a copy that is not installed) holds "Incoming" (one working folder per staging
// attempt), "Ready" (the one staged update, "<name>-<version>-<build>", holding the install folder
// and "stage.json") and "Previous" (the replaced folder until the new version's first launch). It
// lies on the install's filesystem, so promoting, exchanging and keeping the backup are renames:
// nothing is copied while the application quits.
//
// A value: copies share the environment, which must outlive them. Every operation is synchronous
// and blocking; the controller runs them on workers (the install at quit on the main thread). Work
// on "Ready" and the install hold the swap lock, a lock between processes; nothing here guards
// against two threads of one process (the controller never runs two at once). Failures are thrown
// as `UpdateFailure`; clean-up steps ignore their own errors.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Update/UpdateEnvironment.h"
#include "Ludrel/Update/UpdateRecords.h"

namespace ludrel {

// The four addresses under the maker's site.
struct UpdateLinks {
    std::string feed;         // "/appcast.json"
    std::string updatesList;  // "/updates.json"
    std::string updatesPage;  // "/updates/"
    std::string download;     // "/download"
    static UpdateLinks of(const std::string& site);
    // Under AppIdentity::website().
    static const UpdateLinks& standard();
};

// The built-in public key that signs archives and manifests (raw 32 bytes); empty when the build
// was made without one, in which case nothing verifies.
std::string builtInUpdateKey();

// The updates folder inside the support folder.
std::string defaultUpdatesFolder();

// When an install runs: before a restart the user asked for, or while the application quits (when
// the session may end at any moment, so only the one-step exchange is used).
enum class InstallMoment { restart, quit };

struct UpdateEngine {
    static constexpr int64_t kMaxArchive = int64_t(512) << 20;
    static constexpr int64_t kSpaceBeforeDownload = int64_t(200) << 20;
    static constexpr int64_t kSpaceSlack = int64_t(100) << 20;

    UpdateEnvironment* env = nullptr;
    bool atomicSwap = true;
    std::string folder = defaultUpdatesFolder();
    std::string publicKey = builtInUpdateKey();
    UpdateLinks links = UpdateLinks::standard();
    std::string identifier;   // the application's id; AppIdentity::bundleID by default
    std::string productName;  // names the "Ready" folder; AppIdentity::name by default
    // The current time; replaceable for tests.
    std::function<UpdateTime()> clock;

    explicit UpdateEngine(UpdateEnvironment* environment);

    // ---- feed ----
    // Throws offline for every failure.
    UpdateRelease fetchFeed() const;
    static std::string sha256(std::string_view bytes);
    // Throws refused(codeSignature | team | notarisation).
    void checkSigning(const std::string& folder, const RunningApp& running, bool gatekeeper) const;
    // https, or plain http to a loopback host.
    static bool secureURL(const std::string& url);

    // ---- staging ----
    StagedUpdate stage(const UpdateRelease& release, const std::function<void(double)>& progress,
                       const std::function<void()>& verifying, const std::atomic<bool>& cancel) const;
    std::string stageFolder(const StagedUpdate& staged) const;
    // Beside the install (for ~/.local/opt/tovarin: ~/.local/opt/.tovarin.updates), so a staged
    // folder reaches the install's place by renames alone; `folder` when not installed.
    std::string stagingFolder() const;
    std::optional<StagedUpdate> currentStage() const;
    void discard(const StagedUpdate& staged) const;
    static bool isDiskFull(int error);
    // The atomic write of the state files; returns the error, 0 on success.
    static std::error_code write(const JSONValue& record, const std::string& path);

    // ---- installing ----
    // At `quit` only the atomic exchange installs: a filesystem without it, or a staged folder that
    // would have to be copied, fails with `storage` and leaves the install and the staged update as
    // they were (the next run offers the restart, which may use the two renames or the copy).
    AppliedUpdate apply(const StagedUpdate& staged, InstallMoment moment = InstallMoment::restart) const;
    std::optional<StagedUpdate> launchCleanup() const;
    void confirmLaunch(const AppliedUpdate& applied, bool updated) const;

    // ---- notes ----
    std::vector<WhatsNew::Entry> whatsNew(const UpdateRelease& release, const RunningApp& running) const;

    // ---- lock ----
    // Runs `body` holding an exclusive flock on "swap.lock" (40 tries 50 ms apart, then busy). The
    // kernel frees the lock of a process that dies, so no lock is ever judged stale by its age.
    void withSwapLock(const std::function<void()>& body) const;

    // Paths.
    std::string statePath() const { return folder + "/state.json"; }
    std::string appliedPath() const { return folder + "/applied.json"; }

private:
    UpdateTime now() const;
    bool hasSpace(const std::string& where, int64_t bytes) const;
    static std::string stagingFolderOf(const std::string& installed);
    std::string stageFolderIn(const std::string& staging, const StagedUpdate& staged) const;
    StagedUpdate stageIn(const std::string& work, const UpdateRelease& release, const RunningApp& running,
                         const std::function<void(double)>& progress, const std::function<void()>& verifying,
                         const std::atomic<bool>& cancel) const;
    std::optional<StagedUpdate> scanReady() const;
};

// Reads one of the state files; nothing when it is missing or does not read.
std::optional<JSONValue> readStateFile(const std::string& path);

}  // namespace ludrel

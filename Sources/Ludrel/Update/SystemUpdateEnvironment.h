#pragma once
// The parts of the update environment that are plain system calls, shared by the application's
// live environment and by tests: the running copy's facts from /proc/self/exe and its
// "release.json", install facts from statvfs and access, free space, unpacking with libarchive, the
// signed manifest as the code signature, glibc's version as the system's. The network, relaunch,
// quit, the setting and the login item are left to the application.
//
// An install is a folder the user owns: <folder>/bin/tovarin beside a readable <folder>/release.json.
// A copy running from anywhere else (the build tree, a package under /usr) has no bundle location;
// its running facts are the compiled version and build.

#include <mutex>
#include <optional>
#include <string>

#include "Ludrel/Update/UpdateEnvironment.h"

namespace ludrel {

class SystemUpdateEnvironment : public UpdateEnvironment {
public:
    // `publicKey` is the raw 32-byte key the signed manifests must verify against.
    SystemUpdateEnvironment(std::string publicKey, std::string compiledVersion, int64_t compiledBuild);

    RunningApp runningApp() override;
    std::optional<std::string> bundleLocation() override;
    std::optional<InstallFacts> installFacts(const std::string& path) override;
    std::optional<int64_t> freeSpace(const std::string& path) override;
    Unpack::Result unzip(const std::string& archive, const std::string& folder, int64_t maxBytes) override;
    std::optional<CodeSignature> codeSignature(const std::string& folder) override;
    GatekeeperVerdict gatekeeper(const std::string& folder) override;
    SystemVersion systemVersion() override;

    // The install folder of an executable path, by the layout rule above; nothing otherwise (also
    // for the kernel's " (deleted)" suffix).
    static std::optional<std::string> installFolderOf(const std::string& executable);
    // "2.36" -> 2, 36, 0.
    static SystemVersion parseSystemVersion(const std::string& text);

protected:
    // The running executable's path (the kernel follows renames of the folder).
    virtual std::string selfExecutable();

private:
    std::string publicKey_;
    std::string compiledVersion_;
    int64_t compiledBuild_;
    std::once_flag runningOnce_;
    RunningApp running_;
};

}  // namespace ludrel

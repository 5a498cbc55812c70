/*
 * Answers the updater's questions about the local machine through direct system calls. The running
 * copy is found by reading the process's own executable link and mapping that path to an install
 * folder by its layout; the folder's release.json and manifest then supply version, build and key
 * ID. These facts are gathered once, on the first request, and kept, so a later swap of the folder
 * does not change them. The location, install facts and free space are looked up again on every
 * call, and a failed lookup comes back as an empty optional.
 */
#include "Ludrel/Update/SystemUpdateEnvironment.h"

#include <gnu/libc-version.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "Ludrel/Update/Ed25519.h"
#include "Ludrel/Update/Manifest.h"
#include "Ludrel/Update/Versions.h"
#include "Ludrel/Util/FS.h"

namespace ludrel {

namespace fs = std::filesystem;

SystemUpdateEnvironment::SystemUpdateEnvironment(std::string publicKey, std::string compiledVersion, int64_t compiledBuild)
    : publicKey_(std::move(publicKey)), compiledVersion_(std::move(compiledVersion)), compiledBuild_(compiledBuild) {}

std::string SystemUpdateEnvironment::selfExecutable() {
    std::error_code ec;
    // An unreadable link gives an empty path, which installFolderOf turns into "no install".
    return fs::read_symlink("/proc/self/exe", ec).string();
}

std::optional<std::string> SystemUpdateEnvironment::installFolderOf(const std::string& exe) {
    static constexpr std::string_view deleted = " (deleted)";
    if (exe.empty() || exe.front() != '/') return std::nullopt;
    if (exe.size() >= deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        return std::nullopt;
    const fs::path p(exe);
    if (p.filename() != "tovarin" || p.parent_path().filename() != "bin") return std::nullopt;
    const std::string folder = p.parent_path().parent_path().string();
    // "/opt/x/bin/tovarin" gives "/opt/x", while "/bin/tovarin" gives "/" and is refused.
    if (folder.empty() || folder == "/" || ::access((folder + "/release.json").c_str(), R_OK) != 0) return std::nullopt;
    return folder;
}

std::optional<std::string> SystemUpdateEnvironment::bundleLocation() { return installFolderOf(selfExecutable()); }

RunningApp SystemUpdateEnvironment::runningApp() {
    std::call_once(runningOnce_, [this] {
        // Set first, so that each early return below leaves the compiled facts in place, with no
        // team ID.
        running_ = {compiledVersion_, compiledBuild_, std::nullopt};
        const auto folder = bundleLocation();
        if (!folder) return;
        std::string bytes;
        // A true result is a failure here; the manifest read further down tests the same call with
        // `!`.
        if (FS::readWhole(*folder + "/release.json", bytes, 1 << 20)) return;
        auto doc = JSONText::parseObject(bytes);
        if (!doc) return;
        // Leniently, as the running copy's own facts: a missing version reads "0", a build that is
        // no number 0.
        running_.version = doc->str("version").value_or("0");
        running_.build = 0;
        if (auto b = doc->str("build")) running_.build = parseBuildNumber(*b).value_or(0);
        std::string manifest;
        if (!FS::readWhole(*folder + "/" + std::string(Manifest::manifestName), manifest, int64_t(16) << 20)) {
            if (auto m = JSONText::parseObject(manifest)) running_.teamID = m->str("keyID");
        }
    });
    return running_;
}

std::optional<InstallFacts> SystemUpdateEnvironment::installFacts(const std::string& path) {
    struct stat st {};
    // lstat does not follow a link at the path itself, whereas the statvfs and access calls below
    // do.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    InstallFacts f;
    f.path = path;
    struct statvfs vfs {};
    f.readOnlyVolume = ::statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
    const std::string parent = fs::path(path).parent_path().string();
    // Replacing an install renames entries in its parent folder, which needs write permission
    // there.
    f.parentWritable = ::access(parent.empty() ? "/" : parent.c_str(), W_OK) == 0;
    f.writable = ::access(path.c_str(), W_OK) == 0;
    return f;
}

std::optional<int64_t> SystemUpdateEnvironment::freeSpace(const std::string& path) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
    // f_bavail counts blocks open to ordinary users in units of f_frsize: 1000 blocks of 4096
    // bytes give 4,096,000.
    return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
}

Unpack::Result SystemUpdateEnvironment::unzip(const std::string& archive, const std::string& folder, int64_t maxBytes) {
    return Unpack::archive(archive, folder, maxBytes);
}

std::optional<CodeSignature> SystemUpdateEnvironment::codeSignature(const std::string& folder) {
    return Manifest::verify(folder, publicKey_);
}

// Linux has no such service; this verdict is never `rejected`, so it blocks nothing in the engine.
GatekeeperVerdict SystemUpdateEnvironment::gatekeeper(const std::string&) { return GatekeeperVerdict::inconclusive; }

SystemVersion SystemUpdateEnvironment::parseSystemVersion(const std::string& text) {
    const auto parts = Versions::parts(text);
    SystemVersion v{0, 0, 0};
    // Absent parts stay 0, and parts after the third are dropped.
    for (size_t i = 0; i < 3 && i < parts.size(); ++i) v[i] = parts[i];
    return v;
}

SystemVersion SystemUpdateEnvironment::systemVersion() { return parseSystemVersion(gnu_get_libc_version()); }

}  // namespace ludrel

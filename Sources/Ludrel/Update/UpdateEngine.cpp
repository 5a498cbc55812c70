/*
 * Carries an update from the feed to the installed folder and tidies up afterwards. A release read
 * from the feed is downloaded into a private Incoming folder, checked, and renamed into Ready;
 * applying it swaps that copy with the install and leaves a record on disk for the next launch,
 * which then clears the backup and leftovers. Staging sits beside the install when there is one,
 * so these moves are normally renames within one filesystem. Changes to Ready and to the install
 * run under one file lock. It is not re-entrant: a body holding it must not call currentStage or
 * discard.
 */
#include "Ludrel/Update/UpdateEngine.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "Ludrel/Update/Digest.h"
#include "Ludrel/Update/Ed25519.h"
#include "Ludrel/Update/UpdatePolicy.h"
#include "Ludrel/Update/Versions.h"
#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/MappedFile.h"
#include "Ludrel/Util/Sha256.h"

#ifndef TOVARIN_UPDATE_PUBLIC_KEY
#define TOVARIN_UPDATE_PUBLIC_KEY ""
#endif

namespace ludrel {

namespace fs = std::filesystem;
using Refusal = UpdatePolicy::Refusal::Kind;
using Kind = UpdateFailure::Kind;

namespace {

// Both caps are tested after the body has arrived. A feed over 1 MiB counts as offline; a notes
// list over 4 MiB is ignored and staging goes on.
constexpr int64_t kMaxFeed = int64_t(1) << 20;
constexpr int64_t kMaxNotesList = int64_t(4) << 20;

// Used on failure paths too, so its own error is dropped rather than hiding the one being
// reported.
void removeQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

[[noreturn]] void throwErrno(int e) { throw std::system_error(e, std::generic_category()); }

void makeFolders(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) throw std::system_error(ec);
}

// A rename across filesystems fails with EXDEV instead of copying, so both paths must lie on the
// same one.
void moveOrThrow(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) throwErrno(errno);
}

std::string newUUID() {
    uint8_t b[16];
    if (!randomBytes(b, sizeof b)) throwErrno(EIO);
    // Sets the version 4 and variant bits of a random UUID: a byte 0xFF becomes 0x4F here and 0xBF
    // in the next line.
    b[6] = uint8_t((b[6] & 0x0f) | 0x40);
    b[8] = uint8_t((b[8] & 0x3f) | 0x80);
    // 32 hex digits, 4 dashes and the terminator.
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

bool loopbackHost(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (host.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The trailing slash has to go: with "/opt/x/" the path's filename would be empty, and sibling()
// would build its name from nothing.
std::string normalFolder(const std::string& path) {
    std::string s = fs::path(path).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// "/opt/app" with ".updates" gives "/opt/.app.updates". Sharing the parent folder is what normally
// lets the install be replaced by plain renames.
std::string sibling(const std::string& installed, std::string_view suffix) {
    const fs::path p(installed);
    return (p.parent_path() / ("." + p.filename().string() + std::string(suffix))).string();
}

}  // namespace

// ---- links, key, folder ----

UpdateLinks UpdateLinks::of(const std::string& site) {
    return {site + "/appcast.json", site + "/updates.json", site + "/updates/", site + "/download"};
}

const UpdateLinks& UpdateLinks::standard() {
    static const UpdateLinks links = of(AppIdentity::website());
    return links;
}

std::string builtInUpdateKey() {
    static const std::string key = [] {
        auto raw = Ed25519::base64Decode(TOVARIN_UPDATE_PUBLIC_KEY);
        // A value that does not decode to exactly 32 bytes is treated as no key.
        return raw && raw->size() == 32 ? *raw : std::string();
    }();
    return key;
}

std::string defaultUpdatesFolder() { return AppIdentity::supportDirectory() + "/Updates.noindex"; }

std::optional<JSONValue> readStateFile(const std::string& path) {
    std::string bytes;
    if (FS::readWhole(path, bytes, int64_t(16) << 20)) return std::nullopt;
    return JSONText::parse(bytes);
}

UpdateEngine::UpdateEngine(UpdateEnvironment* environment)
    : env(environment), identifier(AppIdentity::bundleID), productName(AppIdentity::name) {}

UpdateTime UpdateEngine::now() const {
    return clock ? clock() : std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// ---- feed ----

bool UpdateEngine::secureURL(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    const std::string scheme = lower(url.substr(0, colon));
    if (scheme == "https") return url.size() > colon + 3;
    if (scheme != "http") return false;
    std::string_view rest = std::string_view(url).substr(colon + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // User info is refused because "localhost:x@other" would be cut at the colon below and read as
    // localhost, while the connection goes to "other".
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) return false;
    std::string_view host = rest;
    // An IPv6 host has colons of its own, so it ends at the bracket: "[::1]:80" gives "[::1]".
    // Without a closing bracket the host comes out empty and is refused.
    if (!host.empty() && host.front() == '[') host = host.substr(0, host.find(']') + 1);
    else host = host.substr(0, host.find(':'));
    return loopbackHost(lower(std::string(host)));
}

// No answer, an oversized body, bad JSON and an incomplete release are all reported as offline.
UpdateRelease UpdateEngine::fetchFeed() const {
    auto body = env->data(links.feed);
    if (!body || int64_t(body->size()) > kMaxFeed) throw UpdateFailure::of(Kind::offline);
    auto doc = JSONText::parse(*body);
    if (!doc) throw UpdateFailure::of(Kind::offline);
    auto release = releaseFrom(*doc);
    if (!release) throw UpdateFailure::of(Kind::offline);
    return *release;
}

std::string UpdateEngine::sha256(std::string_view bytes) { return sha256Hex(bytes); }

// A running copy with a team ID accepts just that same ID. One without, such as a copy outside an
// install folder, accepts any valid signature that carries both a developer ID and a team ID.
void UpdateEngine::checkSigning(const std::string& bundle, const RunningApp& running, bool gatekeeper) const {
    const auto signature = env->codeSignature(bundle);
    std::optional<GatekeeperVerdict> verdict;
    // The verdict is asked for only when it can matter. Left empty, it compares unequal to
    // `rejected`, so a skipped or inconclusive check passes.
    if (gatekeeper && signature && running.teamID) verdict = env->gatekeeper(bundle);
    if (!signature || signature->identifier != identifier) throw UpdateFailure::refused(Refusal::codeSignature);
    if (!running.teamID) {
        if (!signature->developerID || !signature->teamID) throw UpdateFailure::refused(Refusal::team);
        return;
    }
    if (signature->teamID != running.teamID) throw UpdateFailure::refused(Refusal::team);
    if (verdict == GatekeeperVerdict::rejected) throw UpdateFailure::refused(Refusal::notarisation);
}

// ---- staging ----

bool UpdateEngine::isDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// Returns the error instead of throwing, because apply must put the staged copy back before it
// fails.
std::error_code UpdateEngine::write(const JSONValue& record, const std::string& path) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) return ec;
    return FS::writeAtomically(path, stateFileText(record));
}

// The folder is created first so that there is a path to measure. Unknown free space counts as
// enough; a disk that really is full then shows up in the download or the unpacking.
bool UpdateEngine::hasSpace(const std::string& where, int64_t bytes) const {
    std::error_code ec;
    fs::create_directories(where, ec);
    const auto free = env->freeSpace(where);
    return !free || *free >= bytes;
}

std::string UpdateEngine::stagingFolderOf(const std::string& installed) { return sibling(installed, ".updates"); }

// Without an install there is nothing to sit beside, so the updater's own data folder is used.
std::string UpdateEngine::stagingFolder() const {
    const auto location = env->bundleLocation();
    return location ? stagingFolderOf(normalFolder(*location)) : folder;
}

std::string UpdateEngine::stageFolder(const StagedUpdate& s) const { return stageFolderIn(stagingFolder(), s); }

// The name carries version and build, for example "<product>-1.4-210". scanReady deletes an entry
// whose name does not match its record, so changing this format discards updates already staged.
std::string UpdateEngine::stageFolderIn(const std::string& staging, const StagedUpdate& s) const {
    return staging + "/Ready/" + productName + "-" + s.version + "-" + std::to_string(s.build);
}

StagedUpdate UpdateEngine::stage(const UpdateRelease& release, const std::function<void(double)>& progress,
                                 const std::function<void()>& verifying, const std::atomic<bool>& cancel) const {
    const RunningApp running = env->runningApp();
    if (!secureURL(release.url)) throw UpdateFailure::refused(Refusal::insecureURL);
    const std::string staging = stagingFolder();
    // A rough test, as the archive's size is not known yet; stageIn repeats it with the real size.
    if (!hasSpace(staging, kSpaceBeforeDownload)) throw UpdateFailure::of(Kind::diskFull);
    std::string work;
    try {
        // The random name keeps simultaneous runs apart. Whatever a crash leaves here is removed
        // by launchCleanup.
        work = staging + "/Incoming/" + newUUID();
        makeFolders(work);
    } catch (const std::system_error& e) {
        throw UpdateFailure::of(isDiskFull(e.code().value()) ? Kind::diskFull : Kind::storage);
    }
    try {
        StagedUpdate staged = stageIn(work, release, running, progress, verifying, cancel);
        // The finished stage has already been moved to Ready, so this removes just the remains.
        removeQuietly(work);
        return staged;
    } catch (const UpdateFailure&) {
        // An UpdateFailure already names its cause and passes through; the handlers below turn
        // other exceptions into one, so callers have a single type to handle.
        removeQuietly(work);
        throw;
    } catch (const std::system_error& e) {
        removeQuietly(work);
        throw UpdateFailure::of(isDiskFull(e.code().value()) ? Kind::diskFull : Kind::storage);
    } catch (...) {
        removeQuietly(work);
        throw UpdateFailure::of(Kind::storage);
    }
}

StagedUpdate UpdateEngine::stageIn(const std::string& work, const UpdateRelease& release, const RunningApp& running,
                                   const std::function<void(double)>& progress, const std::function<void()>& verifying,
                                   const std::atomic<bool>& cancel) const {
    // Polled after the download, after the checks and after the record is written, but not once
    // Ready is being changed.
    auto cancelled = [&] {
        if (cancel.load()) throw UpdateFailure::of(Kind::cancelled);
    };
    const std::string zip = work + "/update.zip";
    const DownloadResult got = env->download(
        release.url, zip, kMaxArchive,
        [&](int64_t written, std::optional<int64_t> total) {
            // An unknown or zero total reports no progress. The cap covers a server that sends
            // more than it announced: 150 of 100 bytes reports 1.0.
            if (total && *total > 0 && progress) progress(std::min(1.0, double(written) / double(*total)));
        },
        cancel);
    // Tested before the result, so a cancelled download is reported as cancelled even if it ended
    // as a failure.
    cancelled();
    switch (got) {
        case DownloadResult::ok: break;
        case DownloadResult::cancelled: throw UpdateFailure::of(Kind::cancelled);
        case DownloadResult::tooLarge: throw UpdateFailure::refused(Refusal::tooLarge);
        case DownloadResult::diskFull: throw UpdateFailure::of(Kind::diskFull);
        case DownloadResult::failed: throw UpdateFailure::of(Kind::offline);
    }
    if (verifying) verifying();

    std::string digest;
    int64_t archiveSize = 0;
    {
        // Mapped, not read: the signature and the digest run over the file's pages.
        auto map = MappedFile::open(zip, kMaxArchive);
        // The file's size tells an archive over the limit from one that could not be mapped for
        // another reason.
        if (!map) {
            const int64_t size = MappedFile::sizeOf(zip);
            throw UpdateFailure::refused(size > kMaxArchive ? Refusal::tooLarge : Refusal::archive);
        }
        const auto signature = Ed25519::base64Decode(release.signature);
        // Must stay ahead of unzip, so that the unpacker never parses bytes the key holder did not
        // sign.
        if (!signature || !Ed25519::verify(publicKey, *signature, map->bytes()))
            throw UpdateFailure::refused(Refusal::signature);
        digest = sha256(map->bytes());
        // Optional in the feed. It can add a refusal, but it does not stand in for the signature.
        if (release.sha256 && lower(*release.sha256) != digest) throw UpdateFailure::refused(Refusal::checksum);
        archiveSize = int64_t(map->bytes().size());
    }
    // A 100 MB archive needs 300 MB plus the slack. The same figure limits the unpacking below, so
    // the two must change together.
    if (!hasSpace(work, 3 * archiveSize + kSpaceSlack)) throw UpdateFailure::of(Kind::diskFull);
    const std::string unpacked = work + "/unpacked";
    makeFolders(unpacked);
    // Contents beyond three times the archive (what the space test allowed for) are refused.
    switch (env->unzip(zip, unpacked, 3 * archiveSize + kSpaceSlack)) {
        case Unpack::Result::ok: break;
        case Unpack::Result::diskFull: throw UpdateFailure::of(Kind::diskFull);
        case Unpack::Result::corrupt: throw UpdateFailure::refused(Refusal::archive);
    }
    ::unlink(zip.c_str());

    std::vector<fs::path> tops;
    std::error_code ec;
    // A listing that fails midway ends the loop and is judged by the entries found so far.
    for (fs::directory_iterator it(unpacked, ec), end; !ec && it != end; it.increment(ec)) tops.push_back(it->path());
    // Exactly one real folder is expected at the top. is_directory follows links, hence the
    // separate link test.
    if (tops.size() != 1 || fs::is_symlink(tops[0]) || !fs::is_directory(tops[0]))
        throw UpdateFailure::refused(Refusal::archive);
    const std::string bundle = tops[0].string();
    const auto info = BundleInfo::read(bundle);
    if (!info) throw UpdateFailure::refused(Refusal::archive);
    if (info->identifier != identifier) throw UpdateFailure::refused(Refusal::otherApp);
    // The unpacked copy must be what the feed announced; the build is compared only if the feed
    // gives one.
    if (info->version != release.version || (release.build && *release.build != info->build))
        throw UpdateFailure::refused(Refusal::disagreesWithFeed);
    // The build must rise and the version must not fall. From 1.4 (200), 1.4 (210) is accepted,
    // while 1.5 (200) and 1.3 (210) are refused.
    if (running.build >= info->build || Versions::compare(info->version, running.version) < 0)
        throw UpdateFailure::refused(Refusal::notNewer);
    // The bundle and the feed may each state a minimum system, and both must be met.
    const SystemVersion os = env->systemVersion();
    if (!UpdatePolicy::supports(info->minimumSystemVersion, os))
        throw UpdateFailure::refused(Refusal::needsMacOS, info->minimumSystemVersion.value_or(""));
    if (!UpdatePolicy::supports(release.minimumSystemVersion, os))
        throw UpdateFailure::refused(Refusal::needsMacOS, release.minimumSystemVersion.value_or(""));
    checkSigning(bundle, running, true);
    cancelled();

    StagedUpdate staged;
    staged.version = info->version;
    staged.build = info->build;
    staged.sha256 = digest;
    // Just the folder's name, since the stage is moved after this record is written.
    staged.app = tops[0].filename().string();
    staged.notes = whatsNew(release, running);
    staged.from = running.version;
    staged.staged = now();

    // App and record are put together here, so a single rename brings a complete stage into Ready.
    const std::string stageDir = work + "/stage";
    makeFolders(stageDir);
    moveOrThrow(bundle, stageDir + "/" + staged.app);
    // Thrown as a system error so that stage can tell a full disk from other storage trouble.
    if (auto err = write(toJSON(staged), stageDir + "/stage.json")) throw std::system_error(err);
    cancelled();

    // The lock keeps out scanReady, which deletes entries, and apply, which takes the app out of
    // one.
    withSwapLock([&] {
        // The working folder lies in the staging folder, so this is a rename on one filesystem.
        const std::string ready = fs::path(work).parent_path().parent_path().string() + "/Ready";
        makeFolders(ready);
        // Only the last component of stageFolder is used. The rest comes from the working folder,
        // so the target stays on its filesystem even if the bundle location has changed since.
        const std::string target = ready + "/" + fs::path(stageFolder(staged)).filename().string();
        // A rename cannot replace a folder that has contents.
        removeQuietly(target);
        moveOrThrow(stageDir, target);
        const std::string name = fs::path(target).filename().string();
        std::error_code lec;
        // Names are collected before deleting, so the folder does not change under the iterator.
        // Other stages go only after the new one is in place, so a failed move leaves them usable.
        std::vector<std::string> others;
        for (fs::directory_iterator it(ready, lec), end; !lec && it != end; it.increment(lec))
            if (it->path().filename() != name) others.push_back(it->path().string());
        for (const std::string& o : others) removeQuietly(o);
    });
    return staged;
}

// Returns the stage with the highest usable build and deletes the other entries, so the caller
// must hold the swap lock.
std::optional<StagedUpdate> UpdateEngine::scanReady() const {
    const RunningApp running = env->runningApp();
    std::optional<StagedUpdate> kept;
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(stagingFolder() + "/Ready", ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        const auto doc = readStateFile((entry / "stage.json").string());
        const auto record = doc ? stagedFrom(*doc) : std::nullopt;
        if (!record || entry.filename() != fs::path(stageFolder(*record)).filename()) {
            removeQuietly(entry.string());
            continue;
        }
        const auto info = BundleInfo::read((entry / record->app).string());
        // Also clears a stage that has gone stale, for instance because the running copy has
        // reached its build in the meantime.
        if (!info || info->build != record->build || record->build <= running.build ||
            Versions::compare(record->version, running.version) < 0) {
            removeQuietly(entry.string());
            continue;
        }
        // On equal builds the first one seen stays. With 210, 205 and 220 in that order, 205 is
        // deleted, then 220 replaces 210.
        if (kept && kept->build >= record->build) {
            removeQuietly(entry.string());
            continue;
        }
        if (kept) removeQuietly(stageFolder(*kept));
        kept = record;
    }
    return kept;
}

// A failure, including a lock that stays busy, reads as nothing staged.
std::optional<StagedUpdate> UpdateEngine::currentStage() const {
    std::optional<StagedUpdate> found;
    try {
        withSwapLock([&] { found = scanReady(); });
    } catch (...) {
        return std::nullopt;
    }
    return found;
}

// Best effort: if the lock is not obtained the stage stays, and the next scan can offer it again.
void UpdateEngine::discard(const StagedUpdate& staged) const {
    try {
        withSwapLock([&] { removeQuietly(stageFolder(staged)); });
    } catch (...) {
    }
}

// ---- installing ----

AppliedUpdate UpdateEngine::apply(const StagedUpdate& staged, InstallMoment moment) const {
    // The order matters: check everything, move the staged copy beside the install, write a
    // pending record, swap, keep the old copy as backup, complete the record. A failure before the
    // swap leaves the install as it was.
    AppliedUpdate record;
    withSwapLock([&] {
        const RunningApp running = env->runningApp();
        const auto location = env->bundleLocation();
        if (!location) throw UpdateFailure::cantReplace(InstallProblem::missing);
        const std::string installed = normalFolder(*location);
        if (auto problem = UpdatePolicy::problem(env->installFacts(installed))) throw UpdateFailure::cantReplace(*problem);
        // Read from disk, since the installed folder may already be newer than the process still
        // running from it.
        const auto current = BundleInfo::read(installed);
        if (!current || current->identifier != identifier) throw UpdateFailure::cantReplace(InstallProblem::missing);
        const std::string staging = stagingFolderOf(installed);
        const std::string stageDir = stageFolderIn(staging, staged);
        if (current->build >= staged.build || Versions::compare(staged.version, current->version) < 0) {
            removeQuietly(stageDir);
            throw UpdateFailure::refused(Refusal::notNewer);
        }
        const std::string fresh = stageDir + "/" + staged.app;
        const auto info = BundleInfo::read(fresh);
        if (!info || info->identifier != identifier || info->version != staged.version || info->build != staged.build) {
            removeQuietly(stageDir);
            throw UpdateFailure::refused(Refusal::archive);
        }
        // The manifest is checked again: a staged copy changed since staging is refused here.
        try {
            // The signature is verified again, but the Gatekeeper verdict is not asked for a
            // second time.
            checkSigning(fresh, running, false);
        } catch (const UpdateFailure&) {
            removeQuietly(stageDir);
            throw;
        }

        const std::string incoming = sibling(installed, ".incoming");
        // A leftover from an interrupted run would make the rename below fail.
        removeQuietly(incoming);
        bool copied = false;
        if (::rename(fresh.c_str(), incoming.c_str()) != 0) {
            // A staging folder moved to another filesystem (a symlink, a mount) would need a copy,
            // which at quit could be cut short by the session's end.
            if (errno != EXDEV || moment == InstallMoment::quit) throw UpdateFailure::of(Kind::storage);
            std::error_code ec;
            // Links are copied as links; following them would duplicate their targets.
            fs::copy(fresh, incoming, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
            if (ec) {
                removeQuietly(incoming);
                throw UpdateFailure::of(isDiskFull(ec.value()) ? Kind::diskFull : Kind::storage);
            }
            copied = true;
        }
        // A copied app still has its original in the stage, so the copy is simply dropped. A
        // renamed one goes back to the stage, and is removed if that fails.
        auto putBack = [&] {
            if (copied || ::rename(incoming.c_str(), fresh.c_str()) != 0) removeQuietly(incoming);
        };

        record.from = running.version;
        record.fromBuild = running.build;
        record.to = staged.version;
        record.toBuild = staged.build;
        record.notes = staged.notes;
        record.app = installed;
        // Remembered so that confirmLaunch can restore it.
        record.loginItem = env->loginItemEnabled();
        record.applied = now();
        record.pending = true;
        // Written before the swap, so that a crash right after it still leaves the next launch a
        // record of what happened.
        if (write(toJSON(record), appliedPath())) {
            putBack();
            throw UpdateFailure::of(Kind::storage);
        }

        std::string old;
        bool exchanged = false;
        // Puts the new copy back in its staged folder, drops the pending record and fails.
        auto undo = [&] {
            putBack();
            ::unlink(appliedPath().c_str());
            // undo always throws, and the steps after each call below rely on not being reached.
            throw UpdateFailure::of(Kind::storage);
        };
        if (atomicSwap) {
            // Swaps the two names in one step, so a complete install stands at its path
            // throughout; the incoming name then holds the old copy.
            if (::renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) == 0) {
                exchanged = true;
                old = incoming;
            } else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                // Reached for errors other than the three that mean the exchange is not supported;
                // those fall through to the two renames.
                undo();
            }
        }
        // The two renames leave the install's place empty between them: not while quitting.
        if (!exchanged && moment == InstallMoment::quit) undo();
        if (!exchanged) {
            const std::string previous = sibling(installed, ".previous");
            removeQuietly(previous);
            if (::rename(installed.c_str(), previous.c_str()) != 0) undo();
            // If the second rename fails, the old copy returns to its place first; undo then finds
            // the new one still under the incoming name.
            if (::rename(incoming.c_str(), installed.c_str()) != 0) {
                ::rename(previous.c_str(), installed.c_str());
                undo();
            }
            old = previous;
        }

        const std::string previousFolder = staging + "/Previous";
        // The earlier backup is given up only now that the swap has succeeded.
        removeQuietly(previousFolder);
        std::error_code ec;
        fs::create_directories(previousFolder, ec);
        const std::string backup = previousFolder + "/" + fs::path(installed).filename().string();
        // If the old copy cannot be moved, it stays where it is and the record names that place,
        // so confirmLaunch still finds it.
        record.backup = ::rename(old.c_str(), backup.c_str()) == 0 ? backup : old;
        record.pending = false;
        // The pending record already on disk serves the next launch when this write fails.
        if (auto err = write(toJSON(record), appliedPath()))
            std::fprintf(stderr, "Tovarin: the install record could not be completed: %s\n", err.message().c_str());
        removeQuietly(stageDir);
    });
    return record;
}

// Call it before staging starts: it clears the Incoming folders without the lock and would delete
// the working folder of a stage in progress.
std::optional<StagedUpdate> UpdateEngine::launchCleanup() const {
    removeQuietly(folder + "/Incoming");
    removeQuietly(stagingFolder() + "/Incoming");
    return currentStage();
}

// Deletes the backup, so after this there is no old copy to return to. `updated` affects the login
// item alone.
void UpdateEngine::confirmLaunch(const AppliedUpdate& applied, bool updated) const {
    if (applied.backup) removeQuietly(*applied.backup);
    removeQuietly(folder + "/Previous");
    if (!applied.app.empty()) {
        // Built from the path in the record, not the current location, so cleanup happens where
        // the swap took place.
        removeQuietly(stagingFolderOf(normalFolder(applied.app)) + "/Previous");
        removeQuietly(sibling(normalFolder(applied.app), ".incoming"));
        removeQuietly(sibling(normalFolder(applied.app), ".previous"));
    }
    ::unlink(appliedPath().c_str());
    // Turned back on only if it was enabled when the update was applied and is off now.
    if (updated && applied.loginItem && !env->loginItemEnabled()) env->enableLoginItem();
}

// ---- notes ----

std::vector<WhatsNew::Entry> UpdateEngine::whatsNew(const UpdateRelease& release, const RunningApp& running) const {
    // Notes are an extra: a missing, oversized or unreadable list leaves this empty and does not
    // fail the staging.
    std::vector<WhatsNew::Entry> list;
    if (auto body = env->data(links.updatesList); body && int64_t(body->size()) <= kMaxNotesList)
        if (auto parsed = WhatsNew::parse(*body)) list = std::move(*parsed);
    std::vector<WhatsNew::Entry> kept = WhatsNew::entries(list, running.version, release.version);
    // If the list lacks the new release itself, an entry made from the feed's own notes goes in
    // front.
    const bool hasRelease = std::any_of(kept.begin(), kept.end(), [&](const auto& e) { return e.version == release.version; });
    if (!hasRelease)
        if (auto fromNotes = WhatsNew::entryFromNotes(release.notes, release.version))
            kept.insert(kept.begin(), std::move(*fromNotes));
    return kept;
}

// ---- lock ----

void UpdateEngine::withSwapLock(const std::function<void()>& body) const {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // O_CLOEXEC keeps a launched program from inheriting the lock, and O_NOFOLLOW refuses a link
    // in the file's place. The file is never deleted here, since two processes could then hold
    // locks on different files.
    const int fd = ::open((folder + "/swap.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw UpdateFailure::of(Kind::busy);
    bool held = false;
    // 40 tries with 39 pauses of 50 ms wait just under two seconds before giving up as busy.
    for (int attempt = 0; attempt < 40 && !held; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) held = true;
        else if (attempt + 1 < 40) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!held) {
        ::close(fd);
        throw UpdateFailure::of(Kind::busy);
    }
    // An exception from the body must release the lock too, and then reaches the caller unchanged.
    try {
        body();
    } catch (...) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
        throw;
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

}  // namespace ludrel

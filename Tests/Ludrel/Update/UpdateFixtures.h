/*
 * Builds the two sides of an update in temporary files: makeInstall writes and signs a folder,
 * entriesOf turns it into an entry list, writeArchive packs that list and signatureOf signs the
 * finished bytes. A test then enters the archive's path in the fake environment's URL table, from
 * which download copies it. Signatures and the environment's public key come from the same
 * testKey, so what is signed here can be checked there. The environment answers from its public
 * fields, which tests set before a call and read afterwards.
 */
#pragma once
// What the updater's tests share: a key pair made per test run (no key is built in), install
// folders with a signed manifest, archives written entry by entry (so that hostile entries can be
// made), and an update environment whose network is a table of local files.

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Ludrel/Update/Ed25519.h"
#include "Ludrel/Update/Manifest.h"
#include "Ludrel/Update/SystemUpdateEnvironment.h"
#include "Ludrel/Update/UpdateEngine.h"
#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Util/FS.h"

namespace ludrel::testing {

// The function-local static is made at the first call and then shared. A fresh pair per call would
// leave signatures that do not match the environment's public key.
inline const Ed25519::KeyPair& testKey() {
    static const Ed25519::KeyPair key = *Ed25519::generate();
    return key;
}

// The chmod sets the exact mode whatever the umask, and also on a file that already existed.
inline void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the chmod.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ::chmod(path.c_str(), mode);
}

// Values are spliced in without JSON escaping, so they must hold no quotes or backslashes. An
// empty minimum leaves its key out.
inline std::string releaseJSON(const std::string& version, const std::string& build,
                               const std::string& identifier = std::string(AppIdentity::bundleID),
                               const std::string& minimum = "") {
    std::string s = "{\"identifier\":\"" + identifier + "\",\"version\":\"" + version + "\",\"build\":\"" + build + "\"";
    if (!minimum.empty()) s += ",\"minimumSystemVersion\":\"" + minimum + "\"";
    return s + "}";
}

// An install folder in the layout the app runs from, signed with the test key.
inline void makeInstall(const std::string& folder, const std::string& version, int64_t build,
                        const std::string& identifier = std::string(AppIdentity::bundleID), bool sign = true) {
    writeFile(folder + "/release.json", releaseJSON(version, std::to_string(build), identifier));
    writeFile(folder + "/bin/tovarin", "#!/bin/sh\necho tovarin " + version + "\n", 0755);
    writeFile(folder + "/bin/tovarin-widgets", "widgets " + version + "\n", 0755);
    writeFile(folder + "/share/tovarin/notes.txt", "resources of " + version + "\n");
    // The target is relative to bin, so the link still resolves after the folder is moved or
    // unpacked elsewhere. A second call on the same folder throws here, because the link exists.
    std::filesystem::create_symlink("tovarin", folder + "/bin/tovarin-link");
    // Signing comes last, when the files are all in place; a test that wants a damaged install
    // changes them after this.
    if (sign) Manifest::sign(folder, identifier, testKey().privateKey);
}

// content and mode count only for a file and target only for a link. entriesOf fills this by
// position, so the field order matters.
struct ArchiveEntry {
    std::string path;
    std::string content;
    enum Type { file, folder, link } type = file;
    std::string target;
    mode_t mode = 0644;
};

// A zip (or, with `tar`, a ustar) of exactly these entries.
inline void writeArchive(const std::string& path, const std::vector<ArchiveEntry>& entries, bool tar = false) {
    struct archive* a = archive_write_new();
    // Restricted pax writes plain ustar headers and adds extended ones only where ustar cannot
    // hold an entry.
    if (tar) archive_write_set_format_pax_restricted(a);
    else archive_write_set_format_zip(a);
    archive_write_open_filename(a, path.c_str());
    for (const ArchiveEntry& e : entries) {
        struct archive_entry* en = archive_entry_new();
        // The path goes in unchecked, so a test can write names such as "../x".
        archive_entry_set_pathname(en, e.path.c_str());
        if (e.type == ArchiveEntry::folder) {
            archive_entry_set_filetype(en, AE_IFDIR);
            archive_entry_set_perm(en, 0755);
        } else if (e.type == ArchiveEntry::link) {
            archive_entry_set_filetype(en, AE_IFLNK);
            archive_entry_set_symlink(en, e.target.c_str());
            archive_entry_set_perm(en, 0777);
        } else {
            archive_entry_set_filetype(en, AE_IFREG);
            archive_entry_set_perm(en, e.mode);
            // The size must be set before the header is written, since libarchive cuts the data
            // off at the declared size.
            archive_entry_set_size(en, la_int64_t(e.content.size()));
        }
        archive_write_header(a, en);
        if (e.type == ArchiveEntry::file) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(en);
    }
    // Closing writes the end of the archive, such as the zip's central directory; before that the
    // file is incomplete.
    archive_write_close(a);
    archive_write_free(a);
}

// Every entry under `root`, paths prefixed with `prefix` (the archive's top folder).
inline std::vector<ArchiveEntry> entriesOf(const std::string& root, const std::string& prefix) {
    // The iterator does not yield the root itself, so the top folder is added by hand.
    std::vector<ArchiveEntry> out{{prefix, "", ArchiveEntry::folder}};
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
        // With root "/tmp/a" and prefix "T", "/tmp/a/bin/x" becomes "T/bin/x".
        const std::string rel = prefix + "/" + it->path().lexically_relative(root).generic_string();
        // Links are tested first because is_directory follows them: a link to a folder would be
        // stored as a folder.
        if (it->is_symlink()) out.push_back({rel, "", ArchiveEntry::link, std::filesystem::read_symlink(it->path()).string()});
        else if (it->is_directory()) out.push_back({rel, "", ArchiveEntry::folder});
        else {
            std::string content;
            FS::readWhole(it->path().string(), content);
            struct stat st {};
            ::stat(it->path().c_str(), &st);
            // The mask drops the file type bits: 0100755 becomes 0755.
            out.push_back({rel, content, ArchiveEntry::file, "", mode_t(st.st_mode & 0777)});
        }
    }
    return out;
}

// Covers the archive's bytes as they are now, so call it after writeArchive and again after any
// change to the file.
inline std::string signatureOf(const std::string& archivePath) {
    std::string bytes;
    FS::readWhole(archivePath, bytes, int64_t(1) << 30);
    return Ed25519::base64Encode(*Ed25519::sign(testKey().privateKey, bytes));
}

// The network is a table: a URL maps to a local file (downloads) or to bytes (data).
class FakeUpdateEnvironment : public SystemUpdateEnvironment {
public:
    FakeUpdateEnvironment() : SystemUpdateEnvironment(testKey().publicKey, "1.0", 100) {}

    RunningApp running{"1.0", 100, std::nullopt};
    std::optional<std::string> location;
    // Two levels: an empty outer value asks the real file system, while a set outer value holding
    // an empty one reports that there are no facts. Assigning plain std::nullopt gives the first;
    // std::optional<InstallFacts>{} gives the second.
    std::optional<std::optional<InstallFacts>> facts;  // injected; else the real ones
    std::map<std::string, std::string> files;          // url -> local file to "download"
    std::map<std::string, std::string> bodies;         // url -> bytes of data()
    SystemVersion system{2, 36, 0};
    std::optional<int64_t> free;
    // A separate flag, because an empty free is itself an answer a test may want to give.
    bool freeKnown = false;
    bool login = false;
    // Counts the calls of enableLoginItem, which leaves login as it was.
    int loginEnabled = 0;
    std::vector<std::string> relaunched;
    int quits = 0;
    bool automatic = true;

    RunningApp runningApp() override { return running; }
    std::optional<std::string> bundleLocation() override { return location; }
    std::optional<InstallFacts> installFacts(const std::string& path) override {
        if (facts) return *facts;
        return SystemUpdateEnvironment::installFacts(path);
    }
    std::optional<std::string> data(const std::string& url) override {
        auto it = bodies.find(url);
        if (it == bodies.end()) return std::nullopt;
        return it->second;
    }
    DownloadResult download(const std::string& url, const std::string& destination, int64_t maxBytes,
                            const Progress& progress, const std::atomic<bool>& cancel) override {
        // An unlisted URL acts as a failed download, even when cancel is already set.
        auto it = files.find(url);
        if (it == files.end()) return DownloadResult::failed;
        if (cancel) return DownloadResult::cancelled;
        std::error_code ec;
        const auto size = int64_t(std::filesystem::file_size(it->second, ec));
        if (ec) return DownloadResult::failed;
        // A file of exactly maxBytes passes. The check precedes the copy, so a refused file leaves
        // the destination untouched.
        if (size > maxBytes) return DownloadResult::tooLarge;
        std::filesystem::copy_file(it->second, destination, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) return DownloadResult::failed;
        // Called once, with the full size, and only after the copy succeeded.
        if (progress) progress(size, size);
        return DownloadResult::ok;
    }
    std::optional<int64_t> freeSpace(const std::string& path) override {
        if (freeKnown) return free;
        return SystemUpdateEnvironment::freeSpace(path);
    }
    SystemVersion systemVersion() override { return system; }
    // Relaunching and quitting are only recorded, so the test process lives on and can check them.
    void relaunch(const std::string& folder) override { relaunched.push_back(folder); }
    void quit() override { ++quits; }
    bool autoCheck() override { return automatic; }
    bool loginItemEnabled() override { return login; }
    void enableLoginItem() override { ++loginEnabled; }
};

}  // namespace ludrel::testing

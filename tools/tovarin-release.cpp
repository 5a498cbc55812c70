// The maker's release tool: makes the signing key pair, signs an install folder's manifest, and packs
// a signed folder into the update archive with the feed entry that announces it.
//
//   tovarin-release keygen <private-key-file>        writes a new private key (Base64, mode 0600) and
//                                                    prints the public key for TOVARIN_UPDATE_PUBLIC_KEY
//   tovarin-release sign <folder> <private-key-file> writes <folder>/manifest.json and manifest.sig
//   tovarin-release pack <folder> <archive.zip> <private-key-file> <url>
//                                                    zips the folder as the archive's one top folder and
//                                                    prints the feed object ("/appcast.json")

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Ludrel/Update/Digest.h"
#include "Ludrel/Update/Ed25519.h"
#include "Ludrel/Update/Manifest.h"
#include "Ludrel/Update/UpdateRecords.h"
#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/MappedFile.h"

using namespace ludrel;
namespace fs = std::filesystem;

namespace {

// Sends the message to stderr and returns 1, so that main can end a command with `return
// fail(...)`. Wrong usage returns 2 instead, which lets a script tell the two apart.
int fail(const std::string& message) {
    std::fprintf(stderr, "tovarin-release: %s\n", message.c_str());
    return 1;
}

// Reads back the one-line Base64 file that keygen writes. An unreadable file, text that is not
// Base64 and a key of the wrong length all give nullopt, so callers have one message for the
// three.
std::optional<std::string> readKey(const std::string& path) {
    std::string text;
    if (FS::readWhole(path, text, 4096)) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    auto key = Ed25519::base64Decode(text);
    // Valid Base64 of another length would decode too, so the size is checked here. A 32-byte key
    // is 44 characters of text.
    if (!key || key->size() != 32) return std::nullopt;
    return key;
}

bool pack(const std::string& folder, const std::string& out) {
    const fs::path root(folder);
    // For "/out/app" this is "app", the prefix of every entry name.
    const std::string top = root.filename().string();
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    if (archive_write_open_filename(a, out.c_str()) != ARCHIVE_OK) return false;
    bool ok = true;
    // Writes one entry, header first and then data. False ends the walk below.
    auto add = [&](const fs::path& path, const std::string& name) {
        struct stat st {};
        // lstat describes a link itself, not its target, so a link is stored as a link.
        if (::lstat(path.c_str(), &st) != 0) return false;
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        // Takes over mode, size and times. The owner is then set to 0, which keeps the packing
        // user's ids out of the archive.
        archive_entry_copy_stat(e, &st);
        archive_entry_set_uid(e, 0);
        archive_entry_set_gid(e, 0);
        std::string content;
        if (S_ISLNK(st.st_mode)) archive_entry_set_symlink(e, fs::read_symlink(path).c_str());
        else if (S_ISREG(st.st_mode) && FS::readWhole(path.string(), content, int64_t(1) << 31)) return false;
        bool good = archive_write_header(a, e) == ARCHIVE_OK;
        // The call returns the number of bytes taken, or a negative value on error, so a short
        // write fails too. Links, folders and empty files have no content and end with their
        // header.
        if (good && !content.empty()) good = archive_write_data(a, content.data(), content.size()) == la_ssize_t(content.size());
        archive_entry_free(e);
        return good;
    };
    ok = add(root, top);
    // The iterator does not yield the root, hence the separate add before it. It does not descend
    // into linked folders by default. "/out/app/bin/x" is stored as "app/bin/x".
    for (auto it = fs::recursive_directory_iterator(root); ok && it != fs::recursive_directory_iterator(); ++it)
        ok = add(it->path(), top + "/" + it->path().lexically_relative(root).generic_string());
    // Closing writes the zip's central directory and can fail after every entry succeeded. It
    // stands left of `&&` so that it runs even when an add failed.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keygen" && argc == 3) {
        auto pair = Ed25519::generate();
        if (!pair) return fail("no random bytes");
        // O_EXCL refuses an existing path, so an old private key is never overwritten. The mode
        // applies from creation, so the file is at no time open to other users.
        const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return fail(std::string(argv[2]) + " exists or cannot be made");
        const std::string text = Ed25519::base64Encode(pair->privateKey) + "\n";
        const bool written = FS::writeAll(fd, text) == 0;
        ::close(fd);
        if (!written) return fail("could not write the key");
        // Printed only once the private half has been written.
        std::printf("%s\n", Ed25519::base64Encode(pair->publicKey).c_str());
        return 0;
    }
    if (command == "sign" && argc == 4) {
        auto key = readKey(argv[3]);
        if (!key) return fail("no usable private key in " + std::string(argv[3]));
        if (!BundleInfo::read(argv[2])) return fail(std::string(argv[2]) + " has no readable release.json");
        if (!Manifest::sign(argv[2], std::string(AppIdentity::bundleID), *key))
            return fail("could not sign " + std::string(argv[2]) + " (a file of another kind, or a link leaving it?)");
        return 0;
    }
    if (command == "pack" && argc == 6) {
        auto key = readKey(argv[4]);
        if (!key) return fail("no usable private key in " + std::string(argv[4]));
        const auto info = BundleInfo::read(argv[2]);
        if (!info) return fail(std::string(argv[2]) + " has no readable release.json");
        auto pub = Ed25519::publicKeyOf(*key);
        // The public key is derived from the given private key, so a folder signed with a
        // different key stops here, before an archive is written.
        if (!pub || !Manifest::verify(argv[2], *pub)) return fail(std::string(argv[2]) + " is not signed with this key; run sign first");
        if (!pack(argv[2], argv[3])) return fail("could not write " + std::string(argv[3]));
        // The finished archive is read back from disk, so that the digest and signature cover the
        // bytes as they were written.
        auto map = MappedFile::open(argv[3], int64_t(512) << 20);
        if (!map) return fail(std::string(argv[3]) + " is larger than an update may be (512 MiB)");
        auto signature = Ed25519::sign(*key, map->bytes());
        if (!signature) return fail("could not sign the archive");
        // Filled by position, so the order must follow the fields of UpdateRelease.
        UpdateRelease release{info->version, info->build, argv[5], sha256Hex(map->bytes()), Ed25519::base64Encode(*signature),
                              std::nullopt, info->minimumSystemVersion};
        // The text goes through "%s" because a URL may hold percent signs, such as "%20", that
        // printf would take for conversions.
        std::printf("%s", stateFileText(toJSON(release)).c_str());
        return 0;
    }
    // Also reached by a known command with the wrong number of arguments, since each branch tests
    // argc as well.
    std::fprintf(stderr,
                 "usage: tovarin-release keygen <private-key-file>\n"
                 "       tovarin-release sign <folder> <private-key-file>\n"
                 "       tovarin-release pack <folder> <archive.zip> <private-key-file> <https-url>\n");
    return 2;
}

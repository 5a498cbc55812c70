/*
 * Describes a folder's files and links as a map sorted by path, and uses that description both to
 * write the signed list and to check it. sign has make write the text, signs those bytes and
 * stores both files; verify reads them back, checks the signature, parses the list and compares it
 * with a new scan. scan and the parsing in verify fill the same Item, so a field added to it has
 * to be handled in both and in make.
 */
#include "Ludrel/Update/Manifest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "Ludrel/Update/Digest.h"
#include "Ludrel/Update/Ed25519.h"
#include "Ludrel/Update/StrictJSON.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/MappedFile.h"

namespace ludrel::Manifest {

namespace fs = std::filesystem;

namespace {

// 2 GiB for one listed file, and 16 MiB below for the manifest text.
constexpr int64_t kFileLimit = int64_t(2) << 30;
constexpr int64_t kManifestLimit = int64_t(16) << 20;

// A link fills only target and a file only the other fields; the rest keep their defaults on both
// sides, so the defaulted comparison works for either kind.
struct Item {
    bool link = false;
    std::string target;  // link
    int64_t size = 0;
    int64_t mode = 0;
    std::string sha256;
    bool operator==(const Item&) const = default;
};

// A relative path with no "", "." or ".." component.
bool cleanRelative(std::string_view p) {
    if (p.empty() || p.front() == '/') return false;
    size_t start = 0;
    // Runs with start equal to the size as well, so a trailing slash is caught: "a/" leaves an
    // empty last component, while "a" ends the loop with start at 2.
    while (start <= p.size()) {
        size_t slash = p.find('/', start);
        if (slash == std::string_view::npos) slash = p.size();
        const std::string_view part = p.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = slash + 1;
    }
    return true;
}

// A link target that, read from the link's own folder, stays inside the install folder.
bool staysInside(const std::string& linkPath, const std::string& target) {
    if (target.empty() || target.front() == '/') return false;
    // Works on the text of the paths alone, without the disk. For the link "lib/a", the target
    // "../b" becomes "b" and is accepted; "../../b" becomes "../b" and is refused.
    const fs::path joined = (fs::path(linkPath).parent_path() / target).lexically_normal();
    const std::string s = joined.generic_string();
    // Looks for "../" with its slash, so that a name such as "..b" still counts as an ordinary
    // one.
    return !s.empty() && s != ".." && s.rfind("../", 0) != 0;
}

// Compares the whole relative path, so only the two files at the top are meant; a
// "sub/manifest.json" is listed like other files.
bool isManifestFile(const std::string& rel) { return rel == manifestName || rel == signatureName; }

// What the folder holds, by relative path; nothing when something cannot be described.
std::optional<std::map<std::string, Item>> scan(const std::string& folder) {
    std::map<std::string, Item> items;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    if (ec) return std::nullopt;
    for (; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        const std::string path = it->path().string();
        const std::string rel = it->path().lexically_relative(folder).generic_string();
        struct stat st {};
        // lstat describes a link itself, so a link to a folder is recorded as a link and not
        // skipped as a directory.
        if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
        if (S_ISDIR(st.st_mode)) continue;
        // The manifest cannot hold its own digest, and both files are written after the scan that
        // sign makes.
        if (isManifestFile(rel)) continue;
        Item item;
        if (S_ISLNK(st.st_mode)) {
            std::error_code lec;
            item.link = true;
            item.target = fs::read_symlink(path, lec).string();
            if (lec || !staysInside(rel, item.target)) return std::nullopt;
        } else if (S_ISREG(st.st_mode)) {
            auto map = MappedFile::open(path, kFileLimit);
            if (!map) return std::nullopt;
            item.size = st.st_size;
            // Keeps the set-user-ID, set-group-ID and sticky bits along with the permissions, so a
            // change of those counts as a difference too.
            item.mode = st.st_mode & 07777;
            item.sha256 = sha256Hex(map->bytes());
        } else {
            return std::nullopt;
        }
        items.emplace(rel, std::move(item));
    }
    return items;
}

}  // namespace

// The order of the map makes the text the same for the same content, whatever order the disk gives
// its entries in. The final newline belongs to the signed bytes.
std::optional<std::string> make(const std::string& folder, const std::string& identifier, const std::string& keyID) {
    auto items = scan(folder);
    if (!items) return std::nullopt;
    JSONArray files;
    for (const auto& [path, item] : *items) {
        if (item.link) files.push_back(JSONObject{{"path", path}, {"link", item.target}});
        else
            files.push_back(JSONObject{{"path", path}, {"size", item.size}, {"mode", item.mode}, {"sha256", item.sha256}});
    }
    return JSONText::pretty(JSONObject{{"identifier", identifier}, {"keyID", keyID}, {"files", std::move(files)}}) + "\n";
}

// Nothing is written until the text and its signature both exist, so a bad key or a failed scan
// leaves the folder as it was.
bool sign(const std::string& folder, const std::string& identifier, std::string_view privateKey) {
    auto pub = Ed25519::publicKeyOf(privateKey);
    if (!pub) return false;
    auto text = make(folder, identifier, Ed25519::keyID(*pub));
    if (!text) return false;
    auto signature = Ed25519::sign(privateKey, *text);
    if (!signature) return false;
    // writeAtomically gives a true value on failure, hence the negations. The signature is written
    // only after the manifest has been.
    return !FS::writeAtomically(folder + "/" + std::string(manifestName), *text) &&
           !FS::writeAtomically(folder + "/" + std::string(signatureName), Ed25519::base64Encode(*signature) + "\n");
}

std::optional<CodeSignature> verify(const std::string& folder, std::string_view publicKey) {
    std::string text, sigText;
    if (FS::readWhole(folder + "/" + std::string(manifestName), text, kManifestLimit)) return std::nullopt;
    if (FS::readWhole(folder + "/" + std::string(signatureName), sigText, 4096)) return std::nullopt;
    // sign ends the file with a newline, and base64Decode refuses white space. What remains of a
    // 64-byte signature is 88 letters.
    while (!sigText.empty() && (sigText.back() == '\n' || sigText.back() == '\r' || sigText.back() == ' '))
        sigText.pop_back();
    auto signature = Ed25519::base64Decode(sigText);
    // Checked over the bytes as read and before parsing, so the parser only sees text that the key
    // has signed. An empty signature file decodes to an empty string and fails here by its length.
    if (!signature || !Ed25519::verify(publicKey, *signature, text)) return std::nullopt;

    auto doc = JSONText::parseObject(text);
    if (!doc) return std::nullopt;
    StrictJSON::Reader r{*doc};
    // The id is worked out from the key that verified the text, not taken from the text's own
    // "keyID".
    CodeSignature result{r.text("identifier"), Ed25519::keyID(publicKey), true};
    const JSONValue* files = r.value("files", true);
    // r.bad comes first, so files is used only when the reader found no fault.
    if (r.bad || !files->isArray()) return std::nullopt;
    std::map<std::string, Item> listed;
    for (const JSONValue& f : *files->array()) {
        const JSONObject* o = f.object();
        if (!o) return std::nullopt;
        StrictJSON::Reader fr{*o};
        const std::string path = fr.text("path");
        Item item;
        // The presence of "link" decides the kind of entry; size, mode and sha256 are required
        // only without it.
        if (auto link = fr.optText("link")) {
            item.link = true;
            item.target = *link;
        } else {
            item.size = fr.integer("size");
            item.mode = fr.integer("mode");
            item.sha256 = fr.text("sha256");
        }
        if (fr.bad || !cleanRelative(path) || isManifestFile(path)) return std::nullopt;
        // A path listed twice is refused rather than letting one entry win.
        if (!listed.emplace(path, std::move(item)).second) return std::nullopt;
    }
    auto present = scan(folder);
    // Compares the two maps as a whole, so a path on one side only, or one differing field, is
    // enough to refuse the folder.
    if (!present || *present != listed) return std::nullopt;
    return result;
}

}  // namespace ludrel::Manifest

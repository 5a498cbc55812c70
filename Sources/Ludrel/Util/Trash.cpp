#include "Ludrel/Util/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <system_error>

#include "Ludrel/Util/FS.h"

namespace ludrel::Trash {

namespace {

[[noreturn]] void fail(int code) { throw std::system_error(code, std::generic_category()); }

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An absolute path without "." / ".." / trailing slashes, whose folder part has its links resolved
// (the item itself stays unresolved: a link is trashed, not its target).
std::string absoluteItemPath(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::string name = nameOf(p);
    if (name.empty() || name == "." || name == ".." || p == "/") fail(EINVAL);
    char resolved[PATH_MAX];
    if (!::realpath(parentOf(p).c_str(), resolved)) fail(errno);
    std::string folder = resolved;
    if (folder != "/") folder += '/';
    return folder + name;
}

// Makes a folder (and its missing parents) with the given mode; true when it exists as a folder.
bool makeFolders(const std::string& path, mode_t mode) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = parentOf(path);
    if (parent != path && !makeFolders(parent, 0700)) return false;
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<dev_t> deviceOfNearest(std::string path) {
    struct stat st;
    while (true) {
        if (::stat(path.c_str(), &st) == 0) return st.st_dev;
        if (path == "/" || path.empty() || path == ".") return std::nullopt;
        path = parentOf(path);
    }
}

// The mount point of the file system holding `folder` (an absolute, resolved folder path).
std::string topDirOf(const std::string& folder, dev_t dev) {
    std::string top = folder;
    while (top != "/") {
        const std::string up = parentOf(top);
        struct stat st;
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
        top = up;
    }
    return top;
}

// A trash folder with files/ and info/ inside; false when it cannot be made or is not safe to use.
bool prepareTrash(const std::string& trash) {
    if (!makeFolders(trash, 0700)) return false;
    return makeFolders(trash + "/files", 0700) && makeFolders(trash + "/info", 0700);
}

std::string topDirTrash(const std::string& top) {
    const std::string uid = std::to_string(::getuid());
    const std::string base = top == "/" ? "" : top;
    // An administrator's shared trash: a real folder (not a link) with the sticky bit.
    const std::string shared = base + "/.Trash";
    struct stat st;
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string mine = shared + "/" + uid;
        if (prepareTrash(mine)) return mine;
    }
    const std::string own = base + "/.Trash-" + uid;
    if (::lstat(own.c_str(), &st) == 0) {
        // Use an existing one only when it is ours and not a link someone planted.
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    }
    if (prepareTrash(own)) return own;
    return {};
}

std::string deletionDate() {
    const time_t now = ::time(nullptr);
    struct tm local;
    ::localtime_r(&now, &local);
    char text[32];
    ::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Reserves a name by creating its info file exclusively, then moves the item. Throws on failure,
// leaving the item in place and no info file behind.
std::string moveInto(const std::string& trash, const std::string& item, const std::string& pathForInfo) {
    const std::string name = nameOf(item);
    const size_t dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string stem = hasExt ? name.substr(0, dot) : name;
    const std::string ext = hasExt ? name.substr(dot) : std::string();
    const std::string info = fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", percentEncodePath(pathForInfo),
                                         deletionDate());
    for (int n = 1; n < 100000; ++n) {
        const std::string candidate = n == 1 ? name : fmt::format("{}.{}{}", stem, n, ext);
        const std::string infoPath = trash + "/info/" + candidate + ".trashinfo";
        const std::string target = trash + "/files/" + candidate;
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            fail(errno);
        }
        ::close(fd);
        // The name is ours; its content replaces the empty file whole, so a file manager listing
        // the trash never reads half an info file.
        if (const std::error_code written = FS::writeAtomically(infoPath, info)) {
            ::unlink(infoPath.c_str());
            fail(written.value());
        }
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0) {
            // A file left in files/ without its info file: keep it, try the next name.
            ::unlink(infoPath.c_str());
            continue;
        }
        if (::rename(item.c_str(), target.c_str()) != 0) {
            const int err = errno;
            ::unlink(infoPath.c_str());
            fail(err);
        }
        return target;
    }
    fail(EEXIST);
}

}  // namespace

std::string homeTrash() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/Trash";
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty()) fail(ENOENT);
    return h + "/.local/share/Trash";
}

std::string percentEncodePath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~' || c == '/';
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string moveToTrash(const std::string& path, const std::string& home) {
    const std::string item = absoluteItemPath(path);
    struct stat st;
    if (::lstat(item.c_str(), &st) != 0) fail(errno);

    // The home trash takes items of its own file system; a rename across file systems would fail,
    // and copying then deleting is exactly what a trash must not do behind the user's back.
    const auto homeDev = deviceOfNearest(home);
    if (homeDev && *homeDev == st.st_dev) {
        if (item == home || item.rfind(home + "/", 0) == 0) fail(EINVAL);  // the trash itself
        if (!prepareTrash(home)) fail(EACCES);
        return moveInto(home, item, item);
    }

    const std::string folder = parentOf(item);
    struct stat folderStat;
    if (::stat(folder.c_str(), &folderStat) != 0) fail(errno);
    const std::string top = topDirOf(folder, folderStat.st_dev);
    const std::string trash = topDirTrash(top);
    if (trash.empty()) fail(EXDEV);
    if (item == trash || item.rfind(trash + "/", 0) == 0) fail(EINVAL);
    // Relative to the top directory, as freedesktop.org trashes on other devices expect.
    std::string relative = top == "/" ? item.substr(1) : item.substr(top.size() + 1);
    return moveInto(trash, item, relative);
}

}  // namespace ludrel::Trash

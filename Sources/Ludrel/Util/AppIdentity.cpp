/*
 * Resolves the per-user folders from environment variables with fixed fallbacks, and caches
 * nothing but the web site string. A variable counts only when it holds an absolute path.
 * Otherwise the data and configuration folders are built below the home folder, while the runtime
 * folder comes back empty. The support path and the data search list both start from supportBase,
 * so a changed XDG_DATA_HOME or HOME reaches them on the next call. Only supportDirectory creates
 * anything on disk.
 */
#include "Ludrel/Util/AppIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ludrel::AppIdentity {

namespace {

bool isBlank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

// A lone slash is kept, so "/data//" becomes "/data" but "/" stays "/". Code that appends to the
// result has to treat the root separately.
std::string stripTrailingSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

const std::string& website() {
    static const std::string url = "https://quenmoor.com";
    return url;
}

std::string homeDirectory() {
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') return stripTrailingSlashes(h);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit. The strings of the entry live in this buffer,
    // so pw_dir must be copied out before returning.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return stripTrailingSlashes(found->pw_dir);
    return "/";
}

std::string supportBase() {
    // The XDG rules say a relative or empty value is invalid and must be ignored.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/' && !isBlank(x))
        return stripTrailingSlashes(x);
    std::string home = homeDirectory();
    if (home == "/") return "/.local/share";
    return home + "/.local/share";
}

std::string supportPath() {
    std::string dir = supportBase();
    if (dir != "/") dir += '/';
    dir += supportDirName;
    return dir;
}

std::string supportDirectory() {
    std::string dir = supportPath();
    std::error_code ec;
    // The error_code overload reports failure without throwing.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::string configBase() {
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/' && !isBlank(x)) return stripTrailingSlashes(x);
    const std::string home = homeDirectory();
    return home == "/" ? "/.config" : home + "/.config";
}

std::string runtimeDirectory() {
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && x[0] == '/' && !isBlank(x)) return stripTrailingSlashes(x);
    return {};
}

std::vector<std::string> dataDirectories() {
    std::vector<std::string> dirs{supportBase()};
    const char* x = std::getenv("XDG_DATA_DIRS");
    const std::string_view list = x && !isBlank(x) ? std::string_view(x) : std::string_view("/usr/local/share:/usr/share");
    size_t start = 0;
    while (start <= list.size()) {
        // The last entry has no colon, so find gives npos and min clamps it; start then becomes
        // size + 1 and ends the loop.
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string_view entry = list.substr(start, end - start);
        // The rules say a relative entry is invalid and must be ignored.
        if (!entry.empty() && entry[0] == '/') dirs.push_back(stripTrailingSlashes(std::string(entry)));
        start = end + 1;
    }
    return dirs;
}

}  // namespace ludrel::AppIdentity

/*
 * Works out the path of the host program, derives from it the folders where replaced copies may
 * lie, and ends processes still running such a copy. The results chain: installedHost gives the
 * path, formerPlaces turns it into path prefixes, and retire takes both and walks the process
 * folder. Path text only picks out candidates; the inode number then tells an old program file
 * from the current one, even when both had the same path.
 */
#include "Corvane/Store/StaleWidgetHosts.h"

#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::StaleWidgetHosts {

namespace {

// Works on the text alone: "/opt/app" gives "/opt", "/app" gives "/", and a name without a slash
// gives ".".
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> readLink(const std::string& path) {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    // readlink adds no terminating zero, so the returned length bounds the string. A result that
    // fills the buffer may have been cut short and counts as a failure.
    if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer)) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}

// The real user id on the "Uid:" line of /proc/<pid>/status.
std::optional<uid_t> realUser(const std::string& processDir) {
    std::ifstream status(processDir + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Uid:", 0) == 0) {
            char* end = nullptr;
            // strtoul skips the blank after the colon and stops after the first number, the real
            // id; the effective, saved and file-system ids follow it on the line.
            unsigned long uid = std::strtoul(line.c_str() + 4, &end, 10);
            if (end == line.c_str() + 4) return std::nullopt;
            return static_cast<uid_t>(uid);
        }
    return std::nullopt;
}

std::optional<ino_t> programInode(const std::string& processDir) {
    struct stat st {};
    // Following /proc's exe link reaches the running file itself, so the inode can be read even
    // after the file's name was deleted.
    if (::stat((processDir + "/exe").c_str(), &st) != 0) return std::nullopt;
    return st.st_ino;
}

}  // namespace

std::optional<std::string> installedHost() {
    auto self = readLink("/proc/self/exe");
    if (!self) return std::nullopt;
    std::string candidate = parentOf(*self) + "/" + std::string(corvwidgets::WidgetStore::hostProgram);
    char* real = ::realpath(candidate.c_str(), nullptr);
    // realpath fails when the file does not exist, which gives the empty result. Otherwise it
    // allocates the string, so it is freed once copied.
    if (!real) return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
}

std::vector<std::string> formerPlaces(const std::string& installedHost) {
    std::string folder = parentOf(installedHost);
    if (nameOf(folder) == "bin") folder = parentOf(folder);
    if (folder == "/") return {};
    // "/opt/app/bin/host" gives "/opt/.app.", and "/app/host" gives "/.app.". The closing dot
    // keeps a folder such as "/opt/.apple" from matching.
    return {parentOf(folder) + (parentOf(folder) == "/" ? "." : "/.") + nameOf(folder) + "."};
}

std::vector<int> retire(const std::string& installedHost, const std::vector<std::string>& formerPlaces,
                        const std::string& procRoot) {
    std::vector<int> signalled;
    struct stat installed {};
    if (::stat(installedHost.c_str(), &installed) != 0) return signalled;
    const std::string hostName = nameOf(installedHost);
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();

    DIR* dir = ::opendir(procRoot.c_str());
    if (!dir) return signalled;
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Entries that are not wholly a positive number, such as "self" or "meminfo", are no
        // processes; this process itself is passed over too.
        if (*entry->d_name == '\0' || *end != '\0' || pid <= 0 || pid == self) continue;
        const std::string processDir = procRoot + "/" + entry->d_name;

        auto program = readLink(processDir + "/exe");
        if (!program) continue;
        constexpr std::string_view deleted = " (deleted)";
        // Linux appends this mark to the link's text once the file is unlinked. It has to go
        // before the path and name comparisons, or a deleted host would match neither.
        if (program->size() > deleted.size() && program->compare(program->size() - deleted.size(), deleted.size(), deleted) == 0)
            program->resize(program->size() - deleted.size());
        bool ours = *program == installedHost;
        if (!ours && nameOf(*program) == hostName)
            for (const auto& place : formerPlaces)
                if (program->rfind(place, 0) == 0) ours = true;
        if (!ours) continue;

        // An unreadable user id is an empty optional, which equals no id, so that process is
        // skipped.
        if (realUser(processDir) != me) continue;
        auto inode = programInode(processDir);
        if (!inode || *inode == installed.st_ino) continue;
        // The process may have ended and its number gone to another since the list was read.
        if (programInode(processDir) != inode) continue;
        if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0) signalled.push_back(static_cast<int>(pid));
    }
    ::closedir(dir);
    return signalled;
}

}  // namespace corvane::StaleWidgetHosts

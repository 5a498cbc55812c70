#include "Support/PretendMachine.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Util/SystemFolders.h"

namespace tovarin::testing {
namespace {

namespace fs = std::filesystem;

// The real tools the tests run, by name, found on the PATH the program started with (or the usual
// folders when that PATH is empty), as setup installs them.
constexpr std::string_view kTools[] = {
    "sh",       "bash",     "env",       "cat",         "true",    "false", "sleep",  "printf", "echo",
    "head",     "tail",     "sed",       "grep",        "awk",     "mkdir", "rm",     "cp",     "mv",
    "touch",    "ls",       "kill",      "git",         "sqlite3", "zstd",  "python3", "readelf",
    "dbus-daemon", "dbus-run-session", "dbus-send", "Xvfb", "xauth",
};

std::string find(std::string_view name, const std::string& path) {
    std::string_view rest = path;
    while (true) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate = std::string(dir) + "/" + std::string(name);
            if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

std::string makeFolder(const std::string& pattern) {
    std::string tmpl = pattern;
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make " + pattern);
    return tmpl;
}

std::string tempBase() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Names the machine's folder to the processes a test program starts: a death test's child, which runs
// the program again and ends without its teardown, takes the machine it was started on instead of
// making one that its end would leave behind.
constexpr const char* kMachineVariable = "TOVARIN_TEST_MACHINE";

class PretendMachine {
public:
    PretendMachine() {
        if (const char* inherited = std::getenv(kMachineVariable); inherited && *inherited) {
            const char* home = std::getenv("HOME");
            if (fs::is_directory(std::string(inherited) + "/bin") && home && *home) {
                root_ = inherited;
                tools_ = root_ + "/bin";
                home_ = home;
                owned_ = false;
                ludrel::SystemFolders::replace({});
                return;
            }
        }
        root_ = makeFolder(tempBase() + "/tovarin-test-machine.XXXXXX");
        ::setenv(kMachineVariable, root_.c_str(), 1);
        const char* started = std::getenv("PATH");
        const std::string searched = std::string(started ? started : "") + ":/usr/local/bin:/usr/bin:/bin";
        tools_ = root_ + "/bin";
        fs::create_directories(tools_);
        for (std::string_view tool : kTools)
            if (std::string real = find(tool, searched); !real.empty())
                fs::create_symlink(real, tools_ + "/" + std::string(tool));
        ::setenv("PATH", tools_.c_str(), 1);

        // A home of its own, empty: a tool in ~/.local/bin, a desktop entry in ~/.local/share or the user's
        // own settings are never found, and the XDG folders follow it. It lies where a home lies, outside
        // the temporary folders (whose files count as scratch, never as the user's work): in the user's
        // cache folder, which also stays known to the tests that need a folder of work
        // (TOVARIN_TEST_USER_HOME).
        if (const char* home = std::getenv("HOME"); home && *home && ::access(home, W_OK) == 0) {
            ::setenv("TOVARIN_TEST_USER_HOME", home, 1);
            std::error_code ec;
            fs::create_directories(std::string(home) + "/.cache/tovarin-tests", ec);
            if (!ec) home_ = makeFolder(std::string(home) + "/.cache/tovarin-tests/home.XXXXXX");
        }
        // With no home to write in (a package build runs with HOME=/nonexistent), the current folder
        // (the build tree) when it takes one and is no scratch folder: in the machine's own folder, a
        // temporary one, the files a test writes in the home would count as scratch. The artifact
        // rules' table of scratch folders is made here from the environment as it is, not taken
        // (scratchPrefixes), which would fix the home it knows before it is replaced.
        if (home_.empty()) {
            std::error_code ec;
            const std::string here = fs::current_path(ec).string() + "/";
            const char* tmpdir = std::getenv("TMPDIR");
            const char* home = std::getenv("HOME");
            const std::vector<std::string> scratch = ludrel::ArtifactClassifier::makeScratchPrefixes(
                tmpdir ? std::optional<std::string_view>(tmpdir) : std::nullopt, home ? home : "", ::getuid());
            const bool isScratch =
                std::any_of(scratch.begin(), scratch.end(), [&here](const std::string& prefix) { return here.starts_with(prefix); });
            if (!ec && ::access(here.c_str(), W_OK) == 0 && !isScratch) home_ = makeFolder(here + "tovarin-test-home.XXXXXX");
        }
        if (home_.empty()) home_ = makeFolder(root_ + "/home.XXXXXX");
        ::setenv("HOME", home_.c_str(), 1);
        for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) ::unsetenv(xdg);

        fs::create_directories(root_ + "/share");
        ::setenv("XDG_DATA_DIRS", (root_ + "/share").c_str(), 1);
        ludrel::SystemFolders::replace({});

        if (!std::getenv("TOVARIN_PRIVATE_BUS"))
            ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root_ + "/no-session-bus").c_str(), 1);

        // The system's rules (hinting, aliases, substitutes) stay; the fonts are fontconfig's own family
        // alone, and the user's own configuration (which may add folders) is left out.
        const std::string fonts = root_ + "/fonts.conf";
        std::ofstream conf(fonts);
        conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
             << "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n  <cachedir>" << root_ << "/fontconfig</cachedir>\n";
        std::error_code ec;
        std::vector<std::string> rules;
        for (const auto& entry : fs::directory_iterator("/etc/fonts/conf.d", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".conf") && name != "50-user.conf" && name != "51-local.conf") rules.push_back(entry.path());
        }
        std::sort(rules.begin(), rules.end());
        for (const std::string& rule : rules) conf << "  <include ignore_missing=\"yes\">" << rule << "</include>\n";
        conf << "</fontconfig>\n";
        conf.close();
        ::setenv("FONTCONFIG_FILE", fonts.c_str(), 1);
    }

    ~PretendMachine() {
        // A forked child that exits normally, or a process that took its parent's machine, must not
        // take the folder from its parent.
        if (!owned_ || ::getpid() != creator_) return;
        std::error_code ec;
        fs::remove_all(home_, ec);
        fs::remove_all(root_, ec);
    }

    const std::string& tools() const { return tools_; }

private:
    pid_t creator_ = ::getpid();
    bool owned_ = true;
    std::string root_;
    std::string home_;
    std::string tools_;
};

PretendMachine& machine() {
    static PretendMachine m;
    return m;
}

// Before main and before any test's static set-up asks the environment.
[[maybe_unused]] const bool pretended = (machine(), true);

// Whether a connection to the address stays on this machine: a local socket, or a loopback address
// (a test's own server) other than a name server's port, through which a lookup would leave it.
bool staysOnThisMachine(const sockaddr* address) {
    if (!address) return true;
    switch (address->sa_family) {
    case AF_UNIX:
    case AF_NETLINK:
    case AF_UNSPEC:  // ends a datagram socket's association
        return true;
    case AF_INET: {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127 && ntohs(in->sin_port) != 53;
    }
    case AF_INET6: {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        const bool loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) ||
                              (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127);
        return loopback && ntohs(in6->sin6_port) != 53;
    }
    default:
        return false;
    }
}

std::string shown(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(ntohs(in6->sin6_port));
    }
    return "an address of family " + std::to_string(address->sa_family);
}

}  // namespace

const std::string& toolsFolder() { return machine().tools(); }

Installed::Installed(std::vector<std::string> names, const std::string& script) {
    folder_ = makeFolder(tempBase() + "/tovarin-test-installed.XXXXXX");
    for (const std::string& name : names) {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path) << script;
        ::chmod(path.c_str(), 0755);
    }
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    ::setenv("PATH", (folder_ + ":" + oldPath_).c_str(), 1);
}

Installed::~Installed() {
    ::setenv("PATH", oldPath_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

}  // namespace tovarin::testing

// The machine is offline but for itself: every connection the program makes, through whatever
// library, comes here before the system's. One that would leave the machine fails as it would
// offline, and fails the test that made it, so no test and nothing it starts reaches a server it did
// not start.
extern "C" int connect(int fd, const struct sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const struct sockaddr*, socklen_t);
    static const auto system = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
    if (tovarin::testing::staysOnThisMachine(address)) return system(fd, address, length);
    ADD_FAILURE() << "A connection to " << tovarin::testing::shown(address) << " would leave the machine.";
    errno = ENETUNREACH;
    return -1;
}

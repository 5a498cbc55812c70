// Retiring widget hosts that run a replaced program, over real processes: a copy of a small program
// plays the host.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Corvane/Store/StaleWidgetHosts.h"

namespace corvane::testing::stale_widget_hosts_tests {
namespace {

namespace fs = std::filesystem;

// Starts the program (sleeping for a long time), as another user when `asUser` is given.
pid_t launch(const std::string& program, std::optional<uid_t> asUser = std::nullopt) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (asUser && (::setgid(*asUser) != 0 || ::setuid(*asUser) != 0)) ::_exit(111);
        ::execl(program.c_str(), program.c_str(), "600", static_cast<char*>(nullptr));
        ::_exit(112);
    }
    return pid;
}

// Waits until the child runs the program (its exec is done), within a generous deadline.
bool runs(pid_t pid, const std::string& program) {
    for (int i = 0; i < 2000; ++i) {
        std::error_code ec;
        auto exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
        if (!ec && exe.string().rfind(program, 0) == 0) return true;
        ::usleep(5000);
    }
    return false;
}

// How the child ended: the signal that ended it, 0 when it is still running after the wait.
int endingSignal(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        ::usleep(5000);
    }
    return 0;
}

void install(const std::string& from, const std::string& to) {
    const std::string temporary = to + ".new";
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing);
    ::chmod(temporary.c_str(), 0755);
    fs::rename(temporary, to);  // a new file (inode) in the old one's place, as an update leaves it
}

TEST(StaleWidgetHosts, SignalsOnlyOurHostsOfAReplacedProgram) {
    const std::string sleepProgram = "/bin/sleep";
    if (!fs::exists(sleepProgram)) GTEST_SKIP() << "No /bin/sleep to play the widget host.";
    QTemporaryDir dir;
    ::chmod(dir.path().toUtf8().constData(), 0755);
    const std::string bin = dir.filePath("Tovarin/bin").toStdString();
    fs::create_directories(bin);
    ::chmod(dir.filePath("Tovarin").toUtf8().constData(), 0755);
    ::chmod(bin.c_str(), 0755);
    const std::string host = bin + "/tovarin-widgets";
    install(sleepProgram, host);

    const pid_t stale = launch(host);
    const bool root = ::getuid() == 0;
    const pid_t otherUser = root ? launch(host, 65534) : -1;
    ASSERT_TRUE(runs(stale, host));
    if (root) {
        ASSERT_TRUE(runs(otherUser, host));
    }

    install(sleepProgram, host);
    const pid_t current = launch(host);
    ASSERT_TRUE(runs(current, host));

    auto signalled = StaleWidgetHosts::retire(host, StaleWidgetHosts::formerPlaces(host));
    EXPECT_EQ(signalled, std::vector<int>{stale});
    EXPECT_EQ(endingSignal(stale), SIGTERM);
    EXPECT_EQ(::kill(current, 0), 0) << "the installed program's host keeps running";
    if (root) {
        EXPECT_EQ(::kill(otherUser, 0), 0) << "another user's process is not ours to end";
    }

    // A missing installed program examines nothing.
    EXPECT_TRUE(StaleWidgetHosts::retire(dir.filePath("nothing").toStdString(), {}).empty());
    EXPECT_EQ(StaleWidgetHosts::formerPlaces(host), std::vector<std::string>{dir.filePath(".Tovarin.").toStdString()});

    for (pid_t pid : {current, otherUser})
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
}

}  // namespace
}  // namespace corvane::testing::stale_widget_hosts_tests

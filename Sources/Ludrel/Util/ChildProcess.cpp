/*
 * Starts programs in two ways and reports how each start or run went. run() makes the pipes,
 * spawns the child into its own process group, then serves input, output, deadline and stop flag
 * from one poll loop; whatever ends that loop, the group is killed first and the child reaped
 * after. spawnDetached() forks twice and learns the outcome through a close-on-exec pipe. Threads
 * inside run() share one atomic flag and one event counter: the flag is what they obey, the
 * counter only wakes their polls.
 */
#include "Ludrel/Util/ChildProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

extern char** environ;

namespace ludrel {
namespace {

using Clock = std::chrono::steady_clock;

// A child that exits without reading its input must end the write, not this process.
void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        // Only the default action is replaced: a handler the program installed itself stays, and
        // write() still fails with EPIPE once that handler returns.
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

// Owns one descriptor, -1 meaning none, and closes it on destruction, so the early returns of
// run() leave no pipe ends open. Copying is off because two owners would close the same number
// twice, and the second close could hit a descriptor opened in between.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// On failure both ends stay as they were and errno is still the one pipe2 set, which run() copies
// into startError. O_CLOEXEC keeps the ends out of programs that other threads start meanwhile;
// the dup2 actions give the child copies without that flag.
bool makePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// argv / envp arrays over strings that outlive them.
struct CStrings {
    std::vector<char*> pointers;
    explicit CStrings(const std::vector<std::string>& strings, const std::string* first = nullptr) {
        // Two places beyond the strings: the optional first entry and the closing null that exec
        // needs. Program "/bin/ls" with arguments {"-l"} gives three pointers: "/bin/ls", "-l",
        // null.
        pointers.reserve(strings.size() + 2);
        if (first) pointers.push_back(const_cast<char*>(first->c_str()));
        for (const auto& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
        pointers.push_back(nullptr);
    }
    char** data() { return pointers.data(); }
};

// Whether the child has ended, without reaping it (its pid stays reserved).
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 while the child still runs and then reports no pid, so
    // the zero set here tells running from ended. ECHILD counts as ended, since no such child is
    // left to wait for.
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

// Gives the raw wait status for WIFEXITED and its kin, or -1 when waitpid fails. It blocks until
// the child ends, so run() calls it only after SIGKILL.
int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// A successful read of up to the room left under the cap; false when the pipe is done.
enum class ReadState { more, done, capped };
// Reads until the pipe is empty, closed or over the cap, so fd must be non-blocking or the last
// read would hang. Bytes past the cap are read but dropped: with a cap of 10 and 8 held, a read of
// 5 appends 2 and returns capped, while a read of exactly 2 fills it and goes on.
ReadState drain(int fd, std::string& into, std::size_t cap) {
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            const std::size_t room = cap - std::min(cap, into.size());
            into.append(buffer.data(), std::min(room, static_cast<std::size_t>(n)));
            if (static_cast<std::size_t>(n) > room) return ReadState::capped;
            continue;
        }
        if (n == 0) return ReadState::done;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadState::more;
        return ReadState::done;
    }
}

// How long a child's output is still read after the child itself ended: a process it left behind
// that holds the pipe open is not waited for to the end of the time-out.
constexpr std::chrono::milliseconds kAfterExit{1000};

std::atomic<bool> stopping{false};

// Readable from stopAll() on: an event counter written then and read back only by allowAgain().
int stopSignal() {
    static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

}  // namespace

void ChildProcess::stopAll() {
    // The flag goes before the counter, so a run() woken by the counter finds the flag set and
    // leaves its loop. Runs do not read the counter, so it stays readable and wakes each of them.
    stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopSignal(), &one, sizeof one);
}

void ChildProcess::allowAgain() {
    stopping = false;
    // The counter is non-blocking, so the read returns at once even when stopAll() was not called
    // before.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(stopSignal(), &count, sizeof count);
}

std::string ChildProcess::Result::failureText() const {
    switch (end) {
        case End::exited:
            return exitCode == 0 ? std::string() : "exited with status " + std::to_string(exitCode);
        case End::signalled: {
            // The abbreviation comes without its prefix, so 9 becomes "SIGKILL"; a number without
            // a name gives null and is printed as it is.
            const char* name = ::sigabbrev_np(signal);
            return std::string("ended by signal ") + (name ? std::string("SIG") + name : std::to_string(signal));
        }
        case End::timedOut: return "timed out";
        case End::outputCapped: return "wrote too much output";
        case End::stopped: return "stopped as the application quit";
        case End::notStarted: return ::strerrordesc_np(startError) ? ::strerrordesc_np(startError) : "could not start";
    }
    return {};
}

ChildProcess::Result ChildProcess::run(const Options& options) {
    ignoreBrokenPipes();
    // A fresh Result ends as notStarted, so the failure returns up to the spawn need only fill in
    // startError.
    Result result;
    const int stop = stopSignal();
    if (stopping) {
        result.end = End::stopped;
        return result;
    }
    // Armed before anything is written to the child.
    const auto deadline = Clock::now() + options.timeout;

    Fd outRead, outWrite, errRead, errWrite, inRead, inWrite;
    if (!makePipe(outRead, outWrite)) {
        result.startError = errno;
        return result;
    }
    const bool captureErrors = options.standardError == StandardError::capture;
    if (captureErrors && !makePipe(errRead, errWrite)) {
        result.startError = errno;
        return result;
    }
    if (options.input && !makePipe(inRead, inWrite)) {
        result.startError = errno;
        return result;
    }

    // The actions run in the child in the order they are added: the pipe ends must be copied onto
    // 0, 1 and 2 before everything from 3 up is closed, or the dup2 sources would be gone. With
    // merge, 1 and 2 lead into the same pipe.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (options.input) ::posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
    else ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    switch (options.standardError) {
        case StandardError::discard:
            ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            break;
        case StandardError::merge: ::posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDERR_FILENO); break;
        case StandardError::capture: ::posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO); break;
    }
    if (!options.workingDirectory.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // Group 0 means a new group whose id is the child's pid, which kill(-pid) below relies on.
    // Blocked and ignored signals survive exec, so the mask is emptied and the actions go back to
    // default; otherwise the child would inherit the ignored SIGPIPE.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    CStrings argv(options.arguments, &options.program);
    std::optional<CStrings> envp;
    if (options.environment) envp.emplace(*options.environment);
    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, options.program.c_str(), &actions, &attributes, argv.data(),
                                         envp ? envp->data() : environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawnError != 0) {
        result.startError = spawnError;
        return result;
    }
    // The child has its own copies now. If the write ends stayed open here, reading would never
    // reach end of file; if inRead did, writing to a child that closed its input would not fail
    // with EPIPE.
    outWrite.reset();
    errWrite.reset();
    inRead.reset();

    // Only this process's ends become non-blocking; the child's ends keep blocking, as ordinary
    // programs expect.
    setNonBlocking(outRead.get());
    if (errRead.open()) setNonBlocking(errRead.get());
    if (inWrite.open()) setNonBlocking(inWrite.get());
    Fd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    std::size_t written = 0;
    const std::string* input = options.input ? &*options.input : nullptr;
    if (input && input->empty()) inWrite.reset();
    bool ended = false;
    std::optional<Clock::time_point> readUntil;
    // Stays exited unless there was a reason to kill the child; any other value outranks the wait
    // status at the end.
    End killedFor = End::exited;

    for (;;) {
        if (stopping) {
            // A child that ended before the stop was noticed keeps its own exit status.
            if (!ended) killedFor = End::stopped;
            break;
        }
        if (!ended && hasEnded(pid)) {
            ended = true;
            // With a time-out of 10 s, a child that ends after 2 s has its output read until 3 s
            // at most, and one that ends after 9.5 s until 10 s.
            readUntil = std::min(deadline, Clock::now() + kAfterExit);
            inWrite.reset();
        }
        if (ended && !outRead.open() && !errRead.open()) break;
        const auto now = Clock::now();
        const auto limit = readUntil ? *readUntil : deadline;
        if (now >= limit) {
            // Once the child has ended, running out of time only stops the reading: the result is
            // then its own exit status, with the output read so far.
            if (!ended) killedFor = End::timedOut;
            break;
        }

        // Built anew each turn because pipes close along the way. Five is the most there can be:
        // stop counter, output, errors, input and process descriptor. A slot of -1 marks a pipe
        // that is not polled this turn.
        std::array<pollfd, 5> fds{};
        int count = 0;
        if (stop >= 0) fds[count++] = {stop, POLLIN, 0};
        int outSlot = -1, errSlot = -1, inSlot = -1;
        if (outRead.open()) fds[outSlot = count++] = {outRead.get(), POLLIN, 0};
        if (errRead.open()) fds[errSlot = count++] = {errRead.get(), POLLIN, 0};
        if (inWrite.open()) fds[inSlot = count++] = {inWrite.get(), POLLOUT, 0};
        // Left out once the child has ended: the descriptor stays readable from then on and would
        // make each later poll return at once.
        if (!ended && pidFd.open()) fds[count++] = {pidFd.get(), POLLIN, 0};
        // Rounded up, as 0.4 ms left would otherwise become a wait of 0 and the loop would spin
        // until the limit.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(limit - now);
        // Without a process descriptor the child's end is noticed by looking now and then.
        if (!ended && !pidFd.open()) wait = std::min(wait, std::chrono::milliseconds(20));
        const int ready = ::poll(fds.data(), static_cast<nfds_t>(count), static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;

        bool capped = false;
        // Any event counts, since a hang-up can come without POLLIN; drain() then meets end of
        // file and the pipe is closed.
        if (outSlot >= 0 && fds[outSlot].revents) {
            const ReadState s = drain(outRead.get(), result.output, options.outputCap);
            if (s == ReadState::done) outRead.reset();
            capped |= s == ReadState::capped;
        }
        if (errSlot >= 0 && fds[errSlot].revents) {
            const ReadState s = drain(errRead.get(), result.errors, options.outputCap);
            if (s == ReadState::done) errRead.reset();
            capped |= s == ReadState::capped;
        }
        if (capped) {
            killedFor = End::outputCapped;
            break;
        }
        if (inSlot >= 0 && fds[inSlot].revents) {
            if (fds[inSlot].revents & (POLLERR | POLLHUP)) {
                inWrite.reset();
            } else {
                for (;;) {
                    const std::size_t chunk = std::min<std::size_t>(input->size() - written, 65536);
                    const ssize_t n = ::write(inWrite.get(), input->data() + written, chunk);
                    if (n > 0) {
                        written += static_cast<std::size_t>(n);
                        if (written == input->size()) {
                            inWrite.reset();
                            break;
                        }
                        continue;
                    }
                    if (n < 0 && errno == EINTR) continue;
                    // The pipe is full, so control goes back to poll and output is read meanwhile;
                    // a child that must write before it reads on would otherwise leave both sides
                    // waiting. `written` keeps the place for the next turn.
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                    inWrite.reset();  // EPIPE: the child stopped reading
                    break;
                }
            }
        }
    }

    // The child is not reaped yet, so its pid (the group's id) cannot have been taken by another
    // process: the group is killed whole, the child if it still runs and whatever it left behind.
    ::kill(-pid, SIGKILL);
    const int status = reap(pid);
    // Asked before the status, because the SIGKILL sent above would otherwise look like a signal
    // from elsewhere.
    if (killedFor != End::exited) {
        result.end = killedFor;
    } else if (status >= 0 && WIFEXITED(status)) {
        result.end = End::exited;
        result.exitCode = WEXITSTATUS(status);
    } else if (status >= 0 && WIFSIGNALED(status)) {
        result.end = End::signalled;
        result.signal = WTERMSIG(status);
    } else {
        result.end = End::signalled;
    }
    return result;
}

ChildProcess::Detached ChildProcess::spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                                   const std::optional<std::vector<std::string>>& environment,
                                                   const std::string& workingDirectory) {
    Detached out;
    // Everything the children need is prepared here: after fork only async-signal-safe calls run.
    CStrings argv(arguments, &program);
    std::optional<CStrings> envp;
    if (environment) envp.emplace(*environment);
    char** env = envp ? envp->data() : environ;
    const char* folder = workingDirectory.empty() ? nullptr : workingDirectory.c_str();

    // Carries the outcome of the start: a successful exec closes the write end with nothing
    // written, a failure sends its errno first.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        out.error = errno;
        return out;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        out.error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return out;
    }
    if (middle == 0) {
        ::setsid();
        // The second fork makes the program a grandchild: the middle process exits at once, so the
        // program is adopted and reaped elsewhere. As it does not lead the session made by
        // setsid(), opening a terminal cannot give it a controlling one.
        const pid_t child = ::fork();
        if (child < 0) {
            const int error = errno;
            ssize_t ignored = ::write(report[1], &error, sizeof error);
            (void)ignored;
            ::_exit(1);
        }
        // _exit skips exit handlers and the flushing of stdio buffers copied by fork, which would
        // otherwise be written twice.
        if (child > 0) ::_exit(0);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &defaults, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // The number is itself 0, 1 or 2 when this process had one of those closed, and must
            // then stay open.
            if (null > 2) ::close(null);
        }
        ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
        // Stays 0 until chdir or execve fails; execve returns only on failure. Descriptors from 3
        // up were marked close-on-exec rather than closed, so the report pipe can still carry the
        // errno.
        int error = 0;
        if (folder && ::chdir(folder) != 0) error = errno;
        if (error == 0) {
            ::execve(program.c_str(), argv.data(), env);
            error = errno;
        }
        ssize_t ignored = ::write(report[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    // The write end here is closed by now, so the read below can meet end of file. The middle
    // process exits right after its fork, which keeps this wait short.
    reap(middle);
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // A whole int is the errno of a failed fork, chdir or execve, such as 2 for a missing program;
    // end of file without one counts as started.
    if (n == static_cast<ssize_t>(sizeof error)) {
        out.error = error;
    } else {
        out.started = true;
    }
    return out;
}

}  // namespace ludrel

#pragma once
// Running other programs: git in a session's folder, the user's login shell to find a tool, an
// agent's command-line tool to summarise a session, and the application itself after an update.
//
// A program is started from an argument list, never through a shell, so text taken from session
// data (a folder, a request) stays one argument and cannot change the command. The environment is
// passed exactly as given (or inherited when none is given), the working folder is set in the
// child, and every descriptor but the three standard ones is closed there.
//
// run() is synchronous and meant for background work. The child leads a process group of its own;
// the deadline is armed before a byte is written to it, and once it passes (or the output passes its
// cap) the whole group is killed, so neither a tool that never exits nor a grandchild that keeps the
// output pipe open can hold the caller past it. The group is killed again after the output ends, so
// nothing the child started is left behind, and the child is reaped only then: its pid, and with it
// the group's id, stays reserved until after the last signal, so a signal never reaches an unrelated
// process that took a reused pid. Standard input is written without blocking beside the reads; a
// child that exits without reading it ends the write (SIGPIPE is ignored in this process, which the
// first run sets up), never the application.
//
// spawnDetached() starts a program that outlives this process (a new session, standard streams on
// the null device) and returns once it has been started or has failed to.
//
// No call throws; failures come back in the result.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ludrel {

class ChildProcess {
public:
    enum class StandardError {
        discard,  // to the null device
        merge,    // into the output, as a terminal would show it
        capture,  // kept apart in Result::errors (under the same cap)
    };

    struct Options {
        // The program's path; it is not looked up in PATH. A relative path is taken from the
        // caller's working folder, not `workingDirectory`.
        std::string program;
        // The arguments after the program's name (argv[1...]); argv[0] is `program`.
        std::vector<std::string> arguments;
        // The whole environment ("NAME=value" entries); absent inherits this process's.
        std::optional<std::vector<std::string>> environment;
        // Empty: this process's working folder.
        std::string workingDirectory;
        // Bytes written to the child's standard input, which is then closed; absent gives the
        // child the null device.
        std::optional<std::string> input;
        std::chrono::milliseconds timeout{10'000};
        // The most bytes kept of the output (and of captured errors, each); a child that writes
        // more is stopped.
        std::size_t outputCap = std::size_t{16} << 20;
        StandardError standardError = StandardError::discard;
    };

    enum class End {
        exited,        // ended on its own; see exitCode
        signalled,     // ended by a signal someone else sent; see signal
        timedOut,      // killed when the time-out passed
        outputCapped,  // killed when its output passed the cap
        notStarted,    // could not be started; see startError
        stopped,       // killed, or never started, because the program quits (stopAll)
    };

    struct Result {
        End end = End::notStarted;
        int exitCode = -1;   // when exited
        int signal = 0;      // when signalled
        int startError = 0;  // errno, when not started
        std::string output;  // standard output (with standard error when merged), at most the cap
        std::string errors;  // standard error, when captured

        bool succeeded() const { return end == End::exited && exitCode == 0; }
        // A short sentence fragment for a failure ("timed out", "exited with status 2",
        // "No such file or directory"); empty on success.
        std::string failureText() const;
    };

    static Result run(const Options& options);

    // The program quits: every child that run() waits for is killed now, with its group, and every
    // later run() ends as `stopped` without starting one, so that the quit, which waits for the
    // threads such runs hold, does not wait out their time-outs. Any thread.
    static void stopAll();
    // run() starts children again (a test).
    static void allowAgain();

    struct Detached {
        bool started = false;
        int error = 0;  // errno when not started
    };
    // Starts `program` with `arguments` in a session of its own, detached from this process (it is
    // not this process's child, so nothing needs reaping).
    static Detached spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::optional<std::vector<std::string>>& environment = std::nullopt,
                                  const std::string& workingDirectory = {});
};

}  // namespace ludrel

#pragma once
// The git commits one agent session made, and whether it pushed.
//
// The time span alone is never trusted: a commit belongs to the session only when the session's own
// transcript shows it, by its hash in the output of a git commit command the agent ran, or by its
// subject (at least 12 characters) in such a command line. A push counts when a git push the agent
// ran succeeded and git's output confirms it. git is run only for sessions whose transcript shows a
// commit command or a push: "rev-parse --show-toplevel" in the session's folder, then one bounded
// log in the repository's top folder.
//
// The user's repository is only read: git runs with optional locks off, no pager, no terminal
// prompt, and no external diff, text conversion or file-system monitor, so nothing a repository's
// own configuration names is started. Each git command is stopped after 10 s.
//
// Every failure gives no digest, silently. `digest` blocks on git: call it off the GUI thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"

namespace ludrel {

struct GitCommit {
    std::string hash;
    std::string shortHash;
    std::string subject;
    std::optional<double> date;
    int64_t files = 0;
    int64_t added = 0;
    int64_t removed = 0;

    bool operator==(const GitCommit&) const = default;
};

struct GitDigest {
    std::optional<std::string> branch;
    std::vector<GitCommit> commits;  // git's log order, newest first
    bool pushed = false;

    int64_t added() const;
    int64_t removed() const;
    bool operator==(const GitDigest&) const = default;
};

namespace SessionGit {

struct Evidence {
    std::vector<std::string> commitCommands;  // whitespace-normalised, in order
    std::set<std::string> hashPrefixes;       // first seven characters
    bool pushed = false;
};

// Runs git with the arguments in the folder; its standard output, or none when git did not start
// or did not succeed.
using Runner = std::function<std::optional<std::string>(const std::vector<std::string>& arguments,
                                                        const std::string& folder)>;

Evidence evidence(const std::vector<TranscriptItem>& items);
std::vector<GitCommit> parseLog(std::string_view output);
// `now` (seconds since 1970) ends the window of a session without an updated time.
std::optional<GitDigest> digest(const SessionSummary& session, const Transcript& transcript, const Runner& run,
                                double now);

// The log's arguments, the time window written as whole-second UTC times.
std::vector<std::string> logArguments(double since, double until);

// The default runner: `git` (normally "/usr/bin/git") as described above.
Runner processRunner(std::string git = "/usr/bin/git",
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace SessionGit
}  // namespace ludrel

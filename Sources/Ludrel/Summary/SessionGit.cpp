/*
 * Works out which commits a session made by matching what its transcript shows against the
 * repository's log. The transcript is scanned first for commit commands, hashes printed by them
 * and confirmed pushes; with neither a commit command nor a push, git is not started at all.
 * Otherwise the top folder is looked up, the log of the session's time window is read there and
 * parsed, and a commit is kept only if a hash or subject ties it to the transcript. Git is reached
 * solely through the Runner handed in, so the matching does not depend on how the process is
 * started.
 */
#include "Ludrel/Summary/SessionGit.h"

#include <sys/stat.h>
#include <unistd.h>

#include "Ludrel/Summary/FixedPattern.h"
#include "Ludrel/Summary/ShellCalls.h"
#include "Ludrel/Util/ChildProcess.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

// Sums only the commits the digest kept, so after a push without commits it is 0.
int64_t GitDigest::added() const {
    int64_t n = 0;
    for (const auto& c : commits) n += c.added;
    return n;
}

int64_t GitDigest::removed() const {
    int64_t n = 0;
    for (const auto& c : commits) n += c.removed;
    return n;
}

namespace SessionGit {
namespace {

const FixedPattern& hashToken() {
    static const FixedPattern p(R"(\b[0-9a-f]{7,40}\b)");
    return p;
}
// Needs git at the start of a command: after a separator, "then" or "do", with variable
// assignments allowed before it. "cd x && A=1 git push" matches, "echo git push" does not.
const FixedPattern& pushCommand() {
    static const FixedPattern p(R"((^|[;&|(\n]|\bthen|\bdo)\s*(\w+=\S+\s+)*git(\s+-C\s+\S+)?\s+push\b)");
    return p;
}
const FixedPattern& pushOutput() {
    static const FixedPattern p(
        R"((?m)^To \S+|^\s*[+*!= -]?\s*\S+\.\.\.?\S+\s+\S+\s+->\s+\S+|\[new branch\]|Everything up-to-date)");
    return p;
}
// Lets options stand between the two words but no separator, so "git -C repo commit" matches and
// "git status; ls commit" does not.
const FixedPattern& commitCommand() {
    static const FixedPattern p(R"(\bgit\b[^\n;&|]*\bcommit\b)");
    return p;
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// Reads the count that opens a piece of the statistics line: "12 insertions(+)" gives 12, "12x"
// gives 0. A number too large for int64_t also gives 0, tested before the multiplication so that
// it cannot overflow.
int64_t leadingNumber(std::string_view piece) {
    int64_t n = 0;
    std::size_t i = 0;
    if (i >= piece.size() || piece[i] < '0' || piece[i] > '9') return 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        if (n > (INT64_MAX - 9) / 10) return 0;
        n = n * 10 + (piece[i] - '0');
    }
    // The first word must be the number whole.
    if (i < piece.size() && piece[i] != ' ') return 0;
    return n;
}

bool isHex(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Where a commit record begins: the record separator followed by a full hash and a field
// separator. A subject holding the separators cannot start a record of its own.
bool recordStartsAt(std::string_view out, std::size_t pos) {
    // The two lengths are those of SHA-1 and SHA-256 hashes in hex. The bounds test comes first,
    // so the separator is never read past the end of the output.
    for (std::size_t length : {std::size_t{40}, std::size_t{64}}) {
        if (pos + 1 + length < out.size() && out[pos + 1 + length] == '\x1f' && isHex(out.substr(pos + 1, length)))
            return true;
    }
    return false;
}

}  // namespace

// Builds the result lookup before the scan, so a call is paired with its result by id wherever
// that result stands. The plain substring tests spare most commands the pattern searches.
Evidence evidence(const std::vector<TranscriptItem>& items) {
    Evidence e;
    const ShellCalls::Results results(items);
    for (const auto& item : items) {
        if (!ShellCalls::isShellCall(item)) continue;
        const std::string command = ShellCalls::commandText(item);
        if (!contains(command, "git")) continue;
        const TranscriptItem* result = results.of(item);
        const bool succeeded = result && !result->isError;
        if (succeeded && contains(command, "push") && pushCommand().search(command) && pushOutput().search(result->text))
            e.pushed = true;
        if (contains(command, "commit") && commitCommand().search(command)) {
            // The command is kept even when it failed or has no result, since its text may still
            // hold the subject of a commit found in the log. Hashes are taken only from the output
            // of a call that succeeded.
            e.commitCommands.push_back(ShellCalls::normalizeSpaces(command));
            if (succeeded) {
                for (const auto& [b, end] : hashToken().matches(result->text)) e.hashPrefixes.insert(result->text.substr(b, 7));
            }
        }
    }
    return e;
}

// Finds all record starts first, then cuts each record at the next start, so a stray record
// separator in a subject stays inside its record. A record without all three field separators on
// its first line is dropped.
std::vector<GitCommit> parseLog(std::string_view out) {
    std::vector<GitCommit> commits;
    std::vector<std::size_t> starts;
    for (std::size_t p = out.find('\x1e'); p != std::string_view::npos; p = out.find('\x1e', p + 1)) {
        if (recordStartsAt(out, p)) starts.push_back(p);
    }
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t begin = starts[k] + 1;
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : out.size();
        const std::string_view record = out.substr(begin, end - begin);
        const std::size_t lineEnd = std::min(record.find('\n'), record.size());
        const std::string_view first = record.substr(0, lineEnd);
        // hash, short hash, subject, date: the subject is everything between the second separator
        // and the last, so separators inside it stay in it.
        const std::size_t a = first.find('\x1f');
        const std::size_t b = a == std::string_view::npos ? a : first.find('\x1f', a + 1);
        const std::size_t c = first.rfind('\x1f');
        if (b == std::string_view::npos || c <= b) continue;
        GitCommit commit;
        commit.hash = first.substr(0, a);
        commit.shortHash = first.substr(a + 1, b - a - 1);
        commit.subject = first.substr(b + 1, c - b - 1);
        commit.date = DateParse::iso(first.substr(c + 1));
        std::size_t pos = lineEnd;
        // Each round reads the line after the newline at pos. The search ends at the first line
        // holding "changed"; a commit without such a line keeps its three counts at 0.
        while (pos < record.size()) {
            std::size_t next = record.find('\n', pos + 1);
            if (next == std::string_view::npos) next = record.size();
            const std::string_view line = record.substr(pos + 1 > record.size() ? record.size() : pos + 1,
                                                        next - std::min(next, pos + 1));
            pos = next;
            if (!contains(line, "changed")) continue;
            std::size_t s = 0;
            // For " 3 files changed, 10 insertions(+), 2 deletions(-)" the pieces set files to 3,
            // added to 10 and removed to 2. Git leaves out a part that is zero, which then stays
            // 0. After the last piece s is one past the size, which ends the loop.
            while (s <= line.size()) {
                std::size_t comma = line.find(',', s);
                if (comma == std::string_view::npos) comma = line.size();
                std::string_view piece = line.substr(s, comma - s);
                s = comma + 1;
                while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
                while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
                if (piece.empty()) continue;
                const int64_t n = leadingNumber(piece);
                if (contains(piece, "changed")) commit.files = n;
                else if (contains(piece, "insertion")) commit.added = n;
                else if (contains(piece, "deletion")) commit.removed = n;
            }
            break;
        }
        commits.push_back(std::move(commit));
    }
    return commits;
}

// The format must agree with parseLog: a record separator, then hash, short hash, subject and
// committer date between field separators. "--all" also finds commits on branches other than the
// one checked out, and git applies the time limits to the committer date as well.
std::vector<std::string> logArguments(double since, double until) {
    return {"log",
            "--all",
            "--no-merges",
            "--max-count=500",
            "--since=" + isoSecondUTC(since),
            "--until=" + isoSecondUTC(until),
            "--format=%x1e%H%x1f%h%x1f%s%x1f%cI",
            "--shortstat"};
}

// Returns nothing, before any git call, when the folder or start time is unknown or the transcript
// shows no commit command or push.
std::optional<GitDigest> digest(const SessionSummary& session, const Transcript& transcript, const Runner& run,
                                double now) {
    if (!session.cwd || !session.createdAt) return std::nullopt;
    const Evidence e = evidence(transcript.items);
    if (e.commitCommands.empty() && !e.pushed) return std::nullopt;
    const auto top = run({"rev-parse", "--show-toplevel"}, std::string(*session.cwd));
    if (!top) return std::nullopt;
    // rev-parse ends its answer with a newline, which must go before the text can serve as a
    // folder path.
    const std::string folder(TextClean::trim(*top));
    if (folder.empty()) return std::nullopt;
    // Widens the window by 60 s before and 300 s after: a session from 1000 to 2000 is searched
    // from 940 to 2300. The extra commits this lets in still have to pass the test below.
    const double since = *session.createdAt - 60;
    const double until = session.updatedAt.value_or(now) + 300;
    const auto log = run(logArguments(since, until), folder);
    if (!log) return std::nullopt;
    GitDigest d;
    d.branch = session.gitBranch ? std::optional<std::string>(std::string(*session.gitBranch)) : std::nullopt;
    d.pushed = e.pushed;
    for (auto& commit : parseLog(*log)) {
        bool belongs = e.hashPrefixes.contains(commit.hash.substr(0, 7));
        if (!belongs) {
            const std::string subject = ShellCalls::normalizeSpaces(commit.subject);
            // A short subject such as "fix" could turn up in an unrelated command, so below 12
            // characters only the hash counts. Both sides have their white space normalised, or a
            // line break in the command would defeat the comparison.
            if (TextClean::characterCount(subject) >= 12) {
                for (const auto& command : e.commitCommands) {
                    if (contains(command, subject)) {
                        belongs = true;
                        break;
                    }
                }
            }
        }
        if (belongs) d.commits.push_back(std::move(commit));
    }
    // A confirmed push is enough for a digest, even when no commit could be matched.
    if (d.commits.empty() && !d.pushed) return std::nullopt;
    return d;
}

Runner processRunner(std::string git, std::chrono::milliseconds timeout) {
    return [git = std::move(git), timeout](const std::vector<std::string>& arguments,
                                           const std::string& folder) -> std::optional<std::string> {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
        if (::access(git.c_str(), X_OK) != 0) return std::nullopt;
        ChildProcess::Options o;
        o.program = git;
        // These are options of git itself and must stand before the subcommand.
        o.arguments = {"-C", folder, "--no-pager", "-c", "core.fsmonitor=false",
                       "--no-optional-locks"};
        // Only the log shows diffs (its statistics); keep the repository's drivers out of them.
        if (!arguments.empty() && arguments.front() == "log") {
            // Options of log must follow the word "log", so they are inserted right after it: "log
            // --no-ext-diff --no-textconv --all" and so on.
            o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.begin() + 1);
            o.arguments.insert(o.arguments.end(), {"--no-ext-diff", "--no-textconv"});
            o.arguments.insert(o.arguments.end(), arguments.begin() + 1, arguments.end());
        } else {
            o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.end());
        }
        // LC_ALL=C keeps git's messages in English, which parseLog relies on when it looks for
        // "changed", "insertion" and "deletion".
        o.environment = std::vector<std::string>{"GIT_TERMINAL_PROMPT=0", "GIT_OPTIONAL_LOCKS=0", "LC_ALL=C",
                                                 "PATH=/usr/bin:/bin"};
        o.timeout = timeout;
        o.outputCap = std::size_t{32} << 20;
        const auto r = ChildProcess::run(o);
        if (!r.succeeded()) return std::nullopt;
        return r.output;
    };
}

}  // namespace SessionGit
}  // namespace ludrel

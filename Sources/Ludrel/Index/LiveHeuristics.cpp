/*
 * Gives sessions a live state from the write times of their files and the folders where the agent
 * has a process. The functions that return a write time answer nothing when a file cannot be
 * stat'ed, and byMtime then falls back on the session's own updatedAt. lastTimedWrite looks past
 * the modification time into the bytes added since the session's recorded size, so that records
 * without a time do not make a session look active.
 */
#include "Ludrel/Index/LiveHeuristics.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/Peek.h"

namespace ludrel::LiveHeuristics {

namespace {

struct FileTime {
    double seconds;
    off_t size;
};

std::optional<FileTime> statTime(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Whole milliseconds, as the scanner's fingerprints count them.
    const long long ms = static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return FileTime{static_cast<double>(ms) / 1000.0, st.st_size};
}

// The bytes from `from` to `to` are whole JSON objects, one a line, none with `timeKey` (blank lines
// aside). A line still being written (no newline yet), a record that does not parse, a tail over the
// cap or one that cannot be read may be work.
bool untimedTail(const std::string& path, int64_t from, int64_t to, std::string_view timeKey) {
    // Checked before the read, so a long tail is never loaded into memory.
    if (to - from > untimedTailCap) return false;
    std::optional<std::string> tail = Peek::bytesBefore(to, to - from, path);
    if (!tail || tail->empty() || tail->back() != '\n') return false;
    std::string_view rest(*tail);
    while (!rest.empty()) {
        // The tail ends in a newline, so whatever is left of it does too: the search always finds
        // one and end + 1 stays within the rest.
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        std::optional<JSONValue> record = JSONText::parse(line);
        const JSONObject* object = record ? record->object() : nullptr;
        if (!object || object->find(timeKey)) return false;
    }
    return true;
}

}  // namespace

std::optional<double> fileMtime(const std::string& path) {
    if (auto t = statTime(path)) return t->seconds;
    return std::nullopt;
}

std::optional<double> mtimeWithWal(const std::string& path) {
    std::optional<double> main = fileMtime(path);
    auto wal = statTime(path + "-wal");
    // An empty log says nothing about a write. With the main file at 100 and a log at 105, the
    // result is 105 if the log holds bytes and 100 if not; a log with bytes counts even when the
    // main file has no time.
    if (wal && wal->size > 0 && (!main || wal->seconds > *main)) return wal->seconds;
    return main;
}

std::optional<double> defaultLastWrite(const SessionSummary& session) { return fileMtime(session.storage.path); }

std::optional<double> lastTimedWrite(const SessionSummary& session, std::string_view timeKey) {
    auto file = statTime(session.storage.path);
    if (!file) return std::nullopt;
    // With no date to fall back on, or a file now shorter than the recorded size, there is no tail
    // to judge and the file's time stands.
    if (!session.updatedAt || session.sizeBytes <= 0 || file->size < session.sizeBytes) return file->seconds;
    if (file->size > session.sizeBytes && !untimedTail(session.storage.path, session.sizeBytes, file->size, timeKey))
        return file->seconds;
    // A file touched at 1500 whose last dated record is from 1000 gives 1000. The minimum also
    // keeps a record dated ahead of the file from moving the write later.
    return std::min(file->seconds, *session.updatedAt);
}

std::map<std::string, LiveState> byMtime(const SessionList& sessions, double now,
                                         const ProcessSnapshot& processes, AgentID agent, const LastWrite& mtime) {
    std::map<std::string, LiveState> out;
    const std::set<std::string> folders = processes.liveCwds(agent);

    // The newest session (by updatedAt) of each folder where the agent runs.
    std::unordered_map<std::string, std::pair<std::string, double>> newestInFolder;
    if (!folders.empty()) {
        for (const auto& s : sessions) {
            if (!s.cwd) continue;
            std::string folder = ProcessProbe::normalize(*s.cwd);
            if (!folders.count(folder)) continue;
            const double date = s.updatedAt.value_or(distantPast);
            auto it = newestInFolder.find(folder);
            if (it == newestInFolder.end()) newestInFolder.emplace(std::move(folder), std::make_pair(s.id(), date));
            else if (it->second.second < date) it->second = {s.id(), date};
        }
    }

    for (const auto& s : sessions) {
        std::optional<double> written = mtime ? mtime(s) : std::nullopt;
        const double lastWrite = written ? *written : s.updatedAt.value_or(distantPast);
        const double age = now - lastWrite;  // negative for a write after `now` (clock skew)
        const std::string id = s.id();
        // The order matters: a recent write means running even with a tool call pending, and a
        // pending call past the waiting window can still be open by its folder. A session that
        // passes no test gets no entry.
        if (age <= activeWindow) {
            out[id] = LiveState::running;
        } else if (age <= waitingWindow && s.pendingToolCall) {
            out[id] = LiveState::waiting;
        } else if (s.cwd && !newestInFolder.empty()) {
            auto it = newestInFolder.find(ProcessProbe::normalize(*s.cwd));
            if (it != newestInFolder.end() && it->second.first == id) out[id] = LiveState::open;
        }
    }
    return out;
}

}  // namespace ludrel::LiveHeuristics

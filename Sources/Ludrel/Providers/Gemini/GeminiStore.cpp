/*
 * Lists the session files of a project tree, gives them change stamps and turns them into session
 * summaries, then serves reads and deletion of a finished session. The map built by sources() is
 * what scan() works from: its keys name the files, its stamps tell FileScanner what changed, and
 * its kinds steer parse(). Within a project the chats are listed before the prompt log, because
 * the log's source carries the ids those chats cover. Later calls hold just a SessionSummary, so
 * they work out the kind again from its storage through stored().
 */
#include "Ludrel/Providers/Gemini/GeminiStore.h"

#include <sys/stat.h>

#include <algorithm>
#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Gemini/GeminiChatBuilder.h"
#include "Ludrel/Providers/Gemini/GeminiCheckpoint.h"
#include "Ludrel/Providers/Gemini/GeminiProjects.h"
#include "Ludrel/Providers/Gemini/GeminiPromptLog.h"
#include "Ludrel/Providers/Gemini/GeminiReader.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Providers/Kit/ReplacedText.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/FolderVisits.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::GeminiStore {

namespace {

// Used on both sides of the match between chats and prompt log: the end of a chat file's stem and
// the start of a logged id. Both cuts must have this length, or a recorded session would show up a
// second time from the log.
constexpr size_t coverLength = 8;

// Remainders come lowest digit first, so they are put in at the front: 71 gives 'z' (35), then
// '1', hence "1z". Zero needs its own case because the loop would leave the text empty.
std::string base36(uint64_t v) {
    if (v == 0) return "0";
    std::string out;
    while (v) {
        out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]);
        v /= 36;
    }
    return out;
}

// A text no longer than n comes back whole; without that test the subtraction would wrap and
// substr would throw.
std::string lastChars(const std::string& s, size_t n) { return s.size() <= n ? s : s.substr(s.size() - n); }

}  // namespace

std::map<std::string, Source> sources(const std::vector<std::string>& tmpRoots, const std::optional<std::string>& registry,
                                      const std::optional<std::string>& trusted, const std::string& home, WatchedStats& stats) {
    std::map<std::string, Source> out;
    static const struct stat none {};  // lists nothing, as no folder
    // A file written within its window gets a stamp no other scan gives, so that what is read under
    // it is read again. Taken before the stats it judges.
    const RecentWrites recent = RecentWrites::now();
    auto stampOf = [&recent](const struct stat& status, const Source& source) {
        std::string text = fingerprint(status, source);
        if (recent.holdOf(status)) text += RecentWrites::uniqueMark();
        return text;
    };
    const GeminiProjects found(tmpRoots, registry, trusted, home, stats, recent);
    for (const GeminiProjects::Project& at : found.projects()) {
        const WatchedPass& pass = *at.pass;
        const GeminiProjectDir& project = at.dir;
        // The full path becomes part of the map's keys, while the path below the root is what the
        // watched stats are asked with.
        const std::string chats = project.path + "/chats", chatsBelow = at.name + "/chats";
        WatchedStats::Folder* chatsFolder = nullptr;
        const WatchedStats::Status chatsStatus = pass.statFolder(at.folder, "chats", chatsBelow, &chatsFolder);
        const FS::Listing listed = FS::listing(chats, chatsStatus.error == 0 ? chatsStatus.status : none);
        // These views, and the stems cut from them, point into `listed`, which has to live as long
        // as they are used.
        std::vector<std::string_view> names;
        names.reserve(listed->size());
        for (const FS::Entry& e : *listed) names.push_back(e.name);
        std::sort(names.begin(), names.end());  // a folder linked under two names is read under the first
        std::set<std::string_view> jsonlStems;
        for (const std::string_view n : names)
            if (n.ends_with(".jsonl")) jsonlStems.insert(n.substr(0, n.size() - 6));
        // Filled by the chat loop below and then moved into the prompt log's source.
        std::set<std::string> covered;
        FolderVisits visits;  // a link back to the chats folder (or to a sibling) is not read twice
        if (chatsStatus.error == 0) visits.enter(chatsStatus.status);
        // The source of the item `name` in `folder` (`below` the root, in `in` as watched).
        auto add = [&](const std::string& folder, const std::string& below, WatchedStats::Folder* in, std::string_view name,
                       Source source) {
            // An item that cannot be examined still enters the map, just without a stamp.
            const WatchedStats::Status status = pass.stat(in, name, below + "/" + std::string(name));
            if (status.error == 0) source.stamp = stampOf(status.status, source);
            // Mostly listed in the map's order: placed at its end without a search.
            out.insert_or_assign(out.end(), folder + "/" + std::string(name), std::move(source));
        };
        for (const std::string_view n : names) {
            const bool isLog = n.ends_with(".jsonl"), isWhole = !isLog && n.ends_with(".json");
            if (n.starts_with("session-") && (isLog || isWhole)) {
                const std::string_view stem = n.substr(0, n.size() - (isLog ? 6 : 5));
                // A session present in both forms is read from its line log: beside
                // "session-a.jsonl", "session-a.json" is passed over. Its id is still covered,
                // since both names share the stem.
                if (isWhole && jsonlStems.count(stem)) continue;
                add(chats, chatsBelow, chatsFolder, n, Source{Source::Kind::chat, project, {}, {}});
                // "session-2025-01-02-1a2b3c4d.jsonl" adds "1a2b3c4d", which hides a logged id
                // such as "1a2b3c4d-77aa" from the prompt log.
                covered.insert(lastChars(std::string(stem), coverLength));
                continue;
            }
            // What remains can be a folder of nested logs, and just names without a dot are tried
            // as one. This spares a stat for hidden items and other files.
            if (n.starts_with(".") || n.find('.') != std::string::npos) continue;
            const std::string nested = chats + "/" + std::string(n), nestedBelow = chatsBelow + "/" + std::string(n);
            WatchedStats::Folder* nestedFolder = nullptr;
            const WatchedStats::Status nestedStatus = pass.statFolder(chatsFolder, n, nestedBelow, &nestedFolder);
            // The visit is entered last, so that plain files and failed stats are not recorded as
            // visited folders.
            if (nestedStatus.error != 0 || !S_ISDIR(nestedStatus.status.st_mode) || !visits.enter(nestedStatus.status)) continue;
            const FS::Listing inner = FS::listing(nested, nestedStatus.status);
            // Nested logs need no "session-" prefix, and their names do not go into `covered`.
            for (const FS::Entry& e : *inner)
                if (e.name.ends_with(".jsonl")) add(nested, nestedBelow, nestedFolder, e.name, Source{Source::Kind::chat, project, {}, {}});
        }
        // Must follow the chat loop, as the covered set is complete only then. The stamp in turn
        // is taken after the source is built, because the fingerprint hashes that set.
        if (const WatchedStats::Status log = pass.stat(at.folder, "logs.json", at.name + "/logs.json"); log.error == 0) {
            Source source{Source::Kind::log, project, std::move(covered), {}};
            source.stamp = stampOf(log.status, source);
            out[project.path + "/logs.json"] = std::move(source);
        }
        const FS::Listing items = FS::listing(project.path, at.status);
        for (const FS::Entry& e : *items)
            if (e.name.starts_with("checkpoint-") && e.name.ends_with(".json"))
                add(project.path, at.name, at.folder, e.name, Source{Source::Kind::checkpoint, project, {}, {}});
    }
    return out;
}

// Without a source the text ends at the first bar, the same as for a chat whose project has no
// known folder.
std::optional<std::string> fingerprint(const std::string& path, const Source* source) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    if (!source) return FileFingerprint::of(status).text() + "|";
    return fingerprint(status, *source);
}

// The project folder is part of the text, so a file is read again when its project's folder
// becomes known or changes, even if the file itself stayed the same.
std::string fingerprint(const struct stat& status, const Source& source) {
    std::string text = FileFingerprint::of(status).text() + "|";
    if (source.project.cwd) text += *source.project.cwd;
    if (source.kind == Source::Kind::log) {
        // The comma keeps different sets apart: {"ab", "c"} joins to "ab,c" and {"a", "bc"} to
        // "a,bc", where plain joining would give "abc" for both.
        std::string joined;
        for (const auto& c : source.covered) {  // a std::set is already in ascending order
            if (!joined.empty()) joined += ',';
            joined += c;
        }
        // A new or removed chat changes which logged sessions are hidden while logs.json stays
        // untouched; the hash moves the stamp so that the log is filtered again.
        text += "|" + base36(AppendMark::fnv(joined));
    }
    return text;
}

// The callbacks hold references to `sources` and to locals of this call, so they are valid only
// until it returns.
ScanOutput scan(const std::map<std::string, Source>& sources, const std::map<std::string, CachedSource>& cache, AgentID agent,
                bool thoughtsIncluded) {
    std::vector<std::string> keys;
    keys.reserve(sources.size());
    for (const auto& [key, source] : sources) keys.push_back(key);
    // Looks the source up without changing the map, so it does not depend on the order in which
    // files are parsed.
    const FileScanner::ParseFn one = [&](const std::string& key, const std::string& fp,
                                         const CachedSource* previous) -> FileScanner::ParseOutcome {
        auto it = sources.find(key);
        if (it == sources.end()) return std::nullopt;
        return parse(key, fp, previous, it->second, agent, thoughtsIncluded);
    };
    // Saved chats, chats recorded whole and the prompt log are JSON documents; a chat log is lines.
    const FileScanner::ParseFn documents = WholeFileSession::keeping(one), logs = ReplacedText::keeping(one);
    // The stamps are asked for in the keys' order, where the source after the one asked for last is
    // the next key's: one comparison rather than a search through thousands of long paths.
    auto next = sources.begin();
    return FileScanner::scan(
        keys, cache, FileScanner::defaultConcurrency(),
        [&](const std::string& key) -> std::optional<std::string> {
            // A key out of order falls back to a search and the walk goes on from there. `next`
            // moves with each source found, so this callback must not run on two threads at once.
            const auto it = next != sources.end() && next->first == key ? next : sources.find(key);
            if (it == sources.end()) return std::nullopt;
            next = std::next(it);
            return it->second.stamp;
        },
        {},
        [&](const std::string& key, const std::string& fp, const CachedSource* previous) {
            // Chosen by the name's ending, not by the source's kind: checkpoints, logs.json and
            // whole chats go one way, ".jsonl" chats the other.
            return (key.ends_with(".json") ? documents : logs)(key, fp, previous);
        });
}

FileScanner::ParseOutcome parse(const std::string& key, const std::string& fp, const CachedSource* previous, const Source& source,
                                AgentID agent, bool thoughtsIncluded) {
    switch (source.kind) {
    case Source::Kind::chat: {
        // parseChat fills the counts for a line log; for a ".json" chat they stay as initialised.
        JSONL::ReadResult skipped;
        FileScanner::ParseOutcome out(parseChat(key, fp, previous, source.project, agent, thoughtsIncluded, &skipped));
        out.warning = LogScan::detail::skippedLines("the chat log", key, skipped);
        return out;
    }
    case Source::Kind::checkpoint: {
        std::vector<SessionSummary> summaries;
        // A checkpoint that gives no summary still returns a source with an empty list, so its
        // stamp is kept with the result.
        if (auto s = GeminiCheckpoint::summary(key, source.project, agent)) summaries.push_back(std::move(*s));
        return CachedSource(key, fp, std::move(summaries));
    }
    case Source::Kind::log: {
        // An id shorter than the cut is compared whole, as substr stops at the end of the text.
        auto skip = [&](const std::string& id) { return source.covered.count(id.substr(0, coverLength)) > 0; };
        return CachedSource(key, fp, GeminiPromptLog::summaries(key, source.project, agent, skip));
    }
    }
    return std::nullopt;
}

// Two paths: a ".json" file is fed to the builder as one record and leaves no resume record, while
// a line log is fed line by line and returns the builder's state for the next scan.
std::optional<CachedSource> parseChat(const std::string& path, const std::string& fp, const CachedSource* previous,
                                      const GeminiProjectDir& project, AgentID agent, bool thoughtsIncluded,
                                      JSONL::ReadResult* skipped) {
    // A failed stat is not an error here: the summary then gets no modification time, and a
    // ".json" chat gets size 0.
    const auto print = FileFingerprint::of(path);
    const std::optional<double> mtime = print ? std::optional<double>(print->mtime()) : std::nullopt;
    GeminiChatBuilder builder(path, agent, project.cwd);
    builder.thoughtsIncluded = thoughtsIncluded;

    if (path.ends_with(".json")) {
        auto json = FS::readJSON(path);
        // No result at all, unlike an object that yields no summary, which gives a source with an
        // empty list.
        if (!json || !json->object()) return std::nullopt;
        builder.ingestRecord(*json->object());
        std::vector<SessionSummary> summaries;
        if (auto s = builder.summary(print ? print->size : 0, mtime)) summaries.push_back(std::move(*s));
        return CachedSource(path, fp, std::move(summaries));
    }

    int64_t start = 0;
    // A usable record replaces the fresh builder and moves the start past what it has taken in;
    // otherwise reading begins at byte 0. The project folder is set again because it may have
    // changed since the record was made.
    if (previous && previous->resume)
        if (auto record = GeminiChatResume::resumable(previous->resume, path)) {
            builder = std::move(record->builder);
            builder.projectCwd = project.cwd;
            start = record->offset;
        }
    JSONL::ReadResult read;
    try {
        // A line that does not parse is passed over, and returning true keeps the reading going.
        read = JSONL::forEachLine(path, start, [&](std::string_view line) {
            if (auto record = JSONLine::parse(line, true)) builder.ingestRecord(*record);
            return true;
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    if (skipped) {
        skipped->skippedLongLines = read.skippedLongLines;
        skipped->skippedDenseLines = read.skippedDenseLines;
    }
    std::optional<SessionSummary> summary;
    std::optional<JSONObject> last;
    if (read.trailing) last = JSONL::object(*read.trailing);
    // The trailing text is counted in a copy. `builder` goes into the resume record, and had it
    // taken this line in, the next read from the committed offset would count it twice.
    if (last) {
        GeminiChatBuilder copy = builder;
        copy.ingestRecord(*last);
        summary = copy.summary(read.fileSize, mtime);
    } else {
        summary = builder.summary(read.fileSize, mtime);
    }
    std::vector<SessionSummary> summaries;
    if (summary) summaries.push_back(std::move(*summary));
    // The builder is moved away here, so the summary has to be made before this.
    return CachedSource(path, fp, std::move(summaries), GeminiChatResume::encode(path, read.committedOffset, std::move(builder)));
}

// A logs.json path counts as the prompt log only together with a key, which is the session id
// inside it. What matches neither test is taken as a chat.
Stored stored(const SessionSummary& s) {
    if (s.storage.key && s.storage.path.ends_with("/logs.json")) return Stored{Stored::Kind::log, *s.storage.key};
    // With no slash in the path, rfind gives npos, and adding 1 wraps to 0, so the whole path is
    // the name.
    const std::string name = s.storage.path.substr(s.storage.path.rfind('/') + 1);
    if (name.starts_with("checkpoint-")) return Stored{Stored::Kind::checkpoint, {}};
    return Stored{Stored::Kind::chat, {}};
}

// The shared log is refused before the disk is touched. The session's own file goes first, and its
// failure is passed on to the caller.
void delete_(const SessionSummary& s) {
    const Stored kind = stored(s);
    if (kind.kind == Stored::Kind::log)
        throw ProviderError::refused(
            "This session only exists in the project's shared prompt log (logs.json); deleting it would remove other sessions too.");
    const std::string& path = s.storage.path;
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone still counts as present and
    // can be moved.
    if (::lstat(path.c_str(), &st) != 0) throw ProviderError::notFound("Session file is already gone.");
    FS::trash(path);
    // Saved chats and sessions with a parent end here; the nested folder is looked for just for a
    // top-level chat.
    if (kind.kind != Stored::Kind::chat || s.parentID) return;
    // The folder of the session's sub-agent logs lies beside the file, named by the session id. The
    // id comes from the file's contents, so only a plain name is taken: "../.." or "a/b" would
    // reach outside the chats folder.
    const std::string& id = s.nativeID();
    // An empty id would name the chats folder itself. A NUL would cut the path for lstat, so that
    // "ab\0c" would be checked as "ab".
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos || id.find('\0') != std::string::npos) return;
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string nested = folder + "/" + id;
    struct stat nst {};
    // A link to a folder is not a directory to lstat, so it is left in place.
    if (::lstat(nested.c_str(), &nst) != 0 || !S_ISDIR(nst.st_mode)) return;
    try {
        FS::trash(nested);
    } catch (const std::exception&) {
        // The session's own file is already in the Trash; its sub-agent logs only follow it.
    }
}

// `thoughtsIncluded` matters for chats alone; the other two kinds return from the switch without
// it.
Transcript transcript(const SessionSummary& summary, bool thoughtsIncluded) {
    const Stored kind = stored(summary);
    switch (kind.kind) {
    case Stored::Kind::checkpoint:
        return GeminiCheckpoint::transcript(summary.storage.path);
    case Stored::Kind::log:
        return GeminiPromptLog::transcript(summary.storage.path, kind.sessionID);
    case Stored::Kind::chat:
        break;
    }
    return GeminiReader::render(GeminiReader::load(summary.storage.path), thoughtsIncluded);
}

std::pair<Transcript, std::optional<TranscriptCursor>> transcriptResuming(const SessionSummary& summary, bool thoughtsIncluded,
                                                                          const std::optional<TranscriptCursor>& resuming) {
    // A cursor handed in for another kind is ignored, and none is given back.
    if (stored(summary).kind != Stored::Kind::chat) return {transcript(summary, thoughtsIncluded), std::nullopt};
    return GeminiReader::transcript(summary.storage.path, thoughtsIncluded, resuming);
}

ArtifactReport artifacts(const SessionSummary& summary) {
    if (stored(summary).kind != Stored::Kind::chat) return ArtifactReport{};
    return GeminiReader::artifacts(summary.storage.path, summary.cwd);
}

}  // namespace ludrel::GeminiStore

/*
 * Finds Qwen Code's chat logs on disk and turns them into sessions that can be listed, opened,
 * resumed, renamed and deleted. A scan works out the runtime roots, lists the logs under them with
 * a change stamp, and hands those to be parsed either to the incremental chat parser or to the
 * Gemini reader for the older layout. Later calls get only a session, so they decide the layout
 * again from its path and leave the reading to QwenReader or GeminiStore. The stats object is not
 * owned and carries what is known of the folders from one scan to the next.
 */
#include "Ludrel/Providers/Qwen/QwenProvider.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Providers/Kit/WatchedPass.h"
#include "Ludrel/Providers/Qwen/QwenBuilder.h"
#include "Ludrel/Providers/Qwen/QwenReader.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/FolderVisits.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/PathParts.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Sha256.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

namespace {

constexpr std::string_view logExtension = ".jsonl";

// A session id as Qwen Code names its chat logs: 32 to 36 hexadecimal digits and hyphens.
bool isSessionID(std::string_view id) {
    // Thirty-two digits make an id without hyphens, and 36 characters one with its four hyphens.
    // Only length and characters are tested, not where the hyphens stand. Neither '/' nor '.' can
    // pass, so an accepted id is a single path component, which delete_ relies on when it builds a
    // folder name.
    if (id.size() < 32 || id.size() > 36) return false;
    for (char c : id)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') return false;
    return true;
}

bool visible(std::string_view name) { return !name.empty() && name.front() != '.'; }

std::string withoutLogExtension(const std::string& path) { return path.substr(0, path.size() - logExtension.size()); }

std::optional<JSONObject> readObject(const std::string& path) { return FS::readJSONObject(path, FS::kMaxWholeFileBytes); }

std::optional<JSONObject> subagentMeta(const std::string& path) {
    const std::vector<std::string_view> c = PathParts::components(path);
    // The third component from the end must be "subagents", as in ".../subagents/P/agent-1.jsonl",
    // whose side file is ".../subagents/P/agent-1.meta.json". The size test comes first because
    // the index would wrap below zero on a shorter path.
    if (c.size() < 3 || c[c.size() - 3] != "subagents" || !path.ends_with(logExtension)) return std::nullopt;
    return readObject(withoutLogExtension(path) + ".meta.json");
}

std::string lowerUUID() {
    unsigned char b[16];
    if (!randomBytes(b, sizeof b)) throw ProviderError::failed("Couldn't make a record id for the title.");
    // These two bytes carry the version and variant of a random (version 4) UUID: 0xab becomes
    // 0x4b here, so the third group starts with 4, and 0xff becomes 0xbf below, so the fourth
    // starts with 8, 9, a or b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3],
                  b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

// "2026-01-02T03:04:05.678Z".
std::string isoNow() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // The millisecond count is split in two: 1500 gives second 1 and a remainder of 500, printed
    // as "1970-01-01T00:00:01.500Z". Taking both from one clock reading keeps them from
    // disagreeing at a second's edge.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return out;
}

}  // namespace

QwenProvider::QwenProvider() : QwenProvider(WatchedStats::shared()) {}

// Only the address of `stats` is kept, so the object must outlive the provider.
QwenProvider::QwenProvider(WatchedStats& stats) : descriptor_(defaultDescriptor(AgentID::qwen)), stats_(&stats) {}

const AgentRoots& QwenProvider::agentRoots() {
    static const AgentRoots roots(AgentID::qwen, {"projects", "tmp"});
    return roots;
}

std::vector<std::string> QwenProvider::runtimeRoots(const ProviderContext& ctx) {
    const std::string data = agentRoots().configured(ctx);
    // An override stands alone and is returned without a look at the disk, so callers cannot take
    // the folder to exist.
    if (agentRoots().isOverridden(ctx)) return {data};
    std::vector<std::string> candidates;
    if (auto env = ctx.envValue("QWEN_RUNTIME_DIR")) candidates.push_back(PathDisplay::expand(*env, ctx.home));
    candidates.push_back(data);
    candidates.push_back(ctx.home + "/.qwen");
    std::vector<std::string> out;
    for (std::string& c : candidates) {
        // Equal paths are dropped by their text, so with $QWEN_RUNTIME_DIR unset and the data
        // folder at ~/.qwen the result has at most one entry. The test must precede the move
        // below, which gives the candidate's text away.
        if (std::find(out.begin(), out.end(), c) != out.end()) continue;
        if (FS::isDir(c + "/projects") || FS::isDir(c + "/tmp")) out.push_back(std::move(c));
    }
    return out;
}

AgentInstallation QwenProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation inst;
    inst.dataPaths = watchPaths(ctx);
    inst.binaryPath = findBinary(ctx, "qwen");
    inst.isInstalled = inst.binaryPath || !inst.dataPaths.empty();
    return inst;
}

std::vector<std::string> QwenProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    for (const std::string& r : runtimeRoots(ctx))
        for (const char* sub : {"/projects", "/tmp"})
            if (FS::isDir(r + sub)) out.push_back(r + sub);
    return out;
}

std::map<std::string, QwenProvider::Source> QwenProvider::sources(const ProviderContext& ctx, WatchedStats& stats) {
    // Pending changes must be taken in before the first stamp, else a stamp kept from the last
    // pass could stand for a log that has changed since.
    stats.refresh();
    const RecentWrites recent = RecentWrites::now();  // before the stats it judges
    std::map<std::string, Source> out;
    for (const std::string& root : runtimeRoots(ctx)) {
        const std::string projects = root + "/projects";
        FolderVisits visits;  // a project linked under a second name is read once, under its first name
        std::vector<std::string> names = FS::children(projects);
        // The order decides which of several names for one folder comes first and so becomes part
        // of the session paths; sorting keeps that choice the same from scan to scan.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (!visible(name)) continue;
            const std::string project = projects + "/" + name;
            struct stat status {};
            // stat follows links, so a linked project shows the identity of its target and the
            // second visit can be refused. It must run first, as both enter and the pass below
            // read the status it fills.
            if (::stat(project.c_str(), &status) != 0 || !visits.enter(status)) continue;
            const WatchedPass pass(project, status, stats);
            // Lists one folder's logs into the result and returns the folder's handle, which the
            // archive call needs as its outer folder since "archive" lies inside "chats". Files
            // whose stem is not a session id are passed over.
            const auto chats = [&](WatchedStats::Folder* outer, std::string_view folderName, const std::string& relative, bool archived) {
                WatchedStats::Folder* in = nullptr;
                const FS::Listing listed = pass.folder(outer, folderName, relative, &in);
                for (const FS::Entry& e : *listed)
                    if (!e.isDir && e.name.ends_with(logExtension) &&
                        isSessionID(std::string_view(e.name).substr(0, e.name.size() - logExtension.size()))) {
                        const std::string log = relative + "/" + e.name;
                        Source& source = out[project + "/" + log] = Source();
                        source.archived = archived;
                        source.stamp = pass.stamp(in, e.name, log, &recent);
                    }
                return in;
            };
            WatchedStats::Folder* const chatsFolder = chats(pass.top(), "chats", "chats", false);
            chats(chatsFolder, "archive", "chats/archive", true);
            WatchedStats::Folder* subagents = nullptr;
            const FS::Listing parents = pass.folder(pass.top(), "subagents", "subagents", &subagents);
            for (const FS::Entry& parent : *parents) {
                if (!visible(parent.name)) continue;
                const std::string folder = "subagents/" + parent.name;
                WatchedStats::Folder* in = nullptr;
                const FS::Listing listed = pass.folder(subagents, parent.name, folder, &in);
                for (const FS::Entry& e : *listed) {
                    if (e.isDir || !e.name.starts_with("agent-") || !e.name.ends_with(logExtension)) continue;
                    const std::string log = folder + "/" + e.name;
                    Source& source = out[project + "/" + log] = Source();
                    source.kind = Source::Kind::subagent;
                    source.stamp = pass.stamp(in, e.name, log, &recent);
                    if (source.stamp) {
                        const std::string meta = e.name.substr(0, e.name.size() - logExtension.size()) + ".meta.json";
                        // The side file's stamp joins the log's, "A" and "B" giving "A|B", so a
                        // change to the description alone changes the whole and the log no longer
                        // matches its old stamp. A log without a stamp of its own stays without
                        // one.
                        if (auto side = pass.stamp(in, meta, folder + "/" + meta, &recent)) *source.stamp += "|" + *side;
                    }
                }
            }
        }
        const std::string tmp = root + "/tmp";
        if (!FS::isDir(tmp)) continue;
        for (auto& [path, legacy] : GeminiStore::sources({tmp}, std::nullopt, root + "/trustedFolders.json", ctx.home, stats)) {
            // Copied before `legacy` is moved away: the initializers below run in order, so the
            // stamp would otherwise be read from a moved-from object.
            std::optional<std::string> stamp = legacy.stamp;
            out[path] = Source{.kind = Source::Kind::legacy, .legacy = std::move(legacy), .stamp = std::move(stamp)};
        }
    }
    return out;
}

FileScanner::ParseOutcome QwenProvider::parse(const std::string& path, const std::string& fingerprint,
                                              const CachedSource* previous, bool archived) {
    // A subagent's description may change without its log: it is read at every parse.
    const std::optional<JSONObject> meta = subagentMeta(path);
    // The first callback starts a new builder, the second fits a stored one to this parse or turns
    // it down with false. Both must set `meta`, which the stored form does not hold.
    return LogScan::parse<QwenBuilder>(
        path, fingerprint, previous, "the Qwen Code chat",
        [&] {
            QwenBuilder b(path, archived);
            b.meta = meta;
            return b;
        },
        [&](QwenBuilder& stored) {
            if (stored.path != path || stored.isArchived != archived) return false;
            stored.meta = meta;
            return true;
        });
}

ScanOutput QwenProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const std::map<std::string, Source> found = sources(ctx, *stats_);
    std::vector<std::string> keys;
    keys.reserve(found.size());
    for (const auto& [key, source] : found) keys.push_back(key);
    return FileScanner::scan(
        keys, cache, FileScanner::defaultConcurrency(),
        [&](const std::string& key) -> std::optional<std::string> {
            auto it = found.find(key);
            return it == found.end() ? std::nullopt : it->second.stamp;
        },
        {},
        [&](const std::string& key, const std::string& fp, const CachedSource* previous) -> FileScanner::ParseOutcome {
            auto it = found.find(key);
            if (it == found.end()) return std::nullopt;
            if (it->second.kind == Source::Kind::legacy)
                return GeminiStore::parse(key, fp, previous, it->second.legacy, AgentID::qwen, kQwenThoughtsIncluded);
            return parse(key, fp, previous, it->second.archived);
        });
}

bool QwenProvider::isLegacy(const SessionSummary& session, const ProviderContext& ctx) {
    // The closing slash keeps a sibling such as "<root>/tmp2" from matching. Roots are worked out
    // afresh on each call, so the answer follows the current environment and folders, not those at
    // scan time.
    for (const std::string& r : runtimeRoots(ctx))
        if (session.storage.path.starts_with(r + "/tmp/")) return true;
    return false;
}

Transcript QwenProvider::transcript(const SessionSummary& session, const ProviderContext& ctx) const {
    if (isLegacy(session, ctx)) return GeminiStore::transcript(session, kQwenThoughtsIncluded);
    return QwenReader::transcript(session.storage.path, std::nullopt).transcript;
}

TranscriptRead QwenProvider::transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                                const std::optional<TranscriptCursor>& resuming) const {
    if (isLegacy(session, ctx)) {
        auto [t, cursor] = GeminiStore::transcriptResuming(session, kQwenThoughtsIncluded, resuming);
        return TranscriptRead{std::move(t), std::move(cursor)};
    }
    auto read = QwenReader::transcript(session.storage.path, resuming);
    return TranscriptRead{std::move(read.transcript), std::move(read.cursor)};
}

ArtifactReport QwenProvider::artifacts(const SessionSummary& session, const ProviderContext& ctx) const {
    if (isLegacy(session, ctx)) return GeminiStore::artifacts(session);
    return QwenReader::artifacts(session.storage.path, session.cwd);
}

std::map<std::string, LiveState> QwenProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                          const ProcessSnapshot& processes) const {
    // The base class's states come first and win: the runtime record is consulted only for chats
    // they leave out, which also spares reading a file for the others.
    std::map<std::string, LiveState> states = AgentProvider::liveStates(sessions, ctx, processes);
    for (const SessionSummary& s : sessions) {
        if (s.parentID || states.count(s.id())) continue;
        // Cutting off the last component's length keeps the slash: ".../chats/a.jsonl" leaves
        // ".../chats/", ready for the runtime file's name.
        const std::string folder(s.storage.path.substr(0, s.storage.path.size() - PathParts::lastComponent(s.storage.path).size()));
        const std::optional<JSONObject> runtime = readObject(folder + s.nativeID() + ".runtime.json");
        if (!runtime) continue;
        const std::optional<int64_t> pid = runtime->int_("pid");
        // The range is tested before the narrowing cast: 4294967297 would otherwise become 1 and
        // match an unrelated process.
        if (!pid || *pid < std::numeric_limits<int32_t>::min() || *pid > std::numeric_limits<int32_t>::max()) continue;
        if (auto owner = runtime->strView("session_id"); owner && *owner != s.nativeID()) continue;
        if (processes.isAlive(static_cast<int32_t>(*pid))) states[s.id()] = LiveState::open;
    }
    return states;
}

std::optional<QwenProvider::ChatPlace> QwenProvider::chatPlace(std::string_view path) {
    // Read from the end, so a home folder holding "/chats/" or "/projects/" cannot shift the match.
    const auto parent = [](std::string_view p) { return p.substr(0, p.rfind('/') == std::string_view::npos ? 0 : p.rfind('/')); };
    if (!path.ends_with(logExtension)) return std::nullopt;
    // For "/h/projects/p/chats/archive/I.jsonl" the folder starts as ".../chats/archive", steps up
    // to ".../chats", and then gives project "/h/projects/p" and root "/h".
    std::string_view folder = parent(path);
    if (PathParts::lastComponent(folder) == "archive" && PathParts::lastComponent(parent(folder)) == "chats") folder = parent(folder);
    if (PathParts::lastComponent(folder) != "chats") return std::nullopt;
    const std::string_view project = parent(folder);
    const std::string_view projects = parent(project);
    if (PathParts::lastComponent(projects) != "projects" || !visible(PathParts::lastComponent(project))) return std::nullopt;
    return ChatPlace{.root = std::string(parent(projects)), .project = std::string(project)};
}

std::optional<std::string> QwenProvider::resumeCommand(const SessionSummary& session) const {
    if (session.parentID || session.isArchived()) return std::nullopt;
    const std::optional<ChatPlace> place = chatPlace(session.storage.path);
    // "qwen --resume -x" would read the identifier as an option, whatever the quoting.
    if (!place || session.nativeID().empty() || session.nativeID().starts_with("-")) return std::nullopt;
    std::string command;
    // Qwen Code looks for the chat under ~/.qwen unless told otherwise.
    if (place->root != PathDisplay::home() + "/.qwen") command = "QWEN_HOME=" + ShellQuote::quote(place->root) + " ";
    command += "qwen --resume " + ShellQuote::quote(session.nativeID());
    if (!session.cwd || session.cwd->empty()) return command;
    return ShellQuote::cdAnd(std::string_view(*session.cwd), command);
}

// The checks come before the append and each failure throws, so nothing is written unless all
// pass. The append keeps the modification time, which the base rule in liveStates goes by, so a
// rename does not make an old chat look active.
void QwenProvider::rename(const SessionSummary& session, const std::string& to, const ProviderContext& ctx) const {
    const std::optional<std::string> name = trimmedNonEmpty(to);
    if (!name) throw ProviderError::failed("Name can't be empty.");
    const std::string& path = session.storage.path;
    if (isLegacy(session, ctx) || session.parentID || !chatPlace(path))
        throw ProviderError::unsupported("Only Qwen Code chat transcripts can be renamed.");
    if (session.isManaged()) throw ProviderError::refused("Managed sessions must be renamed through Qwen Code itself.");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw ProviderError::notFound("Session file is already gone.");
    // The new record continues the log's chain: its parent is the newest uuid found, or null when
    // there is none.
    const QwenReader::Anchors anchors = QwenReader::anchors(path);
    // Compact text keeps the record on one line, as the log needs, since a line feed inside a
    // title is escaped in JSON. The folder and version come from the log's first record, then from
    // the session, then fall back to an empty string.
    const std::string record = JSONText::compact(JSONValue(JSONObject{
        {"uuid", lowerUUID()},
        {"parentUuid", anchors.last ? JSONValue(*anchors.last) : JSONValue(nullptr)},
        {"sessionId", session.nativeID()},
        {"timestamp", isoNow()},
        {"type", "system"},
        {"subtype", "custom_title"},
        {"cwd", anchors.cwd.value_or(session.cwd.value_or(""))},
        {"version", anchors.version.value_or(session.agentVersion.value_or(""))},
        {"systemPayload", JSONObject{{"customTitle", *name}, {"titleSource", "manual"}}},
    }));
    // A log that does not end with a line feed is one whose last record Qwen Code is still
    // writing: a line of ours would land inside that record and split it.
    if (!FS::appendLine(path, record, FS::AppendOptions{.keepModificationTime = true, .onlyAfterFinishedLine = true}))
        throw ProviderError::refused("Session is busy; try again when it is idle.");
}

void QwenProvider::delete_(const SessionSummary& session, const ProviderContext& ctx) const {
    if (isLegacy(session, ctx)) return GeminiStore::delete_(session);
    const std::string& path = session.storage.path;
    struct stat st {};
    // lstat looks at the entry itself, so a link whose target is gone can still be deleted.
    if (::lstat(path.c_str(), &st) != 0) throw ProviderError::notFound("Session file is already gone.");
    FS::trash(path);
    if (session.parentID) return;
    const std::optional<ChatPlace> place = chatPlace(path);
    if (!place) return;
    // The id comes from the log's own records: only one shaped as Qwen Code names its chats may name
    // a folder to move, else the file's own name does.
    const std::string stem(PathParts::stem(path));
    const std::string& id = isSessionID(session.nativeID()) ? session.nativeID() : stem;
    if (!isSessionID(id)) return;
    // The folder hangs from the project, not from "chats", so one path serves both current and
    // archived chats: "/h/projects/p/subagents/<id>".
    const std::string subagents = place->project + "/subagents/" + id;
    if (!FS::isDir(subagents)) return;
    try {
        FS::trash(subagents);
    } catch (const std::exception&) {
        // The chat is in the Trash already; its subagents' folder left behind costs nothing.
    }
}

}  // namespace ludrel

/*
 * Joins the readers into one provider. A scan merges their results in a fixed order, and a request
 * for one session is tested for JetBrains first, then VS Code, and otherwise falls to the command
 * line's reader. Renaming and deleting are done here, for command-line sessions alone, and refuse
 * a session that appears to be in use. Whether such a session is a folder or a single file is
 * decided by sessionFolder, on which live states, capabilities, renaming and deleting all depend.
 */
#include "Ludrel/Providers/Copilot/CopilotProvider.h"

#include <optional>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>

#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Copilot/CopilotCLI.h"
#include "Ludrel/Providers/Copilot/CopilotJetBrains.h"
#include "Ludrel/Providers/Copilot/CopilotQuota.h"
#include "Ludrel/Providers/Copilot/CopilotRename.h"
#include "Ludrel/Providers/Copilot/CopilotVSCode.h"
#include "Ludrel/Providers/Copilot/CopilotVSCodeTranscript.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Peek.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

namespace {

std::vector<std::string> stateFolders(const ProviderContext& ctx) {
    std::vector<std::string> out;
    for (const std::string& root : CopilotCLI::roots(ctx))
        for (const std::string& dir : CopilotCLI::stateDirs())
            if (FS::isDir(root + "/" + dir)) out.push_back(root + "/" + dir);
    return out;
}

// Callers test for a JetBrains session before this, so those sessions are never held to this
// check.
void requireFile(const SessionSummary& s) {
    if (!FS::exists(s.storage.path)) throw ProviderError::notFound("Session file is gone.");
}

// The session folder of a command-line session kept as a folder.
std::optional<std::string> sessionFolder(const SessionSummary& s) {
    if (!CopilotCLI::isCLISession(s) || !s.storage.path.ends_with("/events.jsonl")) return std::nullopt;
    // 13 is the length of "/events.jsonl": "/h/s/ab/events.jsonl" gives "/h/s/ab". The test above
    // makes sure the path is long enough for the subtraction.
    return s.storage.path.substr(0, s.storage.path.size() - 13);
}

// The sources are moved out of the part, so whatever still has to be read from them must be read
// before this call.
void mergeInto(ScanOutput& into, ScanOutput&& part) {
    into.sources.insert(into.sources.end(), std::make_move_iterator(part.sources.begin()), std::make_move_iterator(part.sources.end()));
    into.errors.insert(into.errors.end(), part.errors.begin(), part.errors.end());
    into.parsedCount += part.parsedCount;
    into.reusedCount += part.reusedCount;
}

}  // namespace

CopilotProvider::CopilotProvider() : CopilotProvider(WatchedStats::shared()) {}

// Only the address is kept: a WatchedStats passed in must outlive the provider.
CopilotProvider::CopilotProvider(WatchedStats& stats) : descriptor_(defaultDescriptor(AgentID::copilot)), stats_(&stats) {}

AgentInstallation CopilotProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation a;
    a.dataPaths = stateFolders(ctx);
    a.binaryPath = findBinary(ctx, "copilot");
    std::vector<std::string> labels;
    // At this point the data paths hold state folders only, so the label depends on this test
    // running before the editors' paths are added.
    if (!a.dataPaths.empty() || a.binaryPath) labels.emplace_back("CLI");
    for (const auto& [host, user] : CopilotVSCode::userDirs(ctx))
        if (FS::isDir(user + "/globalStorage/github.copilot-chat")) {
            // The chat extension's folder is the sign that Copilot is used in this editor, but the
            // path reported is the editor's workspace storage.
            a.dataPaths.push_back(user + "/workspaceStorage");
            labels.emplace_back(host.label);
        }
    std::vector<std::string> jb;
    for (const std::string& root : CopilotCLI::roots(ctx))
        if (FS::isDir(root + "/jb")) jb.push_back(root + "/jb");
    if (!jb.empty()) {
        a.dataPaths.insert(a.dataPaths.end(), jb.begin(), jb.end());
        labels.emplace_back("JetBrains");
    } else if (FS::isDir(ctx.xdgConfig() + "/github-copilot/intellij")) {
        // The plug-in is set up but has kept no conversation yet.
        labels.emplace_back("JetBrains");
    }
    // The program alone is enough. The "intellij" settings folder adds a label but no data path,
    // so by itself it does not count as an installation.
    a.isInstalled = a.binaryPath.has_value() || !a.dataPaths.empty();
    // "CLI" alone, under the dashboard's figures, would say nothing.
    if (labels.size() > 1 || (labels.size() == 1 && labels.front() != "CLI")) {
        std::string note;
        // The labels "CLI" and "JetBrains" give "CLI · JetBrains"; "VS Code" alone gives "VS
        // Code".
        for (const std::string& l : labels) note += (note.empty() ? "" : " · ") + l;
        a.note = std::move(note);
    }
    return a;
}

// Only folders that exist now are returned, so one created later appears only when this is asked
// again.
std::vector<std::string> CopilotProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    for (const std::string& root : CopilotCLI::roots(ctx)) {
        for (const std::string& dir : CopilotCLI::stateDirs())
            if (FS::isDir(root + "/" + dir)) out.push_back(root + "/" + dir);
        if (FS::isDir(root + "/jb")) out.push_back(root + "/jb");
    }
    for (const auto& [host, user] : CopilotVSCode::userDirs(ctx))
        for (const char* suffix : {"/workspaceStorage", "/globalStorage/emptyWindowChatSessions"})
            if (FS::isDir(user + suffix)) out.push_back(user + suffix);
    return out;
}

ScanOutput CopilotProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    // The command line's reader is given no isServed test: its sessions come first and win over
    // the editors' copies.
    ScanOutput out = CopilotCLI::scan(ctx, cache, *stats_);
    // The ids of the sessions read so far, which an editor's file does not give again: gathered only
    // once an editor's file asks, where the ids of thousands of command-line sessions were put in a
    // set at every rescan of a home that holds no editor's file.
    std::optional<std::unordered_set<std::string>> served;
    // Writes through the optional set, so it may be called only once the set has been made.
    const auto gather = [&](const std::vector<CachedSource>& sources) {
        for (const CachedSource& source : sources)
            for (const SessionSummary& s : source.summaries) served->insert(s.nativeID());
    };
    // The first question fills the set from what has been merged so far; later ones only look it
    // up, so sources added after that must be gathered separately.
    const auto isServed = [&](const std::string& id) {
        if (!served) {
            served.emplace();
            gather(out.sources);
        }
        return served->contains(id);
    };
    ScanOutput editors = CopilotVSCode::scan(ctx, cache, isServed, *stats_);
    // If the set exists, it was filled before the editors' sessions were known, so they are added
    // now, while their sources are still here to read. If nobody has asked yet, nothing is needed:
    // a first question from the JetBrains scan fills the set from the merged output, which by then
    // holds the editors' sources too.
    if (served) gather(editors.sources);
    mergeInto(out, std::move(editors));
    // The scan runs to its end before the merge starts, so isServed never reads the sources while
    // they are being changed.
    mergeInto(out, CopilotJetBrains::scan(ctx, cache, isServed));
    return out;
}

// A whole read. VS Code's state is loaded in full and rendered here, while a command-line session
// takes the resuming path with no cursor and the returned cursor is dropped.
Transcript CopilotProvider::transcript(const SessionSummary& session, const ProviderContext& ctx) const {
    if (CopilotJetBrains::isJetBrainsSession(session)) return CopilotJetBrains::transcript(session);
    if (CopilotVSCode::isVSCodeSession(session)) {
        requireFile(session);
        return CopilotVSCode::render(CopilotVSCode::loadFullState(session.storage.path));
    }
    return transcriptResuming(session, ctx, std::nullopt).transcript;
}

TranscriptRead CopilotProvider::transcriptResuming(const SessionSummary& session, const ProviderContext&,
                                                   const std::optional<TranscriptCursor>& resuming) const {
    // No cursor is returned for JetBrains, and the one passed in is not used, so the conversation
    // is read whole at each call.
    if (CopilotJetBrains::isJetBrainsSession(session)) return {CopilotJetBrains::transcript(session), std::nullopt};
    requireFile(session);
    if (CopilotVSCode::isVSCodeSession(session)) {
        auto [transcript, cursor] = CopilotVSCode::transcript(session, resuming);
        return {std::move(transcript), std::move(cursor)};
    }
    auto read = CopilotCLI::transcript(session, resuming);
    return {std::move(read.transcript), std::move(read.cursor)};
}

ArtifactReport CopilotProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    if (CopilotJetBrains::isJetBrainsSession(session)) return CopilotJetBrains::artifacts(session);
    requireFile(session);
    if (CopilotVSCode::isVSCodeSession(session)) return CopilotVSCode::artifacts(session);
    return CopilotCLI::artifacts(session);
}

std::optional<std::string> CopilotProvider::resumeCommand(const SessionSummary& session) const {
    if (!CopilotCLI::isCLISession(session)) return std::nullopt;
    std::optional<std::string_view> cwd;
    // An empty folder counts as none. The view points into the session's own string, which
    // outlives this call.
    if (session.cwd && !session.cwd->empty()) cwd = *session.cwd;
    return ShellQuote::cdAnd(cwd, "copilot --resume=" + ShellQuote::quote(session.nativeID()));
}

std::optional<std::string> CopilotProvider::openURL(const SessionSummary& session) const {
    // A link needs an absolute folder, so a missing, empty or relative one gives no link.
    if (!session.cwd || !session.cwd->starts_with('/')) return std::nullopt;
    std::optional<CopilotVSCode::Host> host = CopilotVSCode::host(session.storage.path);
    // The storage path decides first. Only when it belongs to no editor does a source of "VS Code"
    // choose the first host in the list.
    if (!host && session.source && std::string_view(*session.source) == "VS Code") host = CopilotVSCode::hosts().front();
    if (!host) return std::nullopt;
    return EditorHosts::folderLink(*host, *session.cwd);
}

}  // namespace ludrel

namespace ludrel {

// Starts from a guess based on write times and processes, then corrects it for folder sessions by
// their lock. Single-file, VS Code and JetBrains sessions have no lock to ask here and keep the
// guess.
std::map<std::string, LiveState> CopilotProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                             const ProcessSnapshot& processes) const {
    // A JetBrains conversation is as recent as its newest partition.
    const auto lastWrite = [](const SessionSummary& s) {
        return s.storage.kind == StorageRef::Kind::directory ? Peek::newestMtime(s.storage.related) : LiveHeuristics::defaultLastWrite(s);
    };
    std::map<std::string, LiveState> states = LiveHeuristics::byMtime(sessions, ctx.now, processes, id(), lastWrite);
    for (const SessionSummary& s : sessions) {
        const auto folder = sessionFolder(s);
        if (!folder) continue;
        // A held lock adds "open" only where the guess gave no state, so a state already found is
        // kept. Without a lock a guessed "open" is taken back, while other states stay.
        if (CopilotCLI::liveLockPid(*folder)) states.try_emplace(s.id(), LiveState::open);
        else if (auto it = states.find(s.id()); it != states.end() && it->second == LiveState::open) states.erase(it);
    }
    return states;
}

// Starts from the agent's full set and only takes away. A single-file session loses renaming
// because the name is kept in the folder's "workspace.yaml", which it does not have.
AgentCapabilities CopilotProvider::sessionCapabilities(const SessionSummary& session) const {
    AgentCapabilities caps = descriptor_.capabilities;
    if (!CopilotCLI::isCLISession(session)) return caps.subtracting({AgentCapabilities::resume, AgentCapabilities::rename, AgentCapabilities::delete_});
    if (!sessionFolder(session)) return caps.subtracting(AgentCapabilities::rename);
    return caps;
}

// The checks come before any write, so a refused name, a held lock or an unreadable file leaves
// everything on disk as it was.
void CopilotProvider::rename(const SessionSummary& session, const std::string& to, const ProviderContext&) const {
    const auto folder = sessionFolder(session);
    if (!folder) throw ProviderError::unsupported("Only Copilot CLI sessions can be renamed.");
    const CopilotRename::Checked name = CopilotRename::check(to);
    if (!name.name) throw ProviderError::failed(*name.refusal);
    if (CopilotCLI::liveLockPid(*folder)) throw ProviderError::refused("This session is open in Copilot — use /rename there.");
    const std::string path = *folder + "/workspace.yaml";
    std::string bytes;
    // readWhole gives an error when it fails, so success falls through; a failure of any kind is
    // reported as a missing file.
    if (FS::readWhole(path, bytes)) throw ProviderError::notFound("workspace.yaml is missing.");
    // Taken before the write, since the file moved into place is a new one with its own mode and
    // times. If stat fails, the rename still goes ahead, with no mode passed on and no times
    // restored.
    struct stat st {};
    const bool known = ::stat(path.c_str(), &st) == 0;
    const std::string text = CopilotRename::apply(JSONL::repairUTF8(bytes), *name.name);
    if (std::error_code ec = FS::writeAtomically(path, text, known ? std::optional<unsigned>(st.st_mode & 07777) : std::nullopt))
        throw std::system_error(ec, "Couldn't write " + FS::displayPath(path));
    if (known) {
        // The agent orders its sessions by this time; a rename is not activity.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

void CopilotProvider::delete_(const SessionSummary& session, const ProviderContext& ctx) const {
    if (!CopilotCLI::isCLISession(session))
        throw ProviderError::unsupported("Only Copilot CLI sessions can be deleted here — VS Code and JetBrains keep their own index.");
    const auto folder = sessionFolder(session);
    // For a folder session the whole folder goes, not just its log.
    const std::string target = folder ? *folder : session.storage.path;
    if (!FS::exists(target)) throw ProviderError::notFound("Session files are already gone.");
    if (folder) {
        if (CopilotCLI::liveLockPid(*folder)) throw ProviderError::refused("This session is open in Copilot.");
    } else {
        // A single-file session has no lock: Copilot still writing it, or working in its folder, tells.
        const auto mtime = FS::mtime(target);
        // A file written 59 seconds ago is refused at once; at 60 seconds the processes decide. A
        // time ahead of the clock gives a negative age and counts as recent, and an unknown time
        // leaves it to the processes.
        bool running = mtime && ctx.now - *mtime < 60;
        // The process snapshot is taken only when the write time has not settled the matter. A
        // session without a folder cannot be matched to a process, so then the time alone decides.
        if (!running && session.cwd)
            running = ProcessProbe::snapshot().liveCwds(id()).contains(ProcessProbe::normalize(*session.cwd));
        if (running) throw ProviderError::refused("This session is open in Copilot.");
    }
    FS::trash(target);
}

std::vector<LimitWindow> CopilotProvider::localLimits(const ProviderContext& ctx) const {
    if (auto reading = CopilotQuota::latest(ctx)) return CopilotQuota::windows(*reading);
    return {};
}

}  // namespace ludrel

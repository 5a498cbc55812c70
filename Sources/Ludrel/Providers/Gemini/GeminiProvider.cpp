/*
 * Locates the Gemini CLI's data and program and hands reading, transcripts, file reports and
 * deletion to GeminiStore. Each path starts from root: tmpRoots builds the chat folders on it, and
 * detect, watchPaths and scan all use that same list, so what is watched is what is scanned. The
 * provider holds a pointer to the WatchedStats it was given, which must outlive it.
 */
#include "Ludrel/Providers/Gemini/GeminiProvider.h"

#include "Ludrel/Providers/Gemini/GeminiStore.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/SystemFolders.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

namespace {

// The Gemini CLI reads its token records as not counting thinking in the output.
constexpr bool thoughtsIncluded = false;

}  // namespace

GeminiProvider::GeminiProvider() : GeminiProvider(WatchedStats::shared()) {}

GeminiProvider::GeminiProvider(WatchedStats& stats) : descriptor_(defaultDescriptor(AgentID::gemini)), stats_(&stats) {}

std::string GeminiProvider::root(const ProviderContext& ctx) {
    // An override wins over the environment and is used as given, with no "/.gemini" added;
    // GEMINI_CLI_HOME names the parent folder, so the suffix is added there.
    if (auto it = ctx.overrides.find(AgentID::gemini); it != ctx.overrides.end()) return PathDisplay::expand(it->second, ctx.home);
    if (auto env = ctx.envValue("GEMINI_CLI_HOME")) return PathDisplay::expand(*env, ctx.home) + "/.gemini";
    return ctx.home + "/.gemini";
}

std::vector<std::string> GeminiProvider::tmpRoots(const ProviderContext& ctx) {
    std::vector<std::string> candidates = {root(ctx) + "/tmp"};
    // With an override only the chosen root is searched, so sessions from the default cache folder
    // do not mix in.
    if (!ctx.overrides.count(AgentID::gemini)) candidates.push_back(ctx.home + "/.cache/.gemini/tmp");
    std::vector<std::string> out;
    for (auto& c : candidates)
        if (FS::isDir(c)) out.push_back(std::move(c));
    return out;
}

AgentInstallation GeminiProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation inst;
    inst.dataPaths = tmpRoots(ctx);
    std::vector<std::string> programs{ctx.home + "/.local/bin/gemini"};
    for (const std::string& folder : SystemFolders::current().programs) programs.push_back(folder + "/gemini");
    programs.insert(programs.end(), {ctx.home + "/.npm-global/bin/gemini", ctx.home + "/.bun/bin/gemini"});
    // The first existing program wins, so the order of the list is the order of preference: the
    // user's own bin folder, the system folders, then the npm and bun ones.
    for (const std::string& p : programs)
        if (FS::exists(p)) {
            inst.binaryPath = p;
            break;
        }
    // Either sign is enough: chat data left without a program still counts as installed, and so
    // does a program that has not yet made a folder.
    inst.isInstalled = inst.binaryPath || !inst.dataPaths.empty();
    return inst;
}

std::vector<std::string> GeminiProvider::watchPaths(const ProviderContext& ctx) const { return tmpRoots(ctx); }

ScanOutput GeminiProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const std::string r = root(ctx);
    // The registry and the trusted folders lie directly in the root, beside "tmp" and not inside
    // it.
    auto sources = GeminiStore::sources(tmpRoots(ctx), r + "/projects.json", r + "/trustedFolders.json", ctx.home, *stats_);
    return GeminiStore::scan(sources, cache, AgentID::gemini, thoughtsIncluded);
}

Transcript GeminiProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    return GeminiStore::transcript(session, thoughtsIncluded);
}

TranscriptRead GeminiProvider::transcriptResuming(const SessionSummary& session, const ProviderContext&,
                                                  const std::optional<TranscriptCursor>& resuming) const {
    auto [t, cursor] = GeminiStore::transcriptResuming(session, thoughtsIncluded, resuming);
    return TranscriptRead{std::move(t), std::move(cursor)};
}

ArtifactReport GeminiProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    return GeminiStore::artifacts(session);
}

std::optional<std::string> GeminiProvider::resumeCommand(const SessionSummary& session) const {
    // No command is offered for a session with a parent, one without a known working folder to
    // change into, or one not stored as a chat, such as a session known only from the prompt log.
    if (session.parentID || !session.cwd || GeminiStore::stored(session).kind != GeminiStore::Stored::Kind::chat) return std::nullopt;
    return ShellQuote::cdAnd(std::string_view(*session.cwd), "gemini --resume " + ShellQuote::quote(session.nativeID()));
}

void GeminiProvider::delete_(const SessionSummary& session, const ProviderContext&) const { GeminiStore::delete_(session); }

}  // namespace ludrel

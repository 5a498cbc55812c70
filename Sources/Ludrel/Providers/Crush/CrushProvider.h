#pragma once
// The Crush reader.
//
// Crush keeps each project's sessions in a SQLite database, "crush.db" in the project's data
// folder. Its global data folder ($CRUSH_GLOBAL_DATA, else $XDG_DATA_HOME/crush) lists the projects
// in "projects.json"; a database in "~/.crush" is read too. Every database is scanned incrementally
// by per-session change keys (CrushStore): an unchanged database is not opened, and only sessions
// whose key changed are read again. Transcripts and artifacts are built whole from the stored
// messages and file versions on each request (CrushRender). It only reads Crush's files.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/AgentRoots.h"

namespace ludrel {

class CrushProvider final : public AgentProvider {
public:
    CrushProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    // Throws ProviderError::notFound ("Session row is gone.") when the session is no longer stored,
    // and SQLiteError when its database cannot be read.
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "cd <folder> && crush --session <id>"; none for a sub-session or an id Crush would take for an
    // option.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

    static const AgentRoots& agentRoots();
    // The user's override, else $CRUSH_GLOBAL_DATA, else $XDG_DATA_HOME/crush; "~" expanded.
    static std::string globalDataDir(const ProviderContext& ctx);

    struct Database {
        std::string db;                  // a "crush.db" that exists
        std::optional<std::string> cwd;  // the project folder its sessions belong to
        bool operator==(const Database&) const = default;
    };
    // The databases "projects.json" names (each project's "data_dir", else "<path>/.crush"), then
    // "~/.crush/crush.db"; each file once, with the first project's folder.
    static std::vector<Database> databases(const ProviderContext& ctx);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel

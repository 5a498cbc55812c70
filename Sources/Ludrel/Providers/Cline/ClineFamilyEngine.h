#pragma once
// The reader the three Cline-lineage agents (Cline, Roo Code, Kilo Code) share, for one variant:
// whether the agent is installed and where it keeps tasks, the folders to watch, the incremental
// scan of every task folder (a task whose change key stands is reused unread), live states by the
// task files' last write, the editor link of a task, its resume command and the transcript and
// written files of a task. A plain value holding its variant and the stats its scans keep (the
// process's own unless given); every operation reads the disk anew.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Cline/ClineStores.h"

namespace ludrel {

class WatchedStats;

class ClineFamilyEngine {
public:
    explicit ClineFamilyEngine(ClineStores::Variant variant);
    ClineFamilyEngine(ClineStores::Variant variant, WatchedStats& stats) : variant_(std::move(variant)), stats_(&stats) {}

    const ClineStores::Variant& variant() const { return variant_; }

    // The extension folders in the editors, the task roots and then `extraData` (each path once) and
    // the first of the variant's programs found; installed when any is there. The note names where
    // tasks were found: the editors' labels, "Custom", "CLI" (a command-line task root), joined by
    // " · "; a program or further data alone add nothing to it, as a bare "CLI" told the user nothing
    // the agent's tagline does not.
    AgentInstallation detect(const ProviderContext& ctx, std::vector<std::string> extraData) const;

    // Each root's "tasks" and "state" folders, and each extension folder still without "tasks" (so
    // the first task is noticed).
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const;

    // Every task folder of the variant but those whose ids are in `excluding`, read again only when
    // its change key moved.
    ScanOutput scanTasks(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                         const std::set<std::string>& excluding = {}) const;

    // The core's rule, each task's last write being the newest of its files.
    std::map<std::string, LiveState> liveStates(const SessionList& tasks, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const;

    // "<editor scheme>://file<folder>" for a task of a known editor with an absolute folder.
    static std::optional<std::string> openURL(const SessionSummary& session);

    // A command only for a task a command-line tool wrote (found under a command-line root, no
    // parent, a task folder) of a variant with a resume template: "cd <cwd> && " (when the task has a folder) and the
    // template with the quoted task identifier.
    std::optional<std::string> resumeTask(const SessionSummary& session) const;

    // A task's transcript; fails with notFound when its folder is gone, or when none of its logs
    // reads ("The task's files are gone."). A UI log that cannot be read, read past for the API
    // history, gives a note saying so.
    static Transcript transcript(const SessionSummary& task);
    // The files a task read and wrote; empty when its logs are gone.
    static ArtifactReport artifacts(const SessionSummary& task);

    // The outputs' sources in order, their counts summed, their errors in order.
    static ScanOutput merge(std::vector<ScanOutput> outputs);

private:
    ClineStores::Variant variant_;
    WatchedStats* stats_;  // the task folders' stats, kept while nothing in a folder changed
};

}  // namespace ludrel

#pragma once
// The reader of Augment's agent command line (shown as "Auggie"): each session is one JSON file in
// ~/.augment/sessions (or the user's override), read whole into events when it changes; the token
// usage comes from the session's own records of its completed exchanges.

#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class AugmentProvider final : public AgentProvider {
public:
    struct Session {
        std::string id;
        std::optional<std::string> title;
        std::optional<std::string> cwd;
        std::optional<double> created;
        std::optional<double> modified;
        std::optional<std::string> model;
        std::vector<TesselEvent> events;
        UsageAccumulator usage;
    };

    AugmentProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

    static std::string sessionsDir(const ProviderContext& ctx);
    static std::optional<SessionSummary> summary(const std::string& path);

    // ---- the session format ----

    // None when the file cannot be read, is not JSON or holds no object.
    static std::optional<Session> load(const std::string& path, TesselDetail detail = TesselDetail::full);
    // The files of one of Augment's own tools ("save-file", "str-replace-editor", "view",
    // "remove-files", "apply_patch"); empty for other tools or without a path. Amp's rules
    // (AmpProvider::fileOp) are tried first by the loader.
    static std::vector<TesselFileOp> fileOps(std::string_view name, const JSONObject& args, const std::optional<std::string>& cwd,
                                             TesselDetail detail = TesselDetail::full);
    static TokenUsage tokens(const JSONObject& usage);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel

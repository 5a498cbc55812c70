#pragma once
// The reader of Augment's agent command line (shown as "Auggie"): each session is one JSON file in
// ~/.augment/sessions (or the user's override), read whole into events when it changes; the token
// usage comes from the session's own records of its completed exchanges. The statics below are the
// format WholeFileProvider asks for.

#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Providers/Kit/WholeFileProvider.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class AugmentProvider final : public WholeFileProvider<AugmentProvider> {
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

    AugmentProvider() = default;

    static constexpr AgentID agent = AgentID::augment;
    static constexpr std::string_view subfolder = "sessions";
    static constexpr std::string_view resumeProgram = "auggie --resume";
    static constexpr std::string_view goneMessage = "Session file is gone.";
    static std::string defaultFolder(const ProviderContext& ctx) { return ctx.home + "/.augment/sessions"; }
    static std::vector<std::string> programs(const ProviderContext& ctx);
    static bool takes(std::string_view name) { return name.ends_with(".json"); }
    static std::optional<SessionSummary> summary(const std::string& path);

    // ---- the session format ----

    // None when the file cannot be read, is not JSON or holds no object.
    static std::optional<Session> load(const std::string& path, TesselDetail detail = TesselDetail::full);
    // The files of one of Augment's own tools ("save-file", "str-replace-editor", "view",
    // "remove-files", "apply_patch"); empty for other tools or without a path. Amp's rules
    // (AmpProvider::fileOp) are tried first by the loader.
    static std::vector<TesselFileOp> fileOps(std::string_view name, const JSONObject& args, const std::optional<std::string>& cwd,
                                             TesselDetail detail = TesselDetail::full);
};

}  // namespace ludrel

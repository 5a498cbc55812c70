#pragma once
// The reader of an agent that keeps each session as one JSON file in one folder (Amp's threads,
// Auggie's sessions), whole: a reader derives from WholeFileProvider<itself> and supplies only its
// format, as statics of its own class:
//
//     static constexpr AgentID agent;                   // its descriptor row
//     static constexpr std::string_view subfolder;      // taken inside the user's override when present
//     static std::string defaultFolder(const ProviderContext&);
//     static std::vector<std::string> programs(const ProviderContext&);  // fixed program paths
//     static bool takes(std::string_view fileName);     // the folder's session files
//     static std::optional<SessionSummary> summary(const std::string& path);
//     static std::optional<Loaded> load(const std::string& path, TesselDetail);  // Loaded has `events`
//     static constexpr std::string_view resumeProgram;  // "cd <cwd> && <resumeProgram> <id>"
//     static constexpr std::string_view goneMessage;    // the error when the file vanished
//
// Transcripts and written files come from the shared renderer over the loaded events; replies that
// carry only token counts are left out of the transcript.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"

namespace ludrel {

template <class Format>
class WholeFileProvider : public AgentProvider {
public:
    const AgentDescriptor& descriptor() const override { return descriptor_; }

    // The override ("~" expanded, its `subfolder` when that is a folder), else the default folder.
    static std::string folder(const ProviderContext& ctx) {
        return WholeFileSession::folder(ctx, Format::agent, Format::subfolder, Format::defaultFolder(ctx));
    }

    AgentInstallation detect(const ProviderContext& ctx) const override {
        return WholeFileSession::detect(folder(ctx), Format::programs(ctx));
    }
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override { return {folder(ctx)}; }
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override {
        return WholeFileSession::scan(folder(ctx), cache, &Format::takes, &Format::summary);
    }
    Transcript transcript(const SessionSummary& session, const ProviderContext&) const override {
        return WholeFileSession::transcript(events(session));
    }
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext&) const override {
        return TesselRender::artifacts(events(session));
    }
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override {
        return WholeFileSession::resumeCommand(session, Format::resumeProgram);
    }

protected:
    WholeFileProvider() : descriptor_(defaultDescriptor(Format::agent)) {}

private:
    static std::vector<TesselEvent> events(const SessionSummary& session) {
        auto loaded = Format::load(session.storage.path, TesselDetail::full);
        if (!loaded) throw ProviderError::notFound(std::string(Format::goneMessage));
        return std::move(loaded->events);
    }

    AgentDescriptor descriptor_;
};

}  // namespace ludrel

#pragma once
// The Kiro reader.
//
// Kiro keeps sessions in its sessions root (KIRO_SESSIONS_DIR, else ~/.kiro/sessions): the
// command-line tool's flat sessions ("cli/<id>.jsonl" events beside "<id>.json" metadata, KiroCLI)
// and the IDE's session folders ("<group>/<session>/messages.jsonl" beside "session.json",
// KiroIDE). Each session is read whole again when its log or its metadata file changes; a log that
// cannot be read is tried again at the next scan. Transcripts and written files come from the log
// on each request. It only reads Kiro's files.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"

namespace ludrel {

class KiroProvider final : public AgentProvider {
public:
    KiroProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "cd <folder> && kiro-cli chat --resume-id <id>" for a command-line session; none for the IDE's
    // and for an id that would read as an option.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;
    // "kiro://file<folder>" for an IDE session with an absolute folder.
    std::optional<std::string> openURL(const SessionSummary& session) const override;

    // The user's override when it is an existing folder named "sessions", else KIRO_SESSIONS_DIR,
    // else ~/.kiro/sessions.
    static std::string sessionsRoot(const ProviderContext& ctx);
    // The flat logs ("*.jsonl" in the root's "cli" folder and in the root) and the IDE logs
    // ("messages.jsonl" two folders below the root).
    static std::pair<std::vector<std::string>, std::vector<std::string>> files(const ProviderContext& ctx);
    // Whether a log is read as an IDE session: a "messages.jsonl" outside a "cli" folder.
    static bool isIDELog(const std::string& path);
    // "session.json" beside an IDE log; "<log without .jsonl>.json" for a flat one.
    static std::string metaPath(const std::string& log);
    // The session's events, read again from its log. Throws ProviderError::notFound ("Session file
    // is gone.") for a log that is gone, and the read's error for one that cannot be read.
    static std::vector<TesselEvent> events(const SessionSummary& session);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel

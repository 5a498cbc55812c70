#pragma once
// The OpenHands reader.
//
// OpenHands keeps each conversation as a folder of its own in one conversations folder
// (~/.openhands/conversations, OPENHANDS_CONVERSATIONS_DIR, OPENHANDS_PERSISTENCE_DIR + "/conversations",
// or the user's override naming either folder): "base_state.json" with the model, working folder,
// execution status and usage metrics, and "events/event-<n>-<id>.json", one JSON object per event.
// A conversation folder is one source of the index, keyed by its path; its change key is the event
// files' count and last name and the stamp of "base_state.json", so a changed folder is read again
// whole and an unchanged one is not opened. The stats the key is made of (each conversation's events
// folder and "base_state.json") are those a WatchedStats keeps while inotify reports nothing in their
// folders (the process's own, unless one is given): an unchanged rescan of thousands of conversations
// makes a stat of the conversations folder and few others. The events become TesselEvents
// (OpenHandsConversation.cpp), folded by TesselSummaryBuilder and completed from the usage metrics
// (OpenHandsSummary.cpp), and rendered by TesselRender for transcripts and written files.
//
// OpenHands' files are only read: regular files only, without blocking, each capped
// (WholeFileSession::document). An unreadable or malformed event file is skipped; a folder that has
// vanished fails a transcript or files request with ProviderError::notFound.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

class WatchedStats;

class OpenHandsProvider final : public AgentProvider {
public:
    OpenHandsProvider();
    // One whose conversations are examined through `stats` rather than the process's own.
    explicit OpenHandsProvider(WatchedStats& stats);

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    // Installed when the conversations folder exists or the program is found.
    AgentInstallation detect(const ProviderContext& ctx) const override;
    // The conversations folder, whether it exists or not.
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    // Last write: the later of the events folder's and "base_state.json"'s modification times.
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "[cd <cwd> && ][<variable>=<folder> ]openhands --resume <id>": the variable names the folder the
    // conversation lies in when that is not the default one, so OpenHands finds it. None for an
    // identifier OpenHands would take for an option.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

    // ---- the parts, public for tests ----

    // The first that applies: the user's override ("~" expanded; its "conversations" subfolder when
    // that is a folder, else itself), OPENHANDS_CONVERSATIONS_DIR, OPENHANDS_PERSISTENCE_DIR +
    // "/conversations", ~/.openhands/conversations. Nothing is checked to exist but the subfolder.
    static std::string conversationsDir(const ProviderContext& ctx);
    // "<count>|<last event file>|<base_state.json's fingerprint, or ->"; none without event files,
    // "unlisted" while the events folder cannot be listed (so that the scan says so).
    static std::optional<std::string> fingerprint(const std::string& dir);
    // The same from the events folder's listing.
    static std::optional<std::string> fingerprint(const std::string& dir, const std::vector<FS::Entry>& events);
    // The same with "base_state.json" examined by `state` (called only when there are event files).
    static std::optional<std::string> fingerprint(const std::string& dir, const std::vector<FS::Entry>& events,
                                                  const std::function<std::optional<FileFingerprint>()>& state);
    // The sentence for a conversation whose events folder cannot be listed, or whose
    // "base_state.json" is there but cannot be read as a JSON object; none when both are sound.
    static std::optional<std::string> unreadable(const std::string& dir);

    // ---- the conversation folder (OpenHandsConversation.cpp) ----

    struct Conversation {
        std::string id;
        std::optional<std::string> cwd;
        std::optional<std::string> model;
        std::optional<std::string> status;
        std::vector<TesselEvent> events;
        // For each model response id, the time of the first event read that carries it.
        std::map<std::string, double> responseTimes;
        std::optional<double> lastAt;
    };

    // The names of the folder's event files ("event-*.json") in reading order: by the number after
    // "event-" when the name has one (so event-10 comes after event-2), then by name; names without a
    // number after all that have one.
    static std::vector<std::string> eventFiles(const std::string& dir);
    // The folder decoded; none when it is not a folder (it vanished). Unreadable or malformed files
    // are skipped.
    static std::optional<Conversation> load(const std::string& dir, TesselDetail detail = TesselDetail::full);
    // An event time: none below 19 characters; with "Z" or an offset after the seconds as written;
    // otherwise a wall-clock time of the machine's zone.
    static std::optional<double> date(std::string_view text);
    // The text of a content value: a string, or the texts of an array's strings and text parts
    // joined by line breaks; "" for anything else.
    static std::string text(const JSONView& content);
    // "file_editor.read", ".create", ".edit" or "." + the command for the editor tools; otherwise the
    // raw name.
    static std::string displayName(std::string_view raw, const JSONObject& args);
    // The editor tools' file operation (view, create/write, str_replace, insert/append), its path
    // made absolute against `cwd`; none for other tools and commands.
    static std::optional<TesselFileOp> fileOp(std::string_view raw, const JSONObject& args,
                                              const std::optional<std::string>& cwd,
                                              TesselDetail detail = TesselDetail::full);

    // ---- the summary (OpenHandsSummary.cpp) ----

    // The folder's one session; none when its events hold no prompt, reply or tool call.
    static std::optional<SessionSummary> summary(const std::string& dir);

private:
    AgentDescriptor descriptor_;
    WatchedStats* stats_;
};

}  // namespace ludrel

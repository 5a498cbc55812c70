#pragma once
// The Aider reader.
//
// Aider keeps its conversation in Markdown chat logs inside the user's project folders
// (".aider.chat.history.md", or a name from its configuration file or AIDER_CHAT_HISTORY_FILE),
// one run after another; every run is one session. Beside the log, ".aider.input.history" records
// what the user typed with the local time, which gives the prompts their times. AiderDiscovery
// finds the logs; a changed log is read again from its last run's header line (AiderResume), so the
// runs before it keep their sessions; AiderSession makes the summary, transcript and written files
// of one run, which `load` finds again by its storage key "<offset>|<ordinal>|<header>".
//
// Aider's files are only read. A log that cannot be opened keeps its previous sessions and adds a
// sentence to the scan's errors; the reader's other operations fail only for the user's own
// requests (transcript, written files) with a ProviderError sentence.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Aider/AiderFormat.h"
#include "Ludrel/Util/RecentWrites.h"

namespace ludrel {

class AiderProvider final : public AgentProvider {
public:
    AiderProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    // The folders of the logs the last discovery found, then ~/.aider when it is a folder.
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    // Recently written runs are running; the latest run of a log whose folder holds (or is above)
    // an aider process's folder is open.
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "aider --restore-chat-history" (with "--chat-history-file <name>" for another log name),
    // after "cd <folder> && " when the folder is known.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

    // ---- the parts, public for tests ----

    // The installed program: `aider` on the usual paths, else the uv or pipx folder of aider-chat.
    static std::optional<std::string> binary(const ProviderContext& ctx);
    // Logs the user or the environment named (AIDER_CHAT_HISTORY_FILE, the configuration file, the
    // folder override's log), and the override folder as a root to walk.
    struct Named {
        std::vector<std::string> files;
        std::vector<std::string> roots;
    };
    static Named explicitFiles(const ProviderContext& ctx);
    // The input history that goes with a log: the one beside it, else, for a log with another name
    // than the default, the configured one when it exists.
    static std::optional<std::string> inputHistoryFor(const std::string& log, const std::optional<std::string>& configured);
    // "<size>|<mtimeMs>|<inode>#<input history's fingerprint or ->"; none when the log cannot be examined.
    // With `recent`, followed by RecentWrites' unique mark when either file was written within its
    // window, so that what is read under it is read again at the next scan.
    static std::optional<std::string> fingerprint(const std::string& log, const std::optional<std::string>& input,
                                                  const RecentWrites* recent = nullptr);
    // `home` is the context's home folder, which the sessions' identifiers leave out (see nativeID).
    static FileScanner::ParseOutcome parse(const std::string& path, const std::optional<std::string>& inputPath,
                                           const std::string& fingerprint, const CachedSource* previous,
                                           const std::string& home);
    // The header of the run whose header line begins at `offset`; none when another line stands
    // there. Throws std::system_error when the log cannot be read.
    static std::optional<std::string> header(int64_t offset, const std::string& path);
    struct Key {
        int64_t offset = 0;
        int64_t ordinal = 0;
        std::string header;
        bool operator==(const Key&) const = default;
    };
    static std::optional<Key> parseKey(const std::optional<std::string>& key);
    static std::string storageKey(int64_t offset, int64_t ordinal, const std::string& header);
    // "<stamp>-<hash of the path>", "-<ordinal + 1>" added from the second run of a header on. The
    // path is hashed with the home folder written "~", so a session keeps its identifier when the
    // home folder is renamed or the logs are restored under another one.
    static std::string nativeID(const std::string& path, const std::string& header, int64_t ordinal,
                                const std::string& home);
    // The log's folder for a log of the default name; none otherwise.
    static std::optional<std::string> cwd(const std::string& path);

    struct Loaded {
        AiderFormat::Run run;
        std::vector<AiderFormat::InputEntry> inputs;
    };
    // The session's run found again in its log, with its input-history entries. Throws
    // ProviderError::notFound when the key is unusable or the run is gone, and the file system's
    // error when the log cannot be read.
    static Loaded load(const SessionSummary& session, const std::string& home);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel

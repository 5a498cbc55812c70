#pragma once
// Folds one Droid session log, line by line, into one SessionSummary.
//
// Droid writes one JSON-lines log per session ("session_start", then "message" records holding
// Anthropic-style content blocks, "compaction_state" and turn outcomes) and beside it the settings
// file "<id>.settings.json", the only place where it records token usage, as totals for the whole
// session. Since those totals carry no times, the builder keeps for every 15-minute slot with replies
// how much context and output the replies saw, and the summary spreads the totals over those slots
// in proportion (apportion).
//
// A plain value, stored whole in the reader's resume record: every field is bounded (at most 256
// open-call ids kept, further open calls only counted, the search text capped, one weight per slot). Bad input never fails: a
// line that is not a JSON object only adds its length to the context size.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Droid/DroidFormat.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

struct DroidWeight {
    int64_t context = 0;  // context size before each reply of the slot, summed (at least 1 each)
    int64_t output = 0;   // byte length of each reply's line, summed (at least 1 each)
    int32_t replies = 0;
    bool operator==(const DroidWeight&) const = default;
};

class DroidBuilder : public SessionTally {
public:
    static constexpr size_t pendingCap = 256;

    // For decoding only.
    DroidBuilder() = default;
    // A fresh builder for the log at `path`; the session id is the file name without its extension.
    // `factoryDir` is the agent's data folder, whose own sessions are not listed; it is not stored.
    DroidBuilder(std::string path, std::string factoryDir);

    void ingest(std::string_view line);
    void ingestPadded(std::string_view line);
    // Ends the open turn: its span from the prompt to the last reply or tool result, at most 30
    // minutes, joins the activity.
    void closeTurn();

    // The session with the settings file's totals spread over the reply slots; none when the log is
    // not a Droid session, shows nothing yet, or was run in the data folder itself.
    std::optional<SessionSummary> summary(const std::optional<DroidFormat::Settings>& settings,
                                          std::optional<double> settingsMtime, int64_t fileSize,
                                          std::optional<double> fileMtime) const;
    // The same, reading the settings file beside the log (the scan step's form).
    std::optional<SessionSummary> summary(int64_t fileSize, std::optional<double> fileMtime) const;

    // `total` in shares proportional to `weights`: each share is the rounded-down cumulative share
    // minus the shares before it, so the shares add up to `total` and the last takes the rest. Zeros
    // when the weights sum to 0 or less or the total is 0 or less.
    static std::vector<int64_t> apportion(int64_t total, const std::vector<int64_t>& weights);
    // "<log without .jsonl>.settings.json"
    static std::string settingsPath(std::string_view logPath);
    // The settings `summary` was made with (its totals, model, provider and effort), for a scan that
    // finds the settings file unreadable and reads the log on with the totals it last read.
    static DroidFormat::Settings settingsOf(const SessionSummary& summary);
    // A settings file whose log is missing: a session with its token totals and no transcript
    // (none when it records no usage).
    static std::optional<SessionSummary> settingsOnly(const std::string& settingsFile);
    // The working folder a log folder's name encodes: Droid writes every "/" of it as "-", so
    // "-home-me-my-app" is /home/me/my/app or /home/me/my-app, whichever folder exists. None for
    // another name, or when no such folder exists here.
    static std::optional<std::string> folderFromName(std::string_view logPath);

    void fields(Archive& ar);

    // ---- state (its stored form uses these names) ----
    std::string path;
    std::string factoryDir;
    // The settings the scan step read already (or kept from the last read, in place of a file that
    // cannot be read now), taken by its summary in place of reading the file again; not stored.
    std::optional<std::optional<DroidFormat::Settings>> givenSettings;
    std::string sessionID;
    std::optional<bool> recognized;
    std::optional<std::string> title;
    std::optional<std::string> cwd;
    std::optional<std::string> version;
    std::optional<std::string> reminderModel;
    int64_t compactions = 0;
    std::set<std::string> pending;
    // Open calls past the cap of `pending`, counted down by results for ids it does not hold.
    int64_t pendingBeyond = 0;
    bool endedOnAssistant = false;
    std::optional<double> turnStart;
    std::optional<double> turnLast;
    int64_t contextBytes = 0;
    std::map<int32_t, DroidWeight> weights;

private:
    bool hasOpenCalls() const { return !pending.empty() || pendingBeyond > 0; }
    void openCall(std::string id);
    void record(JSONView r, int64_t length);
    void user(JSONView content, std::optional<double> at);
    void assistant(JSONView content, std::optional<double> at, int64_t before, int64_t length);
};

}  // namespace ludrel

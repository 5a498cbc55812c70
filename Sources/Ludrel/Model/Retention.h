#pragma once
// Claude Code's transcript retention for one configuration folder: the number of days it keeps
// transcripts ("cleanupPeriodDays" in the folder's settings.json, 30 when absent), a value the
// organisation imposes (its managed settings file, or the folder's remote-settings.json), and the
// change of that one value on the user's request.
//
// The edit changes only the value of the top-level key and keeps every other byte of the file; it
// refuses a file that is not plain JSON (comments, a trailing comma, the key only in a nested
// object). The first edit of a folder's file keeps a backup of it beside it. A settings.json that is a
// symbolic link is edited at its target, which keeps its permission bits; a link whose target is
// missing gets the target written (the link stays a link), or, when the target's folder is missing
// too, the edit is refused with a sentence. A file (or a link's target) without its owner's write
// permission is refused with a sentence: its mode is the user's choice. Writes are atomic.
//
// No state; any thread. Reading never fails; `set` throws EditError with a sentence for the user, or
// std::system_error for a failure of the file system (its what() names the file), and then leaves the
// file as it was. A file larger than 4 MiB is neither read nor edited.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ludrel::ClaudeRetention {

inline constexpr int defaultDays = 30;
inline constexpr std::string_view key = "cleanupPeriodDays";
// Where an organisation puts Claude Code's managed settings on Linux.
inline constexpr std::string_view managedFile = "/etc/claude-code/managed-settings.json";

struct Status {
    std::string root;
    // The managed value, else the user's, else 30.
    int days = defaultDays;
    // A value was found (managed or in settings.json).
    bool isSet = false;
    // The value is the organisation's and cannot be changed here.
    bool managed = false;
    // settings.json exists but is unreadable or not a JSON object (days is then 30).
    bool unreadable = false;

    // 365 days or more.
    bool keepsLong() const { return days > 364; }
    bool operator==(const Status&) const = default;
};

struct EditError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string settingsPath(const std::string& root);
// The managed file's value, else the folder's remote-settings.json's; an integral number only.
std::optional<int> managedDays(const std::string& root, const std::string& managedFile);
Status status(const std::string& root, const std::string& managedFile);
// Sets the folder's value (at least 1 day), with the one-time backup "settings.json.tovarin-backup".
// `home` is the folder shown as "~" in the sentences.
void set(int days, const std::string& root, const std::string& home);
// The new text of a settings file with the value set, or absent when the text is not a plain JSON
// object or the edit would not give exactly that value. An absent or blank text gives a new file.
std::optional<std::string> edited(const std::optional<std::string>& text, int days);

}  // namespace ludrel::ClaudeRetention

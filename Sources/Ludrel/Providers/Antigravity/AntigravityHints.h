#pragma once
// What Antigravity's side files say about its conversations, beside the conversation stores: the
// typed-prompt history ("history.jsonl"), the last workspace of each conversation and the cached
// metadata ("cache/last_conversations.json", "cache/conversation_metadata.json"), a user's title
// ("annotations/<id>.pbtxt") and the agent's Markdown documents ("brain/<id>/*.md", each with a
// "<name>.metadata.json" companion). The Windsurf reader reads brain folders through this too.
//
// Everything here only reads and never throws: a missing, unreadable or malformed file, or a member
// of the wrong type, simply contributes nothing; of the three side files of a data folder, one that
// is there but cannot be read is named in the hints' sentences. Any thread.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Ludrel/Providers/Kit/TesselEvent.h"

namespace ludrel::AntigravityHints {

// One Antigravity data folder: its path (no closing slash) and its installation, "IDE" or "CLI".
struct Root {
    std::string path;
    std::string source;
    bool operator==(const Root&) const = default;
};

struct HistoryRow {
    std::string text;  // empty when the line had no "display"
    std::optional<double> at;
    std::optional<std::string> workspace;  // as written
};

struct MetaEntry {
    std::optional<std::string> title;
    std::optional<std::string> preview;
    std::optional<int64_t> steps;
    std::optional<double> updatedAt;
    std::optional<std::string> workspace;  // a path
    bool isInternal = false;
};

struct Hints {
    // Typed prompts per conversation: earlier roots first, then line order; never deduplicated.
    std::map<std::string, std::vector<HistoryRow>> history;
    // The workspace each conversation was last open in; the first root naming it decides.
    std::map<std::string, std::string> lastWorkspace;
    // Cached metadata; the last root listing a conversation decides, whole.
    std::map<std::string, MetaEntry> meta;
    // One sentence for each side file that is there but could not be read (or parsed): what it
    // said of the sessions is unknown, so they are kept as they were.
    std::vector<std::string> unreadable;
    // Which of the three kinds of side file could not be read, in the order of `parts`.
    std::array<bool, 3> unreadableParts{};

    // One line that changes whenever what the hints say of the conversation changes: row count and
    // last row's time, the metadata entry's update time, steps, title, workspace, preview and
    // internal flag, and the last workspace. A conversation nothing is known of gives
    // "0:0.0|0.0:0::::0|".
    std::string digest(const std::string& id) const;
    // The same in three parts: what the history, the cached metadata and the last workspaces say.
    std::array<std::string, 3> parts(const std::string& id) const;
    // The MD5 digests of the three parts in hexadecimal, joined by "#": the end of a conversation's
    // change stamp. read() digests them for every conversation its hints name, once (an unchanged
    // rescan of thousands of conversations looks them up); other hints, and copies (which may be
    // changed), are digested at each call until stampParts() is called on them.
    std::string partStamps(const std::string& id) const;
    void stampParts();

    // What stampParts() made. A copy starts without it.
    struct Digests {
        std::unordered_map<std::string, std::string> byID;
        std::string unknown;  // of a conversation the hints do not name
        bool made = false;
        Digests() = default;
        Digests(const Digests&) {}
        Digests& operator=(const Digests&) {
            byID.clear();
            unknown.clear();
            made = false;
            return *this;
        }
        Digests(Digests&&) = default;
        Digests& operator=(Digests&&) = default;
    } digests;
};

// The hints of all roots, in the order given. Kept between calls while the three files of every
// root keep their size, modification time and inode, so a scan with nothing changed reads none.
std::shared_ptr<const Hints> read(const std::vector<Root>& roots);

struct BrainDoc {
    std::string path;
    std::string name;  // the file name, ".md" included
    std::optional<std::string> type;     // the companion's "artifactType", as stored
    std::optional<std::string> summary;  // the companion's "summary", trimmed
    std::optional<double> updatedAt;     // the companion's "updatedAt", else the document's mtime
};

// The ".md" entries of a brain folder sorted by name (code-point order), with their companions;
// empty for a missing folder.
std::vector<BrainDoc> brainDocs(const std::string& folder);

// The most of a document a transcript or the files view reads (2 MiB); a longer one is cut there,
// with a line saying so.
inline constexpr int64_t documentCap = int64_t{2} << 20;
// The document's text, cut at documentCap; none when it cannot be read or is not UTF-8.
std::optional<std::string> documentText(const std::string& path);

// The readable documents of a brain folder as assistant messages ("**<name>**", with " — <summary>"
// when asked, then the text), at their update times.
std::vector<TesselEvent> documentMessages(const std::string& folder, bool withSummary);
// The same as whole-file writes, for the files view.
std::vector<TesselEvent> documentWrites(const std::string& folder);

// The double-quoted value after the first "title:" of an annotation file (escapes \" \\ \n),
// trimmed; none when missing, unquoted or empty.
std::optional<std::string> annotationTitle(const std::string& path);
// The same over the file's text.
std::optional<std::string> annotationTitleIn(std::string_view text);

}  // namespace ludrel::AntigravityHints

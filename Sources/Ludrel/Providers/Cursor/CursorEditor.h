#pragma once
// The Cursor editor's composers (its agent chats), kept in the global "state.vscdb" of the editor's
// user folder, table cursorDiskKV (key → JSON as TEXT or BLOB):
//   "composerData:<composer>"            the composer document (`Doc`)
//   "bubbleId:<composer>:<bubble>"       one message (`Bubble`)
//   "composer.content.<id>"              a file text a tool result refers to
// and, in newer databases, a table composerHeaders (composerId, lastUpdatedAt, workspaceId, value).
//
// A family of keys is always selected as a key range (key >= 'P:' AND key < 'P;'), never by LIKE.
// Two levels of detail: light (for summaries: no assistant or reasoning text, no raw arguments, no
// results, user text cut to 3000 characters) and full (for transcripts and written files). The full
// statements extract single fields inside SQLite. The light read, which a first scan makes of every
// bubble, parses each value once in C++ (CursorLightBubble.cpp) and leaves to SQLite's statement
// only the values whose reading there it does not repeat exactly; both give the same bubbles.
//
// Nothing here opens or closes a database: the caller passes an open read-only connection and keeps
// it. Nothing is written. No operation throws except `listing`, and every record builder accepts any
// JSON (a value of the wrong kind counts as absent). Thread-safe as far as the connection is.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/SQLite.h"

namespace ludrel::CursorEditor {

// One message of a composer.
struct Bubble {
    // The tool event prepared by the incremental full read, so a transcript reread does not parse
    // the call's JSON again.
    std::optional<TesselEvent> renderedTool;
    int type = 0;  // 1 user, 2 assistant, 0 not stored
    std::optional<double> createdAt;
    std::string text;
    int64_t textLength = 0;  // UTF-8 bytes (characters in the light read, which drops the text)
    std::optional<std::string> toolName;
    std::optional<std::string> toolStatus;
    std::optional<std::string> toolParams;
    std::optional<std::string> toolRawArgs;
    std::optional<std::string> toolResult;
    std::optional<std::string> toolCallID;
    std::optional<std::string> model;
    int64_t inputTokens = 0;
    int64_t outputTokens = 0;
    std::optional<std::string> thinking;
    std::optional<double> thinkingMs;
    bool hasThinking = false;
    int64_t images = 0;
    std::vector<std::string> imagePaths;
    int64_t bytes = 0;  // size of the stored value, set by the database reads
};

// A composer document.
struct Doc {
    struct Header {
        std::string id;
        int type = 0;
        bool operator==(const Header&) const = default;
    };
    std::vector<Header> headers;  // the conversation's bubbles in order
    std::optional<std::string> name;
    std::optional<double> createdAt;
    std::optional<double> lastUpdatedAt;
    std::optional<std::string> mode;
    std::optional<std::string> status;
    std::optional<std::string> model;
    std::optional<std::string> cwd;
    std::optional<std::string> repoPath;
    std::optional<std::string> branch;
    std::optional<std::string> parentID;
    std::optional<std::string> subagentType;
    std::optional<double> contextPercent;
    std::optional<int64_t> contextLimit;
    std::optional<int64_t> linesAdded;
    std::optional<int64_t> linesRemoved;
    std::optional<int64_t> filesChanged;
    std::optional<std::string> subtitle;
    bool isArchived = false;
    bool generating = false;
    // Bubbles an older composer keeps inside its document ("conversation"), by id.
    std::map<std::string, Bubble> inline_;
};

// What changes when a composer changes, read without parsing any value. Bubble rows are counted
// per composer (`bubbleCount`), only for composers whose document changed: the editor rewrites a
// composer's document (its list of bubbles) with every bubble it adds.
struct Listing {
    std::map<std::string, int64_t> docSizes;     // composer → bytes of its document
    std::map<std::string, int64_t> headerTimes;   // composer → composerHeaders.lastUpdatedAt (0 for NULL)
};

// The last full read of a composer's bubbles, kept in its transcript cursor.
struct BubbleCache {
    std::map<std::string, Bubble> bubbles;
    std::map<std::string, int64_t> sizes;  // every bubble key found, with its stored size
};

using Bubbles = std::map<std::string, Bubble>;

// ---- records ----

// The document of a composer; none when missing, empty, not JSON or not an object.
std::optional<Doc> loadDoc(SQLiteDB& db, const std::string& composerID);
Doc doc(const JSONObject& object);
Bubble bubble(const JSONObject& object);
// Sizes of the documents and header times. Throws SQLiteError when the documents cannot be listed;
// a broken composerHeaders only leaves header times out.
Listing listing(SQLiteDB& db);
// The number of a composer's bubble rows, counted over its key range in the key index (no value
// is read). Throws SQLiteError.
int64_t bubbleCount(SQLiteDB& db, const std::string& composerID);
// Total bytes of a composer's bubble values; 0 on any failure.
int64_t bubbleBytes(SQLiteDB& db, const std::string& composerID);
// A stored file text by content id (with or without its "composer.content." prefix).
std::optional<std::string> content(SQLiteDB& db, const std::optional<std::string>& contentID);
// A text as itself; any other value (but null) as indented JSON.
std::optional<std::string> stringOrJSON(const JSONValue* value);
// The head of the full bubble statement (up to "FROM cursorDiskKV"); the bubble id is the key past
// its first `prefixLength` characters.
std::string bubbleSQL(size_t prefixLength);

// ---- bubble reads (none throws; rows whose value is not JSON are skipped) ----

// The light read: each value parsed in C++ (lightBubble), those it leaves read by the statement.
Bubbles lightBubbles(SQLiteDB& db, const std::string& composerID);
// The light read with every field extracted inside SQLite: the general path, for the rows named in
// `onlyKeys` (whole keys) or, without them, for the composer's whole key range.
Bubbles lightBubblesInSQL(SQLiteDB& db, const std::string& composerID, const std::vector<std::string>* onlyKeys = nullptr);
// One stored value as lightBubbles' statement reads it (`bytes` left 0), or none when only SQLite's
// own reading gives the right bubble: a text the fast parser refuses (not JSON, not UTF-8, a number
// beyond 64 bits, a lone surrogate), a key of the record spelt with an escape, or a field of a kind
// the statement converts (a number written as text, a fraction, a boolean, an object for a text).
std::optional<Bubble> lightBubble(std::string_view value);
// Whether two reads of a bubble agree in every field but the prepared tool event.
bool sameFields(const Bubble& a, const Bubble& b);
Bubbles fullBubbles(SQLiteDB& db, const std::string& composerID);
// The full read against the last one: only bubbles whose stored size changed, new ones and the
// `recent` ones are read again (each by its key), unless more than half changed, when all are. The
// bubbles read get their tool event prepared.
std::pair<Bubbles, BubbleCache> fullBubbles(SQLiteDB& db, const std::string& composerID, const std::set<std::string>& recent,
                                            const std::optional<BubbleCache>& reusing, const std::optional<std::string>& cwd);

// ---- events ----

const std::unordered_set<std::string>& readTools();
const std::unordered_set<std::string>& editTools();

// The composer's events in conversation order. Light events carry "(reply)" for an assistant text
// and an empty thinking event for tokens of a bubble without text or tool. With `db`, full edit
// events take the stored before and after texts of their results.
std::vector<TesselEvent> events(const Doc& doc, const Bubbles& bubbles, const std::optional<std::string>& cwd, bool full,
                                SQLiteDB* db);
TesselEvent toolEvent(const Bubble& bubble, const std::optional<std::string>& cwd, bool full, SQLiteDB* db);
std::optional<TesselFileOp> fileOp(const std::string& name, const JSONObject& params, const JSONObject& rawArgs,
                                   const std::optional<std::string>& rawArgsText, const JSONObject* result,
                                   const std::optional<std::string>& cwd, bool full, SQLiteDB* db);
// The result text shown for a call; `result` is a parsed value or a text.
std::optional<std::string> renderResult(const JSONValue* result, const std::optional<std::string>& status);

// ---- summary ----

struct WorkspaceIndex;

// The composer's session; none when it lists no bubbles or they give no prompt, reply or tool call.
std::optional<SessionSummary> summary(const std::string& dbPath, const std::string& composerID, const Doc& doc,
                                      const Bubbles& bubbles, int64_t docBytes, const WorkspaceIndex& index);

}  // namespace ludrel::CursorEditor

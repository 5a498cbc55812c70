#pragma once
// The read side of Zed's agent threads database ("threads.db"): one row per thread in the table
// "threads", the thread itself one document in the column "data", JSON or compressed with zstd
// ("data_type" says which). This lists every thread with a cheap change stamp, loads the rows of
// changed threads, decodes a row's document (decompressing it, with the output capped), turns a
// document into TesselEvents and a row into a SessionSummary.
//
// The optional columns ("parent_id", "folder_paths", "folder_paths_order", "created_at") are looked
// up before they are named, so older databases read alike. Everything is stateless; operations
// that read use the connection they are given (load opens its own) and throw the SQLiteError of
// the statement, returning nothing of a partial read.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/SQLite.h"

namespace ludrel::ZedThreads {

// A decompressed document larger than this is not read.
inline constexpr int64_t decompressCap = 64LL * 1024 * 1024;

// One loaded row.
struct Row {
    std::string id;
    std::string summary;  // the title; empty when NULL
    std::optional<double> updated;
    std::optional<double> created;
    std::string dataType;  // lower-cased; empty when NULL
    // The document's bytes (decompressed for a "zstd" row); absent when NULL or when a compressed
    // document could not be decompressed.
    std::optional<std::string> data;
    // The stored blob's byte count.
    int64_t storedBytes = 0;
    // Why a compressed document could not be read ("the data is corrupt", ...); absent otherwise.
    std::optional<std::string> unreadable;
    std::optional<std::string> parentID;  // trimmed; absent when blank
    std::vector<std::string> folders;     // in the order "folder_paths_order" gives

    bool compressed() const { return dataType == "zstd"; }
};

// A decoded thread.
struct Thread {
    std::vector<TesselEvent> events;
    TokenUsage tokens;  // the thread's cumulative use
    std::optional<std::string> model;
    std::optional<std::string> provider;
    int64_t compactions = 0;
};

// Every thread's id and change stamp: updated_at, data_type, the data's length and a hash of title,
// parent and folders with their order. A database without the table lists nothing.
std::vector<SQLiteSessionScan::Listed> list(SQLiteDB& db);
// The rows of these ids, in chunks of 400 ids a query; ids no longer there give no row. A compressed
// document that would grow past `cap` bytes is not read.
std::vector<Row> loadRows(SQLiteDB& db, const std::vector<std::string>& ids, bool withData = true,
                          int64_t cap = decompressCap);
// The summaries of the listed threads by id; a thread that gives none has no entry.
std::map<std::string, SessionSummary> build(SQLiteDB& db, const std::string& dbPath,
                                            const std::vector<SQLiteSessionScan::Listed>& listed,
                                            int64_t cap = decompressCap);
// One thread's row and, when its document decodes, the thread. Throws the open's SQLiteError, and
// ProviderError::notFound ("This Zed thread is no longer in threads.db.") when the row is gone.
std::pair<Row, std::optional<Thread>> load(const std::string& dbPath, const std::string& id);

// None for a thread that says nothing (no prompt, reply or tool call) and has no title; a titled
// thread whose document cannot be read gets what its row says, with a "Content" extra saying why.
std::optional<SessionSummary> summary(const Row& row, const std::string& dbPath);
// The row's document when it is a JSON object.
std::optional<JSONObject> decode(const Row& row);
// The folder text's lines, sorted by the comma-separated order when it has one integer per line.
std::vector<std::string> folders(const std::optional<std::string>& paths, const std::optional<std::string>& order);

// The thread of a document. `created` is given to the first user event. With TesselDetail::summary
// tool inputs and results are left out.
Thread thread(const JSONObject& document, const std::vector<std::string>& folders, std::optional<double> created,
              TesselDetail detail = TesselDetail::full);
// The text of a content value: a string, or the texts of an array's (or an object's one) elements
// that are strings, {"Text": string} or {"Text": {"text": string}}, joined by line feeds.
std::string text(const JSONValue* value);
// A tool's path made absolute: "~" against the home folder; a relative path under the parent of
// the thread's folder named by its first component, else under the first folder.
std::string resolve(std::string_view path, const std::vector<std::string>& folders);
// The file operation of a tool call, by the tool's name.
std::optional<TesselFileOp> fileOp(std::string_view tool, const JSONObject& input,
                                   const std::vector<std::string>& folders);
// The text of a tool result: its "output" text, its "content", else the output as JSON.
std::string resultText(const JSONObject& result);

}  // namespace ludrel::ZedThreads

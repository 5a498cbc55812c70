#pragma once
// The read side of Warp's database "warp.sqlite": the conversations of Warp's agent, the queries
// (one user turn each) and the terminal blocks the agent ran, read into plain records, and what the
// scan and the transcript make of them. Warp keeps no replies and no per-query usage: a
// conversation's token total, cost and credits are figures of the whole conversation.
//
// Warp's schema differs between versions: the optional columns of "ai_queries" and "blocks" are
// probed before they are named. Everything is stateless; operations use the connection they are
// given and throw the SQLiteError of a statement, returning nothing partial.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/SQLite.h"

namespace ludrel::WarpStore {

// One query row.
struct Exchange {
    std::string id;
    std::optional<double> at;
    std::optional<std::string> query;  // the prompt
    std::optional<std::string> model;  // by modelName
    std::optional<std::string> cwd;
    std::string status;  // "Completed", "Failed", ...; empty when NULL
};

// One terminal block the agent ran.
struct Command {
    std::optional<double> at;
    std::optional<double> end;
    std::string command;                // plain text
    std::optional<std::string> output;  // plain text, at most 8000 characters; absent when not read
    std::optional<int64_t> exitCode;
    std::optional<std::string> cwd;
};

// Where a conversation's terminal blocks were at its last build, kept as the conversation's resume
// state. No table is indexed by conversation, and finding a conversation's blocks means reading every
// block's metadata as JSON; with these a rebuild reads the remembered blocks (fresh, by rowid) and
// the blocks added since. Only sound where rowids are never reused: "blocks" is AUTOINCREMENT in
// Warp's schema, and without its sequence the blocks are found by a whole pass as before.
struct BlockRows {
    int64_t sequence = -1;        // the blocks table's AUTOINCREMENT sequence before they were read; -1: none
    std::vector<int64_t> rowids;  // the conversation's blocks then, ascending
    void fields(Archive& ar) {
        ar("sequence", sequence);
        ar("rowids", rowids);
    }
    bool operator==(const BlockRows&) const = default;
};

// A conversation's queries as the list step's pass over "ai_queries" saw them: what its stamp is
// made of, and where they lie.
struct QueryTally {
    int64_t count = 0, completed = 0;
    // The latest "start_ts" as SQLite orders values: by storage class (0 none, 1 number, 2 text,
    // 3 blob), then by number or by bytes; kept as SQLite prints it.
    int latestClass = 0;
    double latestNumber = 0;
    std::string latest;
    // Spans of rowids (first, last), ascending, that hold no other conversation's query: a
    // conversation taken up again later has a span for each stretch of its queries.
    std::vector<std::pair<int64_t, int64_t>> runs;
};
// By conversation id.
using QueryRows = std::unordered_map<std::string, QueryTally>;

// One stretch of a conversation's queries that no other conversation's interrupts, tallied.
struct Stretch {
    std::string id;
    QueryTally tally;  // its one run
};
// The tally of the queries through one connection for the length of one read: an aggregate SQL
// function of the reader's own, registered as it is made and taken off the connection as it goes,
// which only a statement of the reader's may call, never the store's schema. SQLite feeds it the
// rows in the statement's own loop, where handing each row out cost a step and a call per column.
class StretchTally {
public:
    explicit StretchTally(SQLiteDB& db);  // throws SQLiteError
    ~StretchTally();
    StretchTally(const StretchTally&) = delete;
    StretchTally& operator=(const StretchTally&) = delete;

    // The queries meeting `condition` (an SQL condition on "rowid", its values in `params`) as
    // stretches in rowid order, cut before each of the ascending rowids `starts` into one part for
    // each (the first part also holding the rows before the first start); one part without starts.
    std::vector<std::vector<Stretch>> read(const std::string& condition, const SQLiteDB::Params& params,
                                           const std::vector<int64_t>& starts = {});

    struct Reading;

private:
    SQLiteDB& db_;
    std::unique_ptr<Reading> reading_;
};
// Parts of stretches, in rowid order, tallied by conversation: what one pass over them all gives,
// a stretch cut where a part ends joined again.
QueryRows tallied(const std::vector<const std::vector<Stretch>*>& parts);
// Adds to `tally` the tally of a stretch that lies after its own; `follows` when no other
// conversation's query lies between them, so that its run extends the last one.
void addLater(QueryTally& tally, const QueryTally& after, bool follows);

// One row of "agent_conversations" as the list step reads it.
struct ConversationRow {
    std::string id, modified;
    int64_t bytes = 0;
};
// The conversations meeting `condition` (on "rowid", its values in `params`) in rowid order, cut as
// StretchTally cuts the queries.
std::vector<std::vector<ConversationRow>> conversationRows(SQLiteDB& db, const std::string& condition, const SQLiteDB::Params& params,
                                                           const std::vector<int64_t>& starts = {});

class ListLeaves;

// One conversation.
struct Loaded {
    std::string id;
    std::optional<JSONObject> data;  // "conversation_data" when it is a JSON object
    std::optional<double> lastModified;
    int64_t bytes = 0;
    std::vector<Exchange> exchanges;  // by start time
    std::vector<Command> commands;    // by start time
    BlockRows blockRows;              // the blocks read, for the next build
};

// The usage figures of a conversation's JSON.
struct Usage {
    int64_t tokens = 0;
    std::optional<double> cost;  // dollars
    std::optional<double> credits;
    std::optional<std::string> model;  // the one that used the most tokens
    std::map<std::string, int64_t> toolCounts;
    // The token usage entries skipped because none of their counts is a count.
    int64_t uncounted = 0;
};

inline constexpr size_t outputCap = 8000;

// Every conversation with its change stamp: the row's change time and size, and the count, latest
// start and completed count of its queries ("-" when it has none). With `rows`, also where each
// conversation's queries are, so that a build right after reads them by rowid. With `kept`, the
// rows of the tables' leaves that are unchanged since the last listing of this store are taken from
// it, and it keeps this listing's (ListLeaves); the stamps are the same. Where it could, `rows` is
// left empty and the tallies are kept->queries().
std::vector<SQLiteSessionScan::Listed> list(SQLiteDB& db, QueryRows* rows = nullptr, ListLeaves* kept = nullptr);

// What a load may take from earlier reads instead of passing over whole tables.
struct Known {
    const QueryRows* queries = nullptr;                   // absent: found by conversation id
    const std::map<std::string, BlockRows>* blocks = nullptr;  // used only when it holds every id
    // Whether many conversations' queries, and blocks that must be found by a whole pass, may be read
    // in spans of rowids on connections side by side (the same records as through one connection).
    bool sideBySide = true;
};
// The conversations of these ids, in chunks as large as SQLite allows; command output only when asked
// for. What `known` names is read again by rowid, so changed rows read as they are now; the result is
// the same as without it, as long as blocks keep the conversation they were written for.
std::map<std::string, Loaded> load(SQLiteDB& db, const std::vector<std::string>& ids, bool withOutput,
                                   const Known& known = {});
// Summaries of the listed conversations, with each one's block rows as its resume state; `previous`
// holds the sources of the last scan by conversation id (see SQLiteSessionScan::BuildStep). With
// `uncounted`, it is set to the usage entries of those conversations that held no count.
std::map<std::string, SQLiteSessionScan::Built> build(SQLiteDB& db, const std::string& dbPath, const std::string& source,
                                                      const std::vector<SQLiteSessionScan::Listed>& listed,
                                                      const SQLiteSessionScan::Cache& previous = {},
                                                      const QueryRows* queries = nullptr, int64_t* uncounted = nullptr);

// The first non-blank "Query" text of a query's JSON input.
std::optional<std::string> queryText(const std::optional<std::string>& input);
// A status stored as a JSON string read as that string; anything else as stored.
std::string status(const std::optional<std::string>& stored);
// A block's bytes as text: invalid UTF-8 replaced, terminal escape sequences removed, trimmed;
// absent when nothing is left.
std::optional<std::string> plain(std::optional<std::string_view> bytes);
// Trimmed, cut before " (", lower-cased, spaces as "-": "Claude 3.7 Sonnet (thinking)" is
// "claude-3.7-sonnet". Absent when nothing is left.
std::optional<std::string> modelName(std::optional<std::string_view> value);

Usage usage(const std::optional<JSONObject>& data);
// Absent for a conversation without queries.
std::optional<SessionSummary> summary(const Loaded& conversation, const std::string& dbPath, const std::string& source);
// Prompts, failure notes and commands in time order (untimed ones first).
std::vector<TesselEvent> events(const Loaded& conversation);

}  // namespace ludrel::WarpStore

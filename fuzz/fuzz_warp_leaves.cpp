// Holds the Warp listing that takes unchanged leaves from the last one (WarpStore::ListLeaves) to
// the listing that reads both tables whole, over a store the input writes and changes: each two
// bytes an operation and its argument, among them queries added with long inputs and starts and
// statuses of every storage class, queries edited in place and deleted, conversations added, edited
// and removed, the store vacuumed, put in write-ahead-log mode and checkpointed. After each, the two
// listings' stamps and tallies must be the same; traps when they are not.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "Ludrel/Providers/Warp/WarpListLeaves.h"
#include "Ludrel/Providers/Warp/WarpStore.h"
#include "Support/WarpListingText.h"

using namespace ludrel;
using ludrel::testing::warpListingText;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE agent_conversations (id INTEGER PRIMARY KEY AUTOINCREMENT, conversation_id TEXT NOT NULL, conversation_data TEXT NOT NULL,"
    " last_modified_at TIMESTAMP NOT NULL);"
    "CREATE TABLE ai_queries (id INTEGER PRIMARY KEY AUTOINCREMENT, exchange_id TEXT NOT NULL, conversation_id TEXT NOT NULL,"
    " start_ts DATETIME, input TEXT NOT NULL, working_directory TEXT, output_status TEXT);";

const char* const kStatuses[] = {"'\"Completed\"'", "'\"Cancelled\"'", "'completed'", "NULL", "X'436f6d706c65746564'", "'InProgress'", "7", "''"};
const char* const kStarts[] = {"'2025-06-01 10:00:00'", "'2025-06-01 10:00:01'", "12", "12.0", "-3.5", "NULL", "X'6869'", "'z'"};

std::string conversation(uint8_t n) { return "'c" + std::to_string(n % 8) + "'"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = fuzzing::scratch("warp-leaves");
    const std::string path = dir + "/warp.sqlite";
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-journal");
    ludrel::testing::SQLiteWriter w(path, true);
    w.exec(kSchema);
    WarpStore::ListLeaves kept;
    int queries = 0;
    for (size_t at = 0; at + 1 < size && at < 128; at += 2) {
        const uint8_t op = data[at], arg = data[at + 1];
        try {
            switch (op % 10) {
            case 0:
            case 1:
            case 2: {
                // Long inputs put the status on an overflow page.
                const std::string input = "'" + std::string(arg & 0x80 ? 4500 + (arg & 0x3f) * 40 : 60 + arg, 'q') + "'";
                const int copies = op % 10 == 2 ? 40 : 1;
                for (int k = 0; k < copies; ++k)
                    w.exec("INSERT INTO ai_queries (exchange_id, conversation_id, start_ts, input, output_status) VALUES ('x" +
                           std::to_string(++queries) + "', " + conversation(arg + k) + ", " + kStarts[(arg + k) % 8] + ", " + input + ", " +
                           kStatuses[(arg >> 3) % 8] + ")");
                break;
            }
            case 3:
                w.exec(std::string("UPDATE ai_queries SET output_status = ") + kStatuses[arg % 8] + " WHERE rowid = " + std::to_string(arg / 8 + 1));
                break;
            case 4:
                w.exec(std::string("UPDATE ai_queries SET start_ts = ") + kStarts[arg % 8] + " WHERE rowid = " + std::to_string(arg / 8 + 1));
                break;
            case 5:
                w.exec(arg & 1 ? "DELETE FROM ai_queries WHERE rowid % " + std::to_string(arg % 5 + 2) + " = 0"
                               : "DELETE FROM ai_queries WHERE rowid = " + std::to_string(arg / 2));
                break;
            case 6:
                w.exec("INSERT INTO agent_conversations (conversation_id, conversation_data, last_modified_at) VALUES (" + conversation(arg) +
                       ", '" + std::string(arg % 3 ? 20 : 5000, 'd') + "', '2025-06-0" + std::to_string(arg % 9 + 1) + "')");
                break;
            case 7:
                w.exec(arg & 1 ? "DELETE FROM agent_conversations WHERE conversation_id = " + conversation(arg)
                               : "UPDATE agent_conversations SET last_modified_at = 'm" + std::to_string(arg) + "' WHERE rowid = " +
                                     std::to_string(arg % 8 + 1));
                break;
            case 8:
                w.exec("VACUUM");
                break;
            default:
                w.exec(arg % 3 == 0 ? "PRAGMA journal_mode = WAL" : arg % 3 == 1 ? "PRAGMA wal_checkpoint(TRUNCATE)" : "PRAGMA journal_mode = DELETE");
                break;
            }
        } catch (const std::exception&) {
            continue;  // a statement SQLite refuses changes nothing
        }
        std::string whole, leaves;
        {
            SQLiteDB h = SQLiteDB::openForReading(path);
            WarpStore::QueryRows rows;
            const auto listed = WarpStore::list(h, &rows);
            whole = warpListingText(listed, rows);
        }
        {
            SQLiteDB h = SQLiteDB::openForReading(path);
            WarpStore::QueryRows rows;
            const auto listed = WarpStore::list(h, &rows, &kept);
            leaves = warpListingText(listed, kept.current() ? kept.queries() : rows);
        }
        if (whole != leaves) __builtin_trap();
    }
    return 0;
}

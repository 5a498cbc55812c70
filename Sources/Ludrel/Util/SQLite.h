#pragma once
// Read-only access to other programs' SQLite databases.
//
// `SQLiteDB::openForReading` is the one way in. It refuses anything but a regular file (a FIFO
// would block SQLite's open) and never creates, changes or removes a file in the other program's
// folder: its connections go through SQLiteReadOnlyVFS, which reads the write-ahead log whole at
// the open and keeps the shared-memory index private, so a "-shm" is neither made nor written and a
// "-wal" beside an empty store is left alone. A read-only, query-only connection waits up to
// 1500 ms for another process's lock on a store in rollback-journal mode (150 ms when the store's
// lock outlasted the wait at its last open in this process too: an agent that holds its store for
// minutes would otherwise cost every scan the full wait), and only when that connection cannot even
// read the schema, an immutable open reads the file without locking (`lockedOut()` says when the
// lock was the reason). What
// an immutable connection reads may miss recent commits (it ignores the write-ahead log) or catch a
// checkpoint half-way, so such a connection says so through `openedImmutable()` and callers treat
// its rows as provisional. A connection that did not see its store's writer may also have read
// across a checkpoint: `changedSinceOpen()` tells a caller that what it read may be mixed.
//
// Statements take positional parameters only; no text read from another program is ever pasted into
// SQL. Every connection also knows `octet_length(x)` (the byte length of a text or blob, NULL for
// NULL), which the SQLite of Debian 12 lacks.
//
// A connection is used by one thread at a time (SQLite's multi-thread mode); each open makes a new one.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Ludrel/Util/JSON.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;
struct stat;

namespace ludrel {

class SQLiteError : public std::runtime_error {
public:
    SQLiteError(int code, std::string message);
    // SQLite's result code, or 14 (cannot open) for a file the process may not read.
    int code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    int code_;
    std::string message_;
};

class SQLiteDB {
public:
    using Bytes = std::vector<uint8_t>;

    enum class Mode { readOnly, readWrite };

    // One positional parameter of a statement.
    class Param {
    public:
        enum class Kind { text, int_, double_, blob, null };

        Param(std::string_view text) : kind_(Kind::text), text_(text) {}
        Param(const char* text) : kind_(Kind::text), text_(text ? text : "") {}
        Param(const std::string& text) : kind_(Kind::text), text_(text) {}
        Param(int64_t v) : kind_(Kind::int_), int_(v) {}
        Param(int v) : kind_(Kind::int_), int_(v) {}
        Param(long long v) : kind_(Kind::int_), int_(static_cast<int64_t>(v)) {}
        Param(double v) : kind_(Kind::double_), double_(v) {}
        Param(std::nullptr_t) : kind_(Kind::null) {}
        static Param blob(Bytes bytes) {
            Param p(nullptr);
            p.kind_ = Kind::blob;
            p.blob_ = std::move(bytes);
            return p;
        }
        static Param blob(std::string_view bytes) { return blob(Bytes(bytes.begin(), bytes.end())); }
        static Param null() { return Param(nullptr); }

        Kind kind() const { return kind_; }
        const std::string& text() const { return text_; }
        int64_t intValue() const { return int_; }
        double doubleValue() const { return double_; }
        const Bytes& blobValue() const { return blob_; }

    private:
        Kind kind_;
        std::string text_;
        int64_t int_ = 0;
        double double_ = 0;
        Bytes blob_;
    };
    using Params = std::vector<Param>;

    // The current row of a statement being stepped; valid only during the row handler's call.
    // Columns are 0-based.
    class Row {
    public:
        using Value = std::variant<int64_t, double, std::string, Bytes>;

        explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

        // SQLite's integer value of the column; absent for NULL.
        std::optional<int64_t> int_(int col) const;
        // SQLite's floating-point value of the column; absent for NULL.
        std::optional<double> double_(int col) const;
        // The column's text (numbers as SQLite renders them); absent for NULL or when SQLite yields no text.
        std::optional<std::string> string(int col) const;
        // The column's blob bytes; empty (not absent) for a zero-length value; absent for NULL.
        std::optional<Bytes> data(int col) const;
        // A blob as by data(); an integer, float or text as the bytes of its text; absent for NULL.
        std::optional<Bytes> bytes(int col) const;
        // By the column's storage class; absent for NULL.
        std::optional<Value> value(int col) const;
        // bytes() parsed as JSON, top-level scalars allowed; absent for NULL, empty bytes or invalid JSON.
        std::optional<JSONValue> json(int col) const;
        // json() when it is an object.
        std::optional<JSONObject> jsonObject(int col) const;
        bool isNull(int col) const;
        std::string name(int col) const;
        int columnCount() const;

        // The column's bytes without copying, as by bytes(); valid until the next access of this
        // column or the next step. Absent for NULL.
        std::optional<std::string_view> bytesView(int col) const;
        // The column as data() gives it, without copying; valid as bytesView() is.
        std::optional<std::string_view> dataView(int col) const;
        // The column as string() gives it, without copying; valid as bytesView() is.
        std::optional<std::string_view> textView(int col) const;

        sqlite3_stmt* stmt() const { return stmt_; }

    private:
        sqlite3_stmt* stmt_;
    };

    using RowHandler = std::function<bool(const Row&)>;  // true: continue
    using EachHandler = std::function<void(const Row&)>;

    // A statement parsed once and run again with other parameters, for a lookup made many times
    // over: SQLite's parse and plan are paid once. Used on its connection's thread while that
    // connection is open (the connection may move meanwhile); one run at a time.
    class Statement {
    public:
        ~Statement();
        Statement(Statement&& other) noexcept;
        Statement& operator=(Statement&&) = delete;
        Statement(const Statement&) = delete;
        // Binds the parameters and hands each row to the handler until it returns false, as
        // SQLiteDB::query does; the statement is ready for the next run afterwards, also after a
        // throw. A run started from inside a run of the same statement throws SQLiteError.
        void query(const Params& params, const RowHandler& handler);

    private:
        friend class SQLiteDB;
        explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
        sqlite3_stmt* stmt_;
        bool running_ = false;
    };

    // The reads made while one lives share one read transaction: one lock of the store and one
    // look for another program's journal in place of one of each per statement, and every read sees
    // the same state of the store. A failure to begin (a store that is gone) leaves the reads to
    // their own transactions. Ends before its connection closes.
    class ReadTransaction {
    public:
        explicit ReadTransaction(SQLiteDB& db);
        ~ReadTransaction();
        ReadTransaction(const ReadTransaction&) = delete;
        ReadTransaction& operator=(const ReadTransaction&) = delete;

    private:
        SQLiteDB& db_;
        bool open_ = false;
    };

    // A value handed to an SQL function of the caller's as Row::bytesView gives a column: a blob's
    // bytes, anything else as text (a number as SQLite prints it), valid as long as the value; absent
    // for NULL.
    static std::optional<std::string_view> valueBytes(sqlite3_value* value);

    // Opens the database by URI in the given mode; never creates the file. Throws SQLiteError.
    SQLiteDB(const std::string& path, Mode mode, int32_t busyTimeoutMs);
    ~SQLiteDB();
    SQLiteDB(SQLiteDB&& other) noexcept;
    SQLiteDB& operator=(SQLiteDB&& other) noexcept;
    SQLiteDB(const SQLiteDB&) = delete;
    SQLiteDB& operator=(const SQLiteDB&) = delete;

    // The read-only open every caller uses, with its fall-back to the immutable open. Throws SQLiteError
    // (code 14 and "not readable: <path>" when the process may not read the file, "not a regular
    // file: <path>" for a FIFO, socket, device or folder).
    static SQLiteDB openForReading(const std::string& path);

    // The change key of a database and its write-ahead log: "<size>@<mtimeMs>|<size>@<mtimeMs>", a part
    // being "-" for a file that is not there. Opens nothing. A database changed in place keeps its size,
    // and one written twice within a tick of the clock its time: while either file was written within
    // RecentWrites' window, the key is followed by "~" and a mark of this call alone, so that it equals
    // no key another call gives and what was read under it is read again at the next scan.
    static std::string fingerprint(const std::string& path);
    // The same from the statuses of the store and its log, already taken (null for one that is not there).
    static std::string fingerprint(const struct ::stat* store, const struct ::stat* log);
    // The same text written into `buffer`, for a key compared without a string of its own.
    using FingerprintBuffer = std::array<char, 2 * (20 + 1 + 20) + 1>;
    static std::string_view fingerprint(const struct ::stat* store, const struct ::stat* log, FingerprintBuffer& buffer);

    // Runs a statement and hands each row to the handler until it returns false. A handler's exception
    // ends the statement and passes on.
    void query(const std::string& sql, const Params& params, const RowHandler& handler);
    void each(const std::string& sql, const Params& params, const EachHandler& handler);
    // The statement parsed for running many times. Throws SQLiteError as query does.
    Statement statement(const std::string& sql);
    // The statement of this text kept by the connection: parsed at its first use here and kept
    // until the connection closes (a few dozen texts at most; more start the keeping afresh). For
    // the statements a reader runs once for each of thousands of records through one connection.
    Statement& kept(const std::string& sql);
    std::optional<std::string> scalarString(const std::string& sql, const Params& params = {});
    std::optional<int64_t> scalarInt(const std::string& sql, const Params& params = {});
    // Steps a statement once; the connection's count of changed rows.
    int execute(const std::string& sql, const Params& params = {});

    // Whether a table or view of that name exists; false on any error.
    bool tableExists(const std::string& name);
    // The column names of a table (double quotes in the name are removed); empty or partial on errors.
    std::set<std::string> columns(const std::string& table);

    // The path as the caller gave it.
    const std::string& path() const { return path_; }
    // True when the connection fell back to reading the file as immutable past another process's lock
    // or journal: what it reads may be out of date, so it must not be taken as the database's current
    // state. A store opened immutable because nobody writes it answers false.
    bool openedImmutable() const { return immutable_; }
    // Whether the store file's size or modification time differ from when openForReading opened it
    // (a checkpoint wrote to it), or it is gone: rows read since may mix two states of the store.
    // A connection made otherwise answers true.
    bool changedSinceOpen() const;
    // True when the connection is an immutable one because another process held the store's lock
    // past the wait; callers say so in a sentence.
    bool lockedOut() const { return lockedOut_; }
    // How long openForReading waits for another process's lock on this store now.
    static int32_t busyTimeoutMs(const std::string& path);
    static constexpr int32_t kBusyTimeoutMs = 1500;
    static constexpr int32_t kLockedAgainTimeoutMs = 150;
    // Whether rows read through this connection may come from two states of the store: it is in
    // write-ahead-log mode and its file changed since openForReading opened it. The connection reads
    // the log as it was at its first read but the store's pages as they are now, so pages a
    // checkpoint wrote since are newer than the log says; a listing and the rows it stamps may then
    // disagree. (In rollback-journal mode every statement reads one whole state, the next one a
    // later one.) A connection made otherwise answers false.
    bool mixedStates() const;
    // Whether the store or its write-ahead log differs in size or modification time from when
    // openForReading opened it (a log that came or went counts): a connection opened since then
    // may have read a later state than this one. A connection made otherwise answers true.
    bool writtenSinceOpen() const;
    sqlite3* handle() const { return db_; }

private:
    struct ImmutableTag {};
    SQLiteDB(const std::string& path, ImmutableTag);

    sqlite3_stmt* prepare(const std::string& sql, const Params& params);
    static void bind(sqlite3_stmt* stmt, const Params& params);
    static void step(sqlite3_stmt* stmt, const RowHandler& handler);
    [[noreturn]] void fail(int code) const;

    sqlite3* db_ = nullptr;
    std::string path_;
    bool immutable_ = false;
    int64_t openedSize_ = -1;
    int64_t openedMtimeNs_ = -1;
    // A file's size and modification time; size -1 for a file that is not there.
    struct FileState {
        int64_t size = -1;
        int64_t mtimeNs = -1;
        bool operator==(const FileState&) const = default;
    };
    static FileState fileState(const std::string& path);
    std::optional<FileState> openedLog_;  // the log at openForReading; absent for other opens
    bool wal_ = false;                    // openForReading found the store in write-ahead-log mode
    bool lockedOut_ = false;
    std::unique_ptr<std::map<std::string, Statement, std::less<>>> kept_;  // finalized before the connection closes
    static void noteLocked(const std::string& path, bool locked);
};

namespace SQLiteSupport {
// "file:" URI of a path, every character outside RFC 3986's path set percent-encoded.
std::string fileURI(std::string_view path);
}  // namespace SQLiteSupport

}  // namespace ludrel

/*
 * Reads SQLite stores that other programs may have open, and runs statements on them with typed
 * access to the columns. A read goes through openForReading, which tries an ordinary read-only
 * connection and falls back to reading the file as it stands. The size and time it records
 * beforehand let changedSinceOpen, writtenSinceOpen and mixedStates tell later whether the store
 * moved on. Statements are prepared, bound and stepped through shared helpers, either once per
 * call or kept prepared on the connection, and failures in them surface as SQLiteError. Views
 * taken from a Row point into the statement's memory, so they must be copied before the next step.
 */
#include "Ludrel/Util/SQLite.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/SQLiteReadOnlyVFS.h"

namespace ludrel {

// The base text is built from a copy of the message before the message itself is moved into
// message_, since bases are initialised first. Code 14 with "open failed" reads "SQLite(14): open
// failed", while message_ keeps just the words.
SQLiteError::SQLiteError(int code, std::string message)
    : std::runtime_error("SQLite(" + std::to_string(code) + "): " + message), code_(code), message_(std::move(message)) {}

namespace SQLiteSupport {

// Percent-encodes a path so that SQLite's URI parser gives back the same bytes. A "?", "#" or "%"
// in a file name has to be escaped, or it would start the query, start a fragment or be read as an
// escape. The ImmutableTag constructor relies on this when it appends its own "?immutable=1".
std::string fileURI(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "file:";
    // An absolute path gets an empty authority, so that a path starting with "//" is not read as a host.
    if (!path.empty() && path.front() == '/') out += "//";
    out.reserve(out.size() + path.size());
    // Taken as unsigned, so that a byte of 0x80 or more gives an index from 0 to 15 into hex
    // rather than a negative one.
    for (unsigned char c : path) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!allowed) {
            switch (c) {
                case '-': case '.': case '_': case '~':                                   // unreserved
                case '!': case '$': case '&': case '\'': case '(': case ')': case '*':  // sub-delims
                case '+': case ',': case ';': case '=':
                case ':': case '@': case '/':
                    allowed = true;
                    break;
                default:
                    break;
            }
        }
        if (allowed) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

}  // namespace SQLiteSupport

namespace {

// SQLITE_OPEN_URI is needed for the names fileURI makes. NOMUTEX leaves the connection without a
// lock of its own, so one connection must not be used by two threads at once.
constexpr int kReadOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;   // 0x8041
constexpr int kReadWriteFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;  // 0x8042

// octet_length(x): the byte length of a text (UTF-8) or blob, of a number's text, NULL for NULL.
// Newer SQLite has it built in; readers' queries use it to size values without reading them.
void octetLength(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            sqlite3_result_null(ctx);
            return;
        case SQLITE_BLOB:
            sqlite3_result_int(ctx, sqlite3_value_bytes(v));
            return;
        // Numbers land here with texts: 12.5 is counted as its text "12.5" and gives 4, and "é"
        // gives 2.
        default:
            sqlite3_value_text(v);  // converts to UTF-8 first, so the count below is in UTF-8 bytes
            sqlite3_result_int(ctx, sqlite3_value_bytes(v));
            return;
    }
}

// Functions belong to a connection, so openHandle calls this for each one it opens.
// SQLITE_DETERMINISTIC lets SQLite reuse the result for equal arguments, and SQLITE_INNOCUOUS lets
// views and triggers of the schema use the function.
void registerFunctions(sqlite3* db) {
    sqlite3_create_function_v2(db, "octet_length", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                               nullptr, octetLength, nullptr, nullptr, nullptr);
}

// SQLite's count of the memory it holds takes one process-wide lock on every allocation it makes,
// so threads reading stores side by side wait on each other; nothing here reads that count. Set
// before SQLite starts, which the first open of the process does.
void startSQLite() {
    static std::once_flag once;
    // The order matters: sqlite3_config is refused once the library is initialised.
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}
// Also set as the program loads, before any thread or other code can start SQLite (a tool or test
// that writes a store first would otherwise start it with the count on).
[[maybe_unused]] const int memoryCountOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// Opens a connection and hands its ownership to the caller, or throws with nothing left open. The
// read-only flag alone picks the file layer; a null name means SQLite's default one.
sqlite3* openHandle(const std::string& uri, int flags) {
    startSQLite();
    sqlite3* db = nullptr;
    // Read-only connections go through the layer that creates, writes and removes nothing.
    const char* vfs = (flags & SQLITE_OPEN_READONLY) ? SQLiteReadOnlyVFS::name() : nullptr;
    int rc = sqlite3_open_v2(uri.c_str(), &db, flags, vfs);
    // A failed open usually still yields a handle, which carries the message and has to be closed.
    // The message is copied out first, because its memory belongs to the handle.
    if (rc != SQLITE_OK || !db) {
        std::string message = db ? sqlite3_errmsg(db) : "open failed";
        if (db) sqlite3_close_v2(db);
        throw SQLiteError(rc != SQLITE_OK ? rc : SQLITE_CANTOPEN, message);
    }
    registerFunctions(db);
    return db;
}

struct StmtCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

// Runs "SELECT count(*) FROM sqlite_master"; the step's result code (or the prepare's failure)
// and whether the row's first column is NULL.
struct ProbeResult {
    int prepareCode = SQLITE_OK;
    int stepCode = SQLITE_OK;
    // Starts true, so that a probe which never reached a row does not pass for one that read a
    // count.
    bool nullValue = true;
};
// Opening a connection reads nearly nothing; SQLite looks at the file at the first statement.
// Counting the schema's rows forces that read, so a lock, a damaged header or an unusable journal
// shows here, in either the prepare's code or the step's.
ProbeResult probe(sqlite3* db) {
    ProbeResult r;
    sqlite3_stmt* raw = nullptr;
    r.prepareCode = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &raw, nullptr);
    Stmt stmt(raw);
    if (r.prepareCode != SQLITE_OK || !raw) {
        if (r.prepareCode == SQLITE_OK) r.prepareCode = SQLITE_ERROR;
        return r;
    }
    r.stepCode = sqlite3_step(raw);
    if (r.stepCode == SQLITE_ROW) r.nullValue = sqlite3_column_type(raw, 0) == SQLITE_NULL;
    return r;
}

}  // namespace

// A file that cannot be examined gives the default state rather than an error, so openForReading
// can record an absent log and writtenSinceOpen can compare against it.
SQLiteDB::FileState SQLiteDB::fileState(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<int64_t>(st.st_size), FS::nanosOf(st.st_mtim)};
}

// ---- Row ----

std::optional<int64_t> SQLiteDB::Row::int_(int col) const {
    // Asked first because SQLite reads NULL as 0. Other types are converted: the text "12abc"
    // gives 12 and "abc" gives 0.
    if (isNull(col)) return std::nullopt;
    return sqlite3_column_int64(stmt_, col);
}

std::optional<double> SQLiteDB::Row::double_(int col) const {
    if (isNull(col)) return std::nullopt;
    return sqlite3_column_double(stmt_, col);
}

std::optional<std::string> SQLiteDB::Row::string(int col) const {
    const std::optional<std::string_view> text = textView(col);
    if (!text) return std::nullopt;
    return std::string(*text);
}

// The view is into memory SQLite holds for the current row: it ends with the next step, reset or
// finalize, or when the column is read as another type.
std::optional<std::string_view> SQLiteDB::Row::textView(int col) const {
    if (isNull(col)) return std::nullopt;
    // Read before the byte count, since this call may convert the value and the count is of the
    // converted text.
    const unsigned char* text = sqlite3_column_text(stmt_, col);
    if (!text) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::optional<SQLiteDB::Bytes> SQLiteDB::Row::data(int col) const {
    const std::optional<std::string_view> view = dataView(col);
    if (!view) return std::nullopt;
    return Bytes(view->begin(), view->end());
}

std::optional<std::string_view> SQLiteDB::Row::dataView(int col) const {
    if (isNull(col)) return std::nullopt;
    const void* p = sqlite3_column_blob(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    // SQLite gives a null pointer for a zero-length blob, so at this point null means empty, not
    // NULL: the caller gets an empty view rather than nullopt.
    if (!p || n <= 0) return std::string_view();
    return std::string_view(static_cast<const char*>(p), static_cast<size_t>(n));
}

namespace {

// The bytes of a column or a function's argument, through that one's accessors: the type is taken
// first, as reading the text converts the value.
template <typename Type, typename Blob, typename Text, typename Size>
std::optional<std::string_view> bytesThrough(Type type, Blob blob, Text text, Size size) {
    const int t = type();
    if (t == SQLITE_NULL) return std::nullopt;
    // One of the two accessors runs, then size(), which reports the length of what that accessor
    // produced. The integer 42 is turned into the text "42" and gives n = 2.
    const void* p = t == SQLITE_BLOB ? blob() : static_cast<const void*>(text());
    const int n = size();
    if (!p || n <= 0) return std::string_view();
    return std::string_view(static_cast<const char*>(p), static_cast<size_t>(n));
}

}  // namespace

std::optional<std::string_view> SQLiteDB::Row::bytesView(int col) const {
    return bytesThrough([&] { return sqlite3_column_type(stmt_, col); }, [&] { return sqlite3_column_blob(stmt_, col); },
                   [&] { return sqlite3_column_text(stmt_, col); }, [&] { return sqlite3_column_bytes(stmt_, col); });
}

std::optional<std::string_view> SQLiteDB::valueBytes(sqlite3_value* value) {
    return bytesThrough([&] { return sqlite3_value_type(value); }, [&] { return sqlite3_value_blob(value); },
                   [&] { return sqlite3_value_text(value); }, [&] { return sqlite3_value_bytes(value); });
}

std::optional<SQLiteDB::Bytes> SQLiteDB::Row::bytes(int col) const {
    auto view = bytesView(col);
    if (!view) return std::nullopt;
    return Bytes(view->begin(), view->end());
}

// Keeps the type the value was stored with, where the other accessors convert to the one asked
// for. NULL gives nullopt.
std::optional<SQLiteDB::Row::Value> SQLiteDB::Row::value(int col) const {
    switch (sqlite3_column_type(stmt_, col)) {
        case SQLITE_INTEGER:
            return Value(static_cast<int64_t>(sqlite3_column_int64(stmt_, col)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(stmt_, col));
        case SQLITE_TEXT: {
            auto s = string(col);
            return s ? std::optional<Value>(Value(std::move(*s))) : std::nullopt;
        }
        case SQLITE_BLOB:
            // Dereferenced without a check because data() gives nullopt for NULL alone, and the
            // type here is a blob; an empty blob gives empty Bytes.
            return Value(*data(col));
        default:
            return std::nullopt;
    }
}

// Reads through bytesView, so JSON stored as a text or as a blob is parsed alike. NULL and empty
// values give nullopt without reaching the parser.
std::optional<JSONValue> SQLiteDB::Row::json(int col) const {
    auto view = bytesView(col);
    if (!view || view->empty()) return std::nullopt;
    return JSONText::parse(*view);
}

std::optional<JSONObject> SQLiteDB::Row::jsonObject(int col) const {
    auto value = json(col);
    if (!value || !value->isObject()) return std::nullopt;
    return std::move(*value->object());
}

bool SQLiteDB::Row::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::string SQLiteDB::Row::name(int col) const {
    // SQLite returns null here when it runs out of memory, which would be undefined behaviour to
    // build a string from.
    const char* n = sqlite3_column_name(stmt_, col);
    return n ? std::string(n) : std::string();
}

int SQLiteDB::Row::columnCount() const { return sqlite3_column_count(stmt_); }

// ---- SQLiteDB ----

SQLiteDB::SQLiteDB(const std::string& path, Mode mode, int32_t busyTimeoutMs) : path_(path) {
    // If this throws, openHandle has already closed its handle, so the destructor, which does not
    // run then, is not missed.
    db_ = openHandle(SQLiteSupport::fileURI(path), mode == Mode::readOnly ? kReadOnlyFlags : kReadWriteFlags);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    if (mode == Mode::readOnly) sqlite3_exec(db_, "PRAGMA query_only = 1;", nullptr, nullptr, nullptr);
}

// With immutable=1 SQLite takes the file as one that cannot change: it takes no locks and does not
// read a write-ahead log beside it. Commits still in the log are therefore not seen, and no busy
// time-out is needed.
SQLiteDB::SQLiteDB(const std::string& path, ImmutableTag) : path_(path), immutable_(true) {
    db_ = openHandle(SQLiteSupport::fileURI(path) + "?immutable=1", kReadOnlyFlags);
}

SQLiteDB::~SQLiteDB() {
    // The kept statements are finalized before the close; with statements left, sqlite3_close_v2
    // would put off the real close until the last of them is gone.
    kept_.reset();
    if (db_) sqlite3_close_v2(db_);
}

SQLiteDB::SQLiteDB(SQLiteDB&& other) noexcept
    : db_(other.db_),
      path_(std::move(other.path_)),
      immutable_(other.immutable_),
      openedSize_(other.openedSize_),
      openedMtimeNs_(other.openedMtimeNs_),
      openedLog_(other.openedLog_),
      wal_(other.wal_),
      lockedOut_(other.lockedOut_),
      kept_(std::move(other.kept_)) {
    // Leaves the source without a handle, so its destructor closes nothing. The kept statements
    // moved along with the connection they were prepared on.
    other.db_ = nullptr;
}

SQLiteDB& SQLiteDB::operator=(SQLiteDB&& other) noexcept {
    // Without this check, assigning an object to itself would close the handle it goes on holding.
    if (this != &other) {
        kept_.reset();
        if (db_) sqlite3_close_v2(db_);
        db_ = other.db_;
        path_ = std::move(other.path_);
        immutable_ = other.immutable_;
        openedSize_ = other.openedSize_;
        openedMtimeNs_ = other.openedMtimeNs_;
        openedLog_ = other.openedLog_;
        wal_ = other.wal_;
        lockedOut_ = other.lockedOut_;
        kept_ = std::move(other.kept_);
        other.db_ = nullptr;
    }
    return *this;
}

// Tries two ways in. An ordinary read-only connection sees what is committed in the log too; if it
// cannot be opened or probed, the file is read as immutable, without its log. A failure of the
// second way is thrown to the caller.
SQLiteDB SQLiteDB::openForReading(const std::string& path) {
    struct stat opened{};
    bool walStore = false;
    {
        // SQLite's own open blocks on a FIFO; a device or folder is no store either.
        FS::InputFile file(path);
        if (!file.isOpen()) {
            if (file.error() == FS::notARegularFile())
                throw SQLiteError(SQLITE_CANTOPEN, "not a regular file: " + FS::displayPath(path));
            throw SQLiteError(SQLITE_CANTOPEN, "not readable: " + FS::displayPath(path));
        }
        // Taken before SQLite opens the file, so a write that falls between the two makes
        // changedSinceOpen true and is not overlooked.
        opened = file.status();
        // Bytes 18 and 19 of the header: the file format versions, 2 for a store in write-ahead-log mode.
        unsigned char header[20] = {};
        walStore = ::pread(file.fd(), header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) && header[18] == 2;
    }
    // Taken before SQLite reads the log, so that a commit after it shows in writtenSinceOpen.
    const FileState log = fileState(path + "-wal");
    // Both ways in pass through here, so that either connection carries the facts gathered before
    // the open.
    auto stamped = [&](SQLiteDB db) {
        db.openedSize_ = static_cast<int64_t>(opened.st_size);
        db.openedMtimeNs_ = FS::nanosOf(opened.st_mtim);
        db.openedLog_ = log;
        db.wal_ = walStore;
        return db;
    };

    // An empty file is an empty store, whatever log lies beside it (SQLite itself would delete that
    // log): read as it stands.
    bool locked = false;
    if (opened.st_size > 0) {
        try {
            SQLiteDB db(path, Mode::readOnly, busyTimeoutMs(path));
            ProbeResult r = probe(db.db_);
            // A clean open is not enough: the probe must have returned a real count. Otherwise
            // this connection closes at the end of the block, before the immutable one is opened.
            if (r.prepareCode == SQLITE_OK && r.stepCode == SQLITE_ROW && !r.nullValue) {
                noteLocked(path, false);
                return stamped(std::move(db));
            }
            // The lock may be met while the schema is loaded, in the prepare, or only when the
            // count runs, so both codes are looked at.
            locked = r.prepareCode == SQLITE_BUSY || r.stepCode == SQLITE_BUSY;
        } catch (const SQLiteError& e) {
            // Locked past the time-out, or a journal that a read-only connection cannot handle: read the
            // file as it stands instead.
            locked = e.code() == SQLITE_BUSY;
        }
    }
    // Reached by an empty file as well, with locked false, which clears an earlier note about this
    // path.
    noteLocked(path, locked);

    SQLiteDB db(path, ImmutableTag{});
    db.lockedOut_ = locked;
    if (opened.st_size == 0) db.immutable_ = false;  // nothing to miss: current, not provisional
    ProbeResult r = probe(db.db_);
    if (r.prepareCode != SQLITE_OK) db.fail(r.prepareCode);
    if (r.stepCode != SQLITE_ROW && r.stepCode != SQLITE_DONE) db.fail(r.stepCode);
    return stamped(std::move(db));
}

// Compares the store's file alone. In write-ahead-log mode a commit goes to the log first and
// reaches this file at a checkpoint, so writtenSinceOpen looks at the log as well. A store that
// can no longer be examined counts as changed.
bool SQLiteDB::changedSinceOpen() const {
    struct stat now{};
    if (::stat(path_.c_str(), &now) != 0) return true;
    const int64_t mtimeNs = FS::nanosOf(now.st_mtim);
    return static_cast<int64_t>(now.st_size) != openedSize_ || mtimeNs != openedMtimeNs_;
}

namespace {
// The stores whose lock outlasted the wait at their last open, by path.
std::mutex lockedLock;
// Returns the set without taking lockedLock: callers must hold it for as long as they use the
// reference.
std::set<std::string>& lockedStores() {
    static std::set<std::string> stores;
    return stores;
}
}  // namespace

// Picks the wait from what noteLocked recorded at the path's previous open, so one successful
// ordinary open brings back kBusyTimeoutMs.
int32_t SQLiteDB::busyTimeoutMs(const std::string& path) {
    std::lock_guard hold(lockedLock);
    return lockedStores().count(path) ? kLockedAgainTimeoutMs : kBusyTimeoutMs;
}

void SQLiteDB::noteLocked(const std::string& path, bool locked) {
    std::lock_guard hold(lockedLock);
    if (locked) lockedStores().insert(path);
    else lockedStores().erase(path);
}

// An immutable connection is ruled out because it does not read the log. An empty store is too:
// its header cannot be read in full, so wal_ is false.
bool SQLiteDB::mixedStates() const { return wal_ && !immutable_ && changedSinceOpen(); }

bool SQLiteDB::writtenSinceOpen() const {
    // A connection with no recorded log state has nothing to compare with and counts as written.
    return changedSinceOpen() || !openedLog_ || fileState(path_ + "-wal") != *openedLog_;
}

std::string SQLiteDB::fingerprint(const std::string& path) {
    // Must come before both stats, so that a write landing after them still counts as recent. The
    // mark then makes this key differ from any later one, and the store is read again.
    const RecentWrites recent = RecentWrites::now();
    struct stat store{}, log{};
    const bool hasStore = ::stat(path.c_str(), &store) == 0;
    const bool hasLog = ::stat((path + "-wal").c_str(), &log) == 0;
    std::string key = fingerprint(hasStore ? &store : nullptr, hasLog ? &log : nullptr);
    if (recent.holdOf(hasStore ? &store : nullptr) || recent.holdOf(hasLog ? &log : nullptr)) key += RecentWrites::uniqueMark();
    return key;
}

std::string SQLiteDB::fingerprint(const struct ::stat* store, const struct ::stat* log) {
    FingerprintBuffer buffer;
    return std::string(fingerprint(store, log, buffer));
}

// Writes size@milliseconds for the store, "|", then the same for the log, with "-" for one that is
// absent. A store of 8192 bytes modified at 1700000000.1235 s, without a log, gives
// "8192@1700000000123|-". The view returned points into the caller's buffer and lives no longer
// than it.
std::string_view SQLiteDB::fingerprint(const struct ::stat* store, const struct ::stat* log, FingerprintBuffer& buffer) {
    char* at = buffer.data();
    char* const end = buffer.data() + buffer.size();
    auto part = [&](const struct ::stat* st) {
        if (!st) {
            *at++ = '-';
            return;
        }
        const double seconds = static_cast<double>(st->st_mtim.tv_sec) + static_cast<double>(st->st_mtim.tv_nsec) / 1e9;
        // Cut to the millisecond, so two writes within one that leave the same size give the same
        // part.
        const auto ms = static_cast<long long>(std::trunc(seconds * 1000.0));
        at = std::to_chars(at, end, static_cast<long long>(st->st_size)).ptr;
        *at++ = '@';
        at = std::to_chars(at, end, ms).ptr;
    };
    part(store);
    *at++ = '|';
    part(log);
    return std::string_view(buffer.data(), static_cast<std::size_t>(at - buffer.data()));
}

void SQLiteDB::fail(int code) const {
    throw SQLiteError(code, db_ ? sqlite3_errmsg(db_) : "prepare failed");
}

// The caller owns the statement returned and wraps it in a Stmt. SQL that holds no statement, such
// as an empty text or a comment, prepares without error but yields null, which is reported as
// SQLITE_MISUSE.
sqlite3_stmt* SQLiteDB::prepare(const std::string& sql, const Params& params) {
    if (!db_) throw SQLiteError(SQLITE_MISUSE, "prepare failed");
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        if (stmt) sqlite3_finalize(stmt);
        fail(rc != SQLITE_OK ? rc : SQLITE_MISUSE);
    }
    bind(stmt, params);
    return stmt;
}

// Parameters go by position, and SQLite counts them from 1. SQLITE_TRANSIENT makes SQLite copy
// texts and blobs during the call, so params need not outlive it.
void SQLiteDB::bind(sqlite3_stmt* stmt, const Params& params) {
    int i = 1;
    for (const Param& p : params) {
        switch (p.kind()) {
            case Param::Kind::text:
                // With its length, so that a text holding a NUL byte is bound whole.
                sqlite3_bind_text(stmt, i, p.text().data(), static_cast<int>(p.text().size()), SQLITE_TRANSIENT);
                break;
            case Param::Kind::int_:
                sqlite3_bind_int64(stmt, i, p.intValue());
                break;
            case Param::Kind::double_:
                sqlite3_bind_double(stmt, i, p.doubleValue());
                break;
            case Param::Kind::blob:
                // A non-null pointer even for no bytes: a zero-length blob, not NULL.
                sqlite3_bind_blob(stmt, i, p.blobValue().empty() ? static_cast<const void*>("") : p.blobValue().data(),
                                  static_cast<int>(p.blobValue().size()), SQLITE_TRANSIENT);
                break;
            case Param::Kind::null:
                sqlite3_bind_null(stmt, i);
                break;
        }
        ++i;
    }
}

void SQLiteDB::step(sqlite3_stmt* stmt, const RowHandler& handler) {
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            // A handler that returns false ends the run early. The Row and its views are good only
            // inside the handler, as the next step replaces them.
            if (!handler(Row(stmt))) return;
        } else if (rc == SQLITE_DONE) {
            return;
        } else {
            throw SQLiteError(rc, sqlite3_errmsg(sqlite3_db_handle(stmt)));
        }
    }
}

void SQLiteDB::query(const std::string& sql, const Params& params, const RowHandler& handler) {
    // Owned by a Stmt, so the statement is finalized even when the handler throws.
    Stmt stmt(prepare(sql, params));
    step(stmt.get(), handler);
}

SQLiteDB::Statement SQLiteDB::statement(const std::string& sql) {
    if (!db_) throw SQLiteError(SQLITE_MISUSE, "prepare failed");
    sqlite3_stmt* stmt = nullptr;
    // The persistent flag tells SQLite that the statement will be held for long, so it avoids
    // spending its small pool of quick memory on it.
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        if (stmt) sqlite3_finalize(stmt);
        fail(rc != SQLITE_OK ? rc : SQLITE_MISUSE);
    }
    return Statement(stmt);
}

// Returns the statement prepared earlier for the same SQL text, or prepares one now. Map entries
// do not move, so the reference survives later insertions, but a later call may drop a statement
// that is not running: use it at once rather than store it.
SQLiteDB::Statement& SQLiteDB::kept(const std::string& sql) {
    constexpr size_t kMostKept = 32;
    if (!kept_) kept_ = std::make_unique<std::map<std::string, Statement, std::less<>>>();
    if (auto hit = kept_->find(sql); hit != kept_->end()) return hit->second;
    // Prepared before anything is dropped, so that SQL which fails to prepare leaves the kept
    // statements as they were.
    Statement fresh = statement(sql);
    // At 32 kept, the idle ones all go at once: with 2 of them running, 30 are dropped and the new
    // one makes 3. A running one stays, since its query() is still on the stack, stepping it.
    if (kept_->size() >= kMostKept)
        std::erase_if(*kept_, [](const auto& entry) { return !entry.second.running_; });
    return kept_->emplace(sql, std::move(fresh)).first->second;
}

SQLiteDB::Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

SQLiteDB::Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_), running_(other.running_) { other.stmt_ = nullptr; }

void SQLiteDB::Statement::query(const Params& params, const RowHandler& handler) {
    if (!stmt_) throw SQLiteError(SQLITE_MISUSE, "prepare failed");
    // A handler that runs the same statement again would rewind the rows it is being called from,
    // so that is refused.
    if (running_) throw SQLiteError(SQLITE_MISUSE, "statement already running");
    // Created after the checks above, so a refused nested call does not reset the outer run. It
    // acts on a throw as well; clearing the bindings keeps a later run with fewer parameters from
    // seeing this run's values.
    struct Reset {
        Statement& s;
        ~Reset() {
            sqlite3_reset(s.stmt_);
            sqlite3_clear_bindings(s.stmt_);
            s.running_ = false;
        }
    } reset{*this};
    running_ = true;
    bind(stmt_, params);
    step(stmt_, handler);
}

// A plain BEGIN takes its snapshot at the first read, after which the reads up to the destructor
// see one state of the store. Inside a transaction already begun BEGIN fails, open_ stays false,
// and the outer transaction is left to its owner.
SQLiteDB::ReadTransaction::ReadTransaction(SQLiteDB& db) : db_(db) {
    open_ = db_.db_ && sqlite3_exec(db_.db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

SQLiteDB::ReadTransaction::~ReadTransaction() {
    // Some errors make SQLite roll the transaction back by itself; autocommit is then on again and
    // there is nothing to commit.
    if (open_ && db_.db_ && !sqlite3_get_autocommit(db_.db_)) sqlite3_exec(db_.db_, "COMMIT", nullptr, nullptr, nullptr);
}

void SQLiteDB::each(const std::string& sql, const Params& params, const EachHandler& handler) {
    query(sql, params, [&](const Row& row) {
        handler(row);
        return true;
    });
}

// Reads the first row's first column and ignores further rows. No row and a NULL value both give
// nullopt, so a caller cannot tell them apart.
std::optional<std::string> SQLiteDB::scalarString(const std::string& sql, const Params& params) {
    Stmt stmt(prepare(sql, params));
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(rc);
    return Row(stmt.get()).string(0);
}

std::optional<int64_t> SQLiteDB::scalarInt(const std::string& sql, const Params& params) {
    Stmt stmt(prepare(sql, params));
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(rc);
    return Row(stmt.get()).int_(0);
}

// Steps once, which carries a data-changing statement without RETURNING through to its end. The
// count is SQLite's for the connection's latest INSERT, UPDATE or DELETE; other statements do not
// set it.
int SQLiteDB::execute(const std::string& sql, const Params& params) {
    Stmt stmt(prepare(sql, params));
    int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(rc);
    return sqlite3_changes(db_);
}

// Views count as tables. A store that cannot be queried gives false rather than an error.
bool SQLiteDB::tableExists(const std::string& name) {
    try {
        auto n = scalarInt("SELECT count(*) FROM sqlite_master WHERE type IN ('table','view') AND name = ?", {name});
        return n && *n > 0;
    } catch (const SQLiteError&) {
        return false;
    }
}

// Double quotes are dropped, so a name passed already quoted, as "my table" in quotes, is looked
// up as my table. A table that does not exist yields no rows and so an empty set, the same answer
// as when the statement cannot be prepared.
std::set<std::string> SQLiteDB::columns(const std::string& table) {
    std::string name;
    name.reserve(table.size());
    for (char c : table)
        if (c != '"') name += c;
    std::set<std::string> out;
    if (!db_) return out;
    // The table-valued form of PRAGMA table_info takes the name as a bound parameter, so no name
    // becomes part of the SQL text.
    sqlite3_stmt* raw = nullptr;
    try {
        raw = prepare("SELECT name FROM pragma_table_info(?)", {name});
    } catch (const SQLiteError&) {
        return out;
    }
    Stmt stmt(raw);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        if (auto s = Row(raw).string(0)) out.insert(std::move(*s));
    }
    return out;
}

}  // namespace ludrel

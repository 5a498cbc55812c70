#include "Ludrel/Util/SQLiteReadOnlyVFS.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Ludrel/Util/FS.h"

namespace ludrel::SQLiteReadOnlyVFS {
namespace {

sqlite3_vfs* lower = nullptr;  // the default layer, found at registration

constexpr int kNamedKinds = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;
constexpr int kWriteFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE | SQLITE_OPEN_EXCLUSIVE;

// The span read at once while SQLite reads a file front to back (a table scan, an overflow chain):
// one system call in place of sixteen, which is most of the cost of a pass over a large table.
constexpr int kReadAheadBytes = 64 * 1024;

// The bytes read ahead of SQLite, kept only while its lock is held: every new lock reads afresh, so
// a change made between two reads is seen as without it.
struct ReadAhead {
    std::unique_ptr<char[]> bytes;
    sqlite3_int64 start = 0;
    int size = 0;                  // 0 when nothing is held
    sqlite3_int64 nextOffset = -1;  // where the previous read ended: a read there is a sequential one
};

// A named file of the store: the default layer's file behind it, the private index and the bytes read ahead.
struct StoreFile {
    sqlite3_file base;
    sqlite3_file* real;
    std::vector<void*>* regions;
    ReadAhead* ahead;
};

// The write-ahead log, held in memory.
struct LogFile {
    sqlite3_file base;
    std::string* bytes;
};

size_t realOffset() { return (sizeof(StoreFile) + 15) & ~size_t{15}; }

StoreFile* store(sqlite3_file* f) { return reinterpret_cast<StoreFile*>(f); }
LogFile* log(sqlite3_file* f) { return reinterpret_cast<LogFile*>(f); }

void freeRegions(StoreFile* f) {
    if (!f->regions) return;
    for (void* r : *f->regions) std::free(r);
    delete f->regions;
    f->regions = nullptr;
}

int storeClose(sqlite3_file* f) {
    StoreFile* s = store(f);
    freeRegions(s);
    delete s->ahead;
    s->ahead = nullptr;
    return s->real->pMethods ? s->real->pMethods->xClose(s->real) : SQLITE_OK;
}
int storeRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    StoreFile* s = store(f);
    sqlite3_file* real = s->real;
    ReadAhead& a = *s->ahead;
    if (a.size && offset >= a.start && offset + amount <= a.start + a.size) {
        std::memcpy(buf, a.bytes.get() + (offset - a.start), static_cast<size_t>(amount));
        a.nextOffset = offset + amount;
        return SQLITE_OK;
    }
    const bool sequential = offset == a.nextOffset;
    a.nextOffset = offset + amount;
    if (!sequential || amount > kReadAheadBytes / 2) return real->pMethods->xRead(real, buf, amount, offset);
    if (!a.bytes) a.bytes = std::make_unique<char[]>(kReadAheadBytes);
    a.size = 0;
    // A span that runs past the end of the file is not kept: the read is then made as asked, so its
    // result near the end is the default layer's own.
    if (real->pMethods->xRead(real, a.bytes.get(), kReadAheadBytes, offset) != SQLITE_OK)
        return real->pMethods->xRead(real, buf, amount, offset);
    a.start = offset;
    a.size = kReadAheadBytes;
    std::memcpy(buf, a.bytes.get(), static_cast<size_t>(amount));
    return SQLITE_OK;
}
int refuseWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int refuseTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int noSync(sqlite3_file*, int) { return SQLITE_OK; }
int storeSize(sqlite3_file* f, sqlite3_int64* size) { return store(f)->real->pMethods->xFileSize(store(f)->real, size); }
void forgetReadAhead(StoreFile* s) {
    s->ahead->size = 0;
    s->ahead->nextOffset = -1;
}
int storeLock(sqlite3_file* f, int level) {
    // RESERVED and above would let the connection roll a journal back or checkpoint on close.
    if (level > SQLITE_LOCK_SHARED) return SQLITE_BUSY;
    forgetReadAhead(store(f));
    return store(f)->real->pMethods->xLock(store(f)->real, level);
}
int storeUnlock(sqlite3_file* f, int level) {
    forgetReadAhead(store(f));
    return store(f)->real->pMethods->xUnlock(store(f)->real, level);
}
int storeCheckReserved(sqlite3_file* f, int* out) {
    return store(f)->real->pMethods->xCheckReservedLock(store(f)->real, out);
}
int storeControl(sqlite3_file* f, int op, void* arg) {
    if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_PERSIST_WAL || op == SQLITE_FCNTL_CHUNK_SIZE)
        return SQLITE_NOTFOUND;
    return store(f)->real->pMethods->xFileControl(store(f)->real, op, arg);
}
int storeSector(sqlite3_file* f) { return store(f)->real->pMethods->xSectorSize(store(f)->real); }
int storeDevice(sqlite3_file* f) { return store(f)->real->pMethods->xDeviceCharacteristics(store(f)->real); }

int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    StoreFile* s = store(f);
    if (!s->regions) s->regions = new std::vector<void*>();
    auto& regions = *s->regions;
    const auto index = static_cast<size_t>(region);
    if (index < regions.size()) {
        *out = regions[index];
        return SQLITE_OK;
    }
    if (!extend) {
        *out = nullptr;
        return SQLITE_OK;
    }
    while (regions.size() <= index) {
        void* r = std::calloc(1, static_cast<size_t>(size));
        if (!r) return SQLITE_NOMEM;
        regions.push_back(r);
    }
    *out = regions[index];
    return SQLITE_OK;
}
// The index is this connection's alone: every lock on it is granted.
int shmLock(sqlite3_file*, int, int, int) { return SQLITE_OK; }
void shmBarrier(sqlite3_file*) { std::atomic_thread_fence(std::memory_order_seq_cst); }
int shmUnmap(sqlite3_file* f, int) {
    freeRegions(store(f));
    return SQLITE_OK;
}

const sqlite3_io_methods storeMethods = {
    2,           storeClose,  storeRead,          refuseWrite,  refuseTruncate, noSync,  storeSize,
    storeLock,   storeUnlock, storeCheckReserved, storeControl, storeSector,    storeDevice,
    shmMap,      shmLock,     shmBarrier,         shmUnmap,     nullptr,        nullptr,
};

int logClose(sqlite3_file* f) {
    delete log(f)->bytes;
    log(f)->bytes = nullptr;
    return SQLITE_OK;
}
int logRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    const std::string& bytes = *log(f)->bytes;
    const auto want = static_cast<size_t>(amount);
    const size_t start = std::min(bytes.size(), static_cast<size_t>(offset));
    const size_t got = std::min(want, bytes.size() - start);
    std::memcpy(buf, bytes.data() + start, got);
    if (got == want) return SQLITE_OK;
    std::memset(static_cast<char*>(buf) + got, 0, want - got);
    return SQLITE_IOERR_SHORT_READ;
}
int logSize(sqlite3_file* f, sqlite3_int64* size) {
    *size = static_cast<sqlite3_int64>(log(f)->bytes->size());
    return SQLITE_OK;
}
int logLock(sqlite3_file*, int) { return SQLITE_OK; }
int logCheckReserved(sqlite3_file*, int* out) {
    *out = 0;
    return SQLITE_OK;
}
int logControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int logSector(sqlite3_file*) { return 4096; }
int logDevice(sqlite3_file*) { return 0; }

const sqlite3_io_methods logMethods = {
    1,       logClose, logRead,          refuseWrite, refuseTruncate, noSync,  logSize,
    logLock, logLock,  logCheckReserved, logControl,  logSector,      logDevice,
};

// The log's header (magic, version, page size, checkpoint sequence and salts) is the same in the
// file as at the start of `bytes`. The writer starts its log over after a full checkpoint by writing a
// new header with new salts over the old one: bytes read before and after that moment would be the
// old log's header and first frames followed by frames of the new one.
bool sameHeader(const char* path, const std::string& bytes) {
    constexpr size_t kHeader = 32;
    if (bytes.size() < kHeader) return true;
    FS::InputFile file(path);
    char now[kHeader];
    return file.isOpen() && ::pread(file.fd(), now, kHeader, 0) == static_cast<ssize_t>(kHeader) &&
           std::memcmp(now, bytes.data(), kHeader) == 0;
}

int openLog(const char* path, sqlite3_file* f, int flags, int* outFlags) {
    auto bytes = std::make_unique<std::string>();
    // A log started over while it was read is read again; a writer that starts it over at every
    // attempt leaves the connection busy.
    for (int attempt = 1;; ++attempt) {
        if (std::error_code error = FS::readWhole(path, *bytes, kMaxLogBytes)) {
            // No log is a store whose log was checkpointed away: it reads as empty.
            if (error != std::errc::no_such_file_or_directory) return SQLITE_CANTOPEN;
            bytes->clear();
        }
        if (sameHeader(path, *bytes)) break;
        if (attempt == 4) return SQLITE_BUSY;
    }
    LogFile* l = log(f);
    l->bytes = bytes.release();
    l->base.pMethods = &logMethods;
    if (outFlags) *outFlags = (flags & ~kWriteFlags) | SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    f->pMethods = nullptr;
    if (!name || !(flags & kNamedKinds)) return lower->xOpen(lower, name, f, flags, outFlags);
    if (flags & SQLITE_OPEN_WAL) return openLog(name, f, flags, outFlags);

    StoreFile* s = store(f);
    s->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + realOffset());
    s->real->pMethods = nullptr;
    s->regions = nullptr;
    s->ahead = nullptr;
    const int readOnly = (flags & ~kWriteFlags) | SQLITE_OPEN_READONLY;
    int rc = lower->xOpen(lower, name, s->real, readOnly, outFlags);
    if (rc != SQLITE_OK) {
        if (s->real->pMethods) s->real->pMethods->xClose(s->real);
        return rc;
    }
    s->ahead = new (std::nothrow) ReadAhead();
    if (!s->ahead) {
        s->real->pMethods->xClose(s->real);
        return SQLITE_NOMEM;
    }
    s->base.pMethods = &storeMethods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return lower->xAccess(lower, name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return lower->xFullPathname(lower, name, size, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return lower->xDlOpen(lower, name); }
void xDlError(sqlite3_vfs*, int size, char* out) { lower->xDlError(lower, size, out); }
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return lower->xDlSym(lower, handle, symbol); }
void xDlClose(sqlite3_vfs*, void* handle) { lower->xDlClose(lower, handle); }
int xRandomness(sqlite3_vfs*, int size, char* out) { return lower->xRandomness(lower, size, out); }
int xSleep(sqlite3_vfs*, int micros) { return lower->xSleep(lower, micros); }
int xCurrentTime(sqlite3_vfs*, double* out) { return lower->xCurrentTime(lower, out); }
int xGetLastError(sqlite3_vfs*, int size, char* out) { return lower->xGetLastError(lower, size, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return lower->xCurrentTimeInt64(lower, out); }

sqlite3_vfs vfs{};

}  // namespace

const char* name() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        lower = sqlite3_vfs_find(nullptr);
        const int realSize = static_cast<int>(realOffset()) + lower->szOsFile;
        vfs.iVersion = 2;
        vfs.szOsFile = std::max({realSize, static_cast<int>(sizeof(LogFile)), lower->szOsFile});
        vfs.mxPathname = lower->mxPathname;
        vfs.zName = "ludrel-readonly";
        vfs.xOpen = xOpen;
        vfs.xDelete = xDelete;
        vfs.xAccess = xAccess;
        vfs.xFullPathname = xFullPathname;
        vfs.xDlOpen = xDlOpen;
        vfs.xDlError = xDlError;
        vfs.xDlSym = xDlSym;
        vfs.xDlClose = xDlClose;
        vfs.xRandomness = xRandomness;
        vfs.xSleep = xSleep;
        vfs.xCurrentTime = xCurrentTime;
        vfs.xGetLastError = xGetLastError;
        vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        sqlite3_vfs_register(&vfs, 0);
    });
    return vfs.zName;
}

}  // namespace ludrel::SQLiteReadOnlyVFS

#pragma once
// The SQLite file layer through which every other program's database is opened, so that reading a
// store never creates, changes or removes a file in its program's folder.
//
// It stands on the system's default layer and changes four things:
// - the store, its rollback journal and every named file are opened read-only, never created; a
//   lock above SHARED is refused, so the connection can neither roll back a journal nor checkpoint;
// - the write-ahead log ("-wal") is read whole into memory when it is opened: the connection reads
//   the log as it stood at that moment, however its writer goes on (a missing log reads as empty;
//   a log its writer started over during the read, after a checkpoint, is read again);
// - the shared-memory index ("-shm") is never opened: each connection keeps a private index in its
//   own memory and rebuilds it from the log it holds, so it neither creates a "-shm" nor writes one
//   that is there (its writer's locks are not seen either: see the change check of the caller);
// - deleting a file is refused (SQLite deletes the log beside an empty store).
// SQLite's own temporary files (no name) go to the default layer unchanged.

namespace ludrel::SQLiteReadOnlyVFS {

// The name to pass to sqlite3_open_v2; registered (not as the default) at the first call.
const char* name();

// The most bytes of a write-ahead log a connection reads; a larger log fails the open.
inline constexpr long long kMaxLogBytes = 1LL << 30;

}  // namespace ludrel::SQLiteReadOnlyVFS

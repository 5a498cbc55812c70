#pragma once
// What a folder holds, taken before and after a test reads another program's files, to show that
// reading changed none of them: every entry under the folder by lstat (a link as itself, never
// followed, so a link loop ends), with its kind, size and modification time, and, when asked, a
// hash of each regular file's bytes. Folders the test's user may not open are passed over, as the
// readers pass them over.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Util/FS.h"

namespace ludrel::testing {

struct EntryState {
    unsigned kind = 0;  // the S_IFMT bits of its mode
    int64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t contentHash = 0;  // of a regular file's bytes, when they were asked for and read whole

    bool operator==(const EntryState&) const = default;
};

inline void PrintTo(const EntryState& e, std::ostream* os) {
    *os << "{kind " << std::oct << e.kind << std::dec << ", size " << e.size << ", mtime " << e.mtimeNs << " ns, bytes' hash "
        << e.contentHash << "}";
}

struct FolderStateOptions {
    // Off where a test leaves a sparse file of gigabytes that no reader reads whole.
    bool contents = false;
    // Off where the user's own change (a rename written through a new file, a deletion) moves the
    // folders' times: a folder is then recorded by its kind alone.
    bool folderTimes = true;
    // Entries left out; a folder left out is left out with everything under it.
    std::function<bool(const std::string& path)> skip;
};

using FolderState = std::map<std::string, EntryState>;

// SQLite's shared-memory index beside a database in WAL mode ("<store>-shm"), which any reader of
// the database may touch: a skip for the checks over an agent's stores.
inline bool sqliteSharedMemory(const std::string& path) { return path.ends_with("-shm"); }

inline uint64_t fileHash(const std::string& path) {
    std::string bytes;
    return FS::readWhole(path, bytes) ? 0 : AppendMark::fnv(bytes);
}

inline FolderState folderState(const std::string& root, const FolderStateOptions& options = {}) {
    namespace fs = std::filesystem;
    FolderState out;
    // A walk that fails midway throws, as a listing cut short would hide what changed after it.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied), end; it != end; ++it) {
        const std::string path = it->path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (options.skip && options.skip(path)) {
            if (S_ISDIR(st.st_mode)) it.disable_recursion_pending();
            continue;
        }
        EntryState& e = out[path];
        e.kind = st.st_mode & S_IFMT;
        if (S_ISDIR(st.st_mode) && !options.folderTimes) continue;
        e.size = static_cast<int64_t>(st.st_size);
        e.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (options.contents && S_ISREG(st.st_mode)) e.contentHash = fileHash(path);
    }
    return out;
}

}  // namespace ludrel::testing

// Fuzzes WatchedStats against the stats it stands for: the input is a run of changes to a small tree
// of folders and files (writes, truncations, times and modes set, files and folders made, removed
// and renamed over one another, links made), with passes among them; every stat a pass takes
// through it must be what a stat of the path gives then. One WatchedStats lives across inputs, as
// the process's own does across rescans.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "FuzzScratch.h"
#include "Ludrel/Util/OpenFolder.h"
#include "Ludrel/Util/WatchedStats.h"

using namespace ludrel;
namespace stdfs = std::filesystem;

namespace {

const char* const kFolders[] = {"d0", "d1", "d2"};
const char* const kFiles[] = {"f0", "f1", "f2"};

bool same(const WatchedStats::Status& a, const WatchedStats::Status& b) {
    if (a.error != b.error) return false;
    if (a.error) return true;
    const struct stat &x = a.status, &y = b.status;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino && x.st_mode == y.st_mode && x.st_nlink == y.st_nlink && x.st_size == y.st_size &&
           x.st_mtim.tv_sec == y.st_mtim.tv_sec && x.st_mtim.tv_nsec == y.st_mtim.tv_nsec && x.st_ctim.tv_sec == y.st_ctim.tv_sec &&
           x.st_ctim.tv_nsec == y.st_ctim.tv_nsec;
}

WatchedStats::Status fresh(const std::string& path) {
    WatchedStats::Status out;
    out.error = ::stat(path.c_str(), &out.status) == 0 ? 0 : errno;
    return out;
}

// Every folder and file of the tree through `stats`, each held to a stat of its path.
void pass(WatchedStats& stats, const std::string& root) {
    stats.refresh();
    struct stat rootStatus {};
    if (::stat(root.c_str(), &rootStatus) != 0) __builtin_trap();
    WatchedStats::Folder* folder = stats.root(root, rootStatus);
    const OpenFolder base(root);
    for (const char* file : kFiles)
        if (!same(stats.stat(folder, file, base, file), fresh(root + "/" + file))) __builtin_trap();
    for (const char* name : kFolders) {
        WatchedStats::Folder* inner = nullptr;
        if (!same(stats.statFolder(folder, name, base, name, &inner), fresh(root + "/" + name))) __builtin_trap();
        for (const char* file : kFiles) {
            const std::string relative = std::string(name) + "/" + file;
            if (!same(stats.stat(inner, file, base, relative.c_str()), fresh(root + "/" + relative))) __builtin_trap();
        }
    }
}

void append(const std::string& path, std::string_view bytes) {
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WatchedStats stats([] {
        WatchedStats::System system = WatchedStats::kernel();
        system.reportsChanges = [](const char*) { return true; };
        return system;
    }());
    static const std::string root = fuzzing::scratch("watched-stats", "root");
    std::error_code ec;
    for (const auto& entry : stdfs::directory_iterator(root, ec)) stdfs::remove_all(entry.path(), ec);
    stdfs::create_directory(root + "/d0", ec);
    append(root + "/f0", "0");
    append(root + "/d0/f0", "00");

    // A place in the tree: a file in the root or in one of its folders, or a folder.
    auto file = [&](uint8_t b) {
        const std::string name = kFiles[b % 3];
        return b / 3 % 4 == 3 ? root + "/" + name : root + "/" + kFolders[b / 3 % 4] + "/" + name;
    };
    auto folderAt = [&](uint8_t b) { return root + "/" + kFolders[b % 3]; };
    pass(stats, root);
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t op = data[i] % 12, arg = data[i + 1];
        const std::string path = file(arg), other = file(static_cast<uint8_t>(arg * 7 + 1));
        switch (op) {
            case 0: append(path, std::string(1 + arg % 5, 'x')); break;
            case 1: {
                const int fd = ::open(path.c_str(), O_WRONLY);
                if (fd >= 0) {
                    [[maybe_unused]] const ssize_t n = ::pwrite(fd, "y", 1, 0);
                    ::close(fd);
                }
                break;
            }
            case 2: {
                [[maybe_unused]] const int done = ::truncate(path.c_str(), arg % 3);
                break;
            }
            case 3: {
                const struct timespec times[2] = {{1000000000 + arg, 0}, {1000000000 + arg, 0}};
                ::utimensat(AT_FDCWD, path.c_str(), times, 0);
                break;
            }
            case 4: ::chmod(arg % 2 ? path.c_str() : folderAt(arg).c_str(), arg % 4 < 2 ? 0600 : 0700); break;
            case 5: ::unlink(path.c_str()); break;
            case 6: ::rename(path.c_str(), other.c_str()); break;
            case 7:
                if (arg % 2) stdfs::create_directory(folderAt(arg), ec);
                else stdfs::remove_all(folderAt(arg), ec);
                break;
            case 8: ::rename(folderAt(arg).c_str(), folderAt(arg / 3).c_str()); break;
            case 9: ::symlink(arg % 2 ? "../f0" : "f1", path.c_str()); break;
            case 10: ::symlink(arg % 2 ? "d0" : "nowhere", folderAt(arg).c_str()); break;
            default: pass(stats, root); break;
        }
    }
    pass(stats, root);
    return 0;
}

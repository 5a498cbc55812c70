#pragma once
// What the fuzz targets that read stores from disk share: a scratch folder of the process's own,
// the stores written there through the tests' SQLite writer, and the input cut into lines.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Support/SQLiteWriter.h"

namespace fuzzing {

// "<base>/fuzz-<name>-<pid>" (and `sub` below it), made once. In memory-backed /dev/shm when there
// is one: every run writes a database and a few files.
inline std::string scratch(const std::string& name, const std::string& sub = "") {
    const std::string base = std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm")
                                                                        : std::filesystem::temp_directory_path().string();
    std::string dir = base + "/fuzz-" + name + "-" + std::to_string(::getpid());
    if (!sub.empty()) dir += "/" + sub;
    std::filesystem::create_directories(dir);
    return dir;
}

// A new store at `path` (an earlier one is removed) with the schema made inside one transaction,
// journal and syncing off; `commit` ends the transaction before the reader opens the file.
class ScratchDB : public ludrel::testing::SQLiteWriter {
public:
    ScratchDB(const std::string& path, const std::string& schema) : SQLiteWriter(path, true) {
        exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;" + schema);
    }
    void commit() { exec("COMMIT;"); }
};

// The input's lines without their line feeds; a final line feed leaves an empty last line.
inline std::vector<std::string_view> lines(std::string_view input) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos <= input.size()) {
        const size_t nl = input.find('\n', pos);
        out.push_back(input.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return out;
}

}  // namespace fuzzing

#pragma once
// A copy of a fixture home or a real run's home for a test to scan: the home's folders and files,
// links as links, and each SQL text ("<store>.sql") made the store it describes, since the homes
// keep their databases as text.

#include <filesystem>
#include <string>
#include <vector>

#include "Ludrel/TestSupport.h"
#include "Support/SQLiteWriter.h"
#include "Support/TreeCopy.h"

namespace ludrel::testing {

inline void copyHomeWithStores(const std::filesystem::path& home, const std::string& to) {
    namespace fs = std::filesystem;
    copyTree(home, to);
    std::vector<fs::path> sqls;
    for (auto it = fs::recursive_directory_iterator(to); it != fs::recursive_directory_iterator(); ++it)
        if (!it->is_symlink() && it->is_regular_file() && it->path().extension() == ".sql") sqls.push_back(it->path());
    for (const fs::path& sql : sqls) {
        SQLiteWriter(sql.string().substr(0, sql.string().size() - 4)).exec("PRAGMA synchronous = OFF;\n" + readText(sql.string()));
        fs::remove(sql);
    }
}

}  // namespace ludrel::testing

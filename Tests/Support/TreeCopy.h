#pragma once
// A copy of a fixture's or a real run's tree for a test to scan, change and remove: the folders and
// files of `from` under `to`, links as links (a home may hold a link loop, which a followed copy never
// ends). The copy is its owner's to change: its folders are made with the process's own mode and its
// files made writable by their owner. The real runs' homes are laid out read-only, and a copy that
// keeps each folder's permissions (std::filesystem::copy's) cannot even be made, as any user but
// root: its first folder takes no file.

#include <filesystem>

namespace ludrel::testing {

// `to` may be an existing folder: `from`'s entries are then copied into it.
inline void copyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    if (fs::is_symlink(from)) {
        fs::copy_symlink(from, to);
    } else if (fs::is_directory(from)) {
        fs::create_directory(to);
        for (const auto& entry : fs::directory_iterator(from)) copyTree(entry.path(), to / entry.path().filename());
    } else {
        fs::copy_file(from, to);
        fs::permissions(to, fs::perms::owner_write, fs::perm_options::add);
    }
}

}  // namespace ludrel::testing

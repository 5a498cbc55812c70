/*
 * Renames a former support folder's entries into the new folder, merging folders found on both
 * sides. carryOver builds both paths under one base and calls moveSupport, which hands each
 * top-level entry to the recursive carry. An exception from a move ends the walk before the marker
 * is written and becomes one log line in carryOver.
 */
#include "Ludrel/Index/FormerIdentity.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "Ludrel/Util/AppIdentity.h"

namespace fs = std::filesystem;

namespace ludrel::FormerIdentity {

namespace {

// Does not follow links, so a dangling link at the destination still counts as taken.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// A link to a folder is not one here, so a merge never descends through it.
bool realFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

void renameItem(const std::string& from, const std::string& to) { fs::rename(from, to); }

// Moves `src` to `dst`; when `dst` exists, merges two folders and leaves anything else in place.
void carry(const fs::path& src, const fs::path& dst, const Mover& move) {
    // rename(2) silently replaces an existing file, hence the check first.
    if (!present(dst)) {
        move(src.string(), dst.string());
        return;
    }
    if (!realFolder(src) || !realFolder(dst)) return;  // the new folder's own item stays; so does the former
    // Listed in full before moving, since renames would change the directory under the iterator.
    std::vector<fs::path> children;
    for (const auto& e : fs::directory_iterator(src)) children.push_back(e.path());
    // With a/x and a/y here and a/x there, y moves, x stays, and the rmdir fails on the non-empty
    // folder.
    for (const auto& child : children) carry(child, dst / child.filename(), move);
    ::rmdir(src.c_str());  // only when everything inside went over
}

}  // namespace

std::string supportDirectory() {
    std::string base = AppIdentity::supportBase();
    if (base != "/") base += '/';
    return base + std::string(name);
}

int64_t moveSupport(const std::string& from, const std::string& to, const Mover& move) {
    const Mover& mover = move ? move : Mover(renameItem);
    const fs::path oldDir(from), newDir(to);
    const fs::path marker = newDir / std::string(markerName);
    if (!present(oldDir)) return 0;
    // Items left behind keep the former folder alive; the marker stops later starts from walking
    // it again.
    if (present(marker)) return 0;

    fs::create_directories(newDir);
    if (!fs::is_directory(newDir))
        throw fs::filesystem_error("cannot create folder", newDir, std::make_error_code(std::errc::not_a_directory));

    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(oldDir)) entries.push_back(e.path());
    for (const auto& entry : entries) carry(entry, newDir / entry.filename(), mover);

    { std::ofstream create(marker); }
    ::rmdir(oldDir.c_str());
    return static_cast<int64_t>(entries.size());
}

void carryOver(const std::string& base, const std::function<void(const std::string& line)>& log) {
    const std::string prefix = base == "/" ? base : base + "/";
    const std::string oldDir = prefix + std::string(name);
    const std::string newDir = prefix + std::string(AppIdentity::supportDirName);
    try {
        moveSupport(oldDir, newDir);
    } catch (const fs::filesystem_error& e) {
        // The code's message alone, as what() may repeat the paths.
        if (log) log("Tovarin: couldn't move " + oldDir + ": " + e.code().message());
    } catch (const std::exception& e) {
        if (log) log("Tovarin: couldn't move " + oldDir + ": " + e.what());
    }
}

void carryOver() {
    carryOver(AppIdentity::supportBase(), [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
}

}  // namespace ludrel::FormerIdentity
